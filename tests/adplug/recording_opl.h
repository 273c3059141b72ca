#ifndef QUILLBARROW_TESTS_ADPLUG_RECORDING_OPL_H_
#define QUILLBARROW_TESTS_ADPLUG_RECORDING_OPL_H_

// What the recorders hand to AdPlug's players: a file held in memory and a
// chip that only remembers what was written to it.

#include <adplug/fprovide.h>
#include <adplug/opl.h>
#include <binstr.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/adplug/timeline.h"

// Serves one file held in memory to AdPlug's loader, under any name.
class MemoryFile : public CFileProvider {
 public:
  explicit MemoryFile(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  binistream* open(std::string) const override {
    auto* stream =
        new binisstream(const_cast<uint8_t*>(bytes_.data()), bytes_.size());
    stream->setFlag(binio::BigEndian, false);
    stream->setFlag(binio::FloatIEEE);
    return stream;
  }
  void close(binistream* stream) const override { delete stream; }

 private:
  const std::vector<uint8_t>& bytes_;
};

// Records the first chip's registers. An IMF song drives one OPL2, so the
// writes a capture player sends to a second chip (selected with setchip) or
// to an OPL3's second bank (addressed as register 0x100 and up) are not
// part of what an import can keep, and are left out.
class RecordingOpl : public Copl, public ChipRecorder {
 public:
  void write(int reg, int val) override;
  void init() override { state.fill(0); }
};

#endif  // QUILLBARROW_TESTS_ADPLUG_RECORDING_OPL_H_
