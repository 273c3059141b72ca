/*
 * Turns the bytes of an OP2 bank, bare or inside a WAD, into an InstrumentBank. ReadInstrumentBank
 * picks the path by the first four bytes; a WAD's directory is searched for the bank's lump, and
 * both paths end in ReadOp2, which decodes the fixed-size records in order. DefaultBank sends the
 * built-in lump through the same decoder, once, and shares the result.
 */
#include "midi/op2_bank.h"

#include <cstring>
#include <exception>

#include "midi/default_bank_lump.h"
#include "song/bytes.h"

namespace {

constexpr uint8_t kBankMagic[8] = {'#', 'O', 'P', 'L', '_', 'I', 'I', '#'};
constexpr size_t kInstrumentSize = 36;
constexpr size_t kVoiceSize = 16;
constexpr size_t kFirstVoice = 4;
constexpr size_t kOperatorFields = 6;
constexpr size_t kFeedbackField = 6;
constexpr size_t kCarrierFields = 7;
constexpr size_t kNoteOffsetField = 14;
// 8 + 175 x 36 = 6308 bytes; the names that follow are not required.
constexpr size_t kBankBytes =
    sizeof kBankMagic + kInstrumentCount * kInstrumentSize;

constexpr uint8_t kIwad[4] = {'I', 'W', 'A', 'D'};
constexpr uint8_t kPwad[4] = {'P', 'W', 'A', 'D'};
constexpr size_t kWadHeaderSize = 12;
constexpr size_t kWadEntrySize = 16;
constexpr size_t kLumpNameSize = 8;
constexpr char kBankLumpName[kLumpNameSize + 1] = "GENMIDI";
constexpr uint8_t kKeyScaleBits = 0xC0;
constexpr uint8_t kLevelBits = 0x3F;

OperatorPatch ReadOperator(const uint8_t* p) {
  // Each mask keeps only its field's bits, so key scale and level can be ORed into one register
  // value: 0x40 and 0x12 give 0x52.
  return OperatorPatch{p[0], p[1], p[2], p[3],
                       static_cast<uint8_t>(p[4] & kKeyScaleBits),
                       static_cast<uint8_t>(p[5] & kLevelBits)};
}

VoicePatch ReadVoice(const uint8_t* p) {
  // The cast restores the sign: 0xFFF4 becomes -12, an octave down.
  return VoicePatch{ReadOperator(p), ReadOperator(p + kCarrierFields),
                    p[kFeedbackField],
                    static_cast<int16_t>(ReadU16LE(p + kNoteOffsetField))};
}

bool ReadOp2(const uint8_t* data, size_t size, InstrumentBank& bank) {
  // The size is tested first, so neither the comparison nor the loop reads past the data.
  if (size < kBankBytes || std::memcmp(data, kBankMagic, sizeof kBankMagic) != 0)
    return false;
  const uint8_t* p = data + sizeof kBankMagic;
  for (Instrument& instrument : bank.instruments) {
    instrument.flags = ReadU16LE(p);
    instrument.fineTuning = p[2];
    instrument.fixedNote = p[3];
    instrument.voices[0] = ReadVoice(p + kFirstVoice);
    instrument.voices[1] = ReadVoice(p + kFirstVoice + kVoiceSize);
    p += kInstrumentSize;
  }
  static_assert(kFirstVoice + 2 * kVoiceSize == kInstrumentSize &&
                    kCarrierFields + kOperatorFields < kNoteOffsetField,
                "the instrument record's layout");
  return true;
}

bool IsWad(const uint8_t* data, size_t size) {
  return size >= kWadHeaderSize && (std::memcmp(data, kIwad, 4) == 0 ||
                                    std::memcmp(data, kPwad, 4) == 0);
}

// The GENMIDI lump of the WAD in `data`, read as a bank.
bool ReadWadBank(const uint8_t* data, size_t size, InstrumentBank& bank) {
  uint64_t count = ReadU32LE(data + 4);
  uint64_t directory = ReadU32LE(data + 8);
  // Dividing the room left, rather than multiplying the count, keeps every entry inside the file
  // without overflow; the first test keeps the subtraction from wrapping.
  if (directory > size || count > (size - directory) / kWadEntrySize)
    return false;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* entry = data + directory + i * kWadEntrySize;
    // Eight characters take in the terminating zero, so a longer name such as GENMIDI2 does not
    // match.
    if (std::strncmp(reinterpret_cast<const char*>(entry + 8), kBankLumpName,
                     kLumpNameSize) != 0)
      continue;
    uint64_t offset = ReadU32LE(entry);
    uint64_t length = ReadU32LE(entry + 4);
    if (offset > size || length > size - offset) return false;
    // The first lump of that name decides, even when it holds no valid bank.
    return ReadOp2(data + offset, length, bank);
  }
  return false;
}

}  // namespace

bool ReadInstrumentBank(const uint8_t* data, size_t size,
                        InstrumentBank& bank) {
  if (IsWad(data, size)) return ReadWadBank(data, size, bank);
  return ReadOp2(data, size, bank);
}

const InstrumentBank& DefaultBank() {
  static const InstrumentBank bank = [] {
    InstrumentBank read{};
    // Checked when the lump was taken from the WAD at build time.
    if (!ReadOp2(kDefaultBankLump, sizeof kDefaultBankLump, read))
      std::terminate();
    return read;
  }();
  return bank;
}
