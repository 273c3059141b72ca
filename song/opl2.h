#ifndef QUILLBARROW_SONG_OPL2_H_
#define QUILLBARROW_SONG_OPL2_H_

// Facts of the OPL2 chip that the passes, the benchmark songs and the example
// song share.
//
// The chip has 9 channels of two operators each (a modulator and a carrier).
// Operator registers come in groups, one address per operator: the group's
// base plus the operator's offset, which runs 0x00-0x05, 0x08-0x0D and
// 0x10-0x15 (the chip leaves the offsets in between unused). Channel
// registers come in groups of nine: the group's base plus the channel.

#include <array>
#include <cstdint>

constexpr int kChannelCount = 9;

// Global registers.
constexpr uint8_t kTestRegister = 0x01;       // test bits, waveform select enable
constexpr uint8_t kWaveformSelectOn = 0x20;  //   the bit that enables it
constexpr uint8_t kTimer1 = 0x02;             // the timers' counts
constexpr uint8_t kTimer2 = 0x03;
constexpr uint8_t kTimerControl = 0x04;       // start, stop, mask, reset
constexpr uint8_t kNoteSelect = 0x08;         // CSM, note select
constexpr uint8_t kRhythm = 0xBD;             // rhythm mode, drum key-ons, depth

// Operator register groups.
constexpr uint8_t kCharacterGroup = 0x20;  // tremolo, vibrato, sustain, KSR, multiplier
constexpr uint8_t kLevelGroup = 0x40;      // key scale level, output level
constexpr uint8_t kAttackDecayGroup = 0x60;
constexpr uint8_t kSustainReleaseGroup = 0x80;
constexpr uint8_t kWaveformGroup = 0xE0;
constexpr uint8_t kOperatorGroups[] = {kCharacterGroup, kLevelGroup,
                                       kAttackDecayGroup, kSustainReleaseGroup,
                                       kWaveformGroup};

// Channel register groups.
constexpr uint8_t kFrequencyLowGroup = 0xA0;
constexpr uint8_t kKeyOnFirst = 0xB0;  // key-on, block, frequency high bits
constexpr uint8_t kKeyOnLast = kKeyOnFirst + kChannelCount - 1;
constexpr uint8_t kFeedbackGroup = 0xC0;  // feedback, connection
constexpr uint8_t kChannelGroups[] = {kFrequencyLowGroup, kKeyOnFirst,
                                      kFeedbackGroup};

constexpr uint8_t kKeyOnBit = 0x20;  // in the key-on registers
constexpr uint8_t kRhythmModeBit = 0x20;  // in kRhythm

/// Whether writing `value` to `reg` starts a note on the first channel, the
/// one id's games keep for sound effects and the default run drops.
constexpr bool KeysFirstChannel(uint8_t reg, uint8_t value) {
  return reg == kKeyOnFirst && (value & kKeyOnBit) != 0;
}

// The operator offset of each channel's modulator; its carrier lies
// kCarrierDistance above it.
constexpr uint8_t kModulatorOffset[kChannelCount] = {
    0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr uint8_t kCarrierDistance = 3;

// A channel's own registers: its two operators in each operator group and
// its register in each channel group. 0xBD is shared, so not among them.
constexpr int kChannelRegisterCount =
    2 * sizeof kOperatorGroups + sizeof kChannelGroups;  // 13
using ChannelRegisters = std::array<uint8_t, kChannelRegisterCount>;

/// The kChannelRegisterCount registers of `channel` (0 to 8).
constexpr ChannelRegisters RegistersOfChannel(int channel) {
  ChannelRegisters regs{};
  int n = 0;
  uint8_t modulator = kModulatorOffset[channel];
  for (uint8_t group : kOperatorGroups) {
    regs[n++] = static_cast<uint8_t>(group + modulator);
    regs[n++] = static_cast<uint8_t>(group + modulator + kCarrierDistance);
  }
  for (uint8_t group : kChannelGroups)
    regs[n++] = static_cast<uint8_t>(group + channel);
  return regs;
}

// The registers the chip has: the global ones (test and waveform select,
// the two timers and their control, CSM and note select), every operator
// group at the operator offsets, the channel groups, and 0xBD. Writes to
// any other register, 0x00 among them, do nothing on the chip.
constexpr uint8_t kGlobalRegisters[] = {kTestRegister, kTimer1, kTimer2,
                                        kTimerControl, kNoteSelect};
constexpr int kOperatorOffsetCount = 0x16;
constexpr bool IsUnusedOperatorOffset(int offset) {
  return (offset & 0x07) == 0x06 || (offset & 0x07) == 0x07;
}

struct Opl2RegisterTable {
  bool exists[256];
};

constexpr Opl2RegisterTable MakeOpl2RegisterTable() {
  Opl2RegisterTable table{};
  for (uint8_t reg : kGlobalRegisters) table.exists[reg] = true;
  for (uint8_t group : kOperatorGroups)
    for (int offset = 0; offset < kOperatorOffsetCount; ++offset)
      if (!IsUnusedOperatorOffset(offset)) table.exists[group + offset] = true;
  for (uint8_t group : kChannelGroups)
    for (int channel = 0; channel < kChannelCount; ++channel)
      table.exists[group + channel] = true;
  table.exists[kRhythm] = true;
  return table;
}

constexpr Opl2RegisterTable kOpl2Registers = MakeOpl2RegisterTable();

/// Whether the OPL2 has register `reg`.
constexpr bool IsOpl2Register(uint8_t reg) {
  return kOpl2Registers.exists[reg];
}

/// Whether `reg` is one of the timer registers, which time the program
/// that drives the chip and play no part in its sound.
constexpr bool IsTimerRegister(uint8_t reg) {
  return reg == kTimer1 || reg == kTimer2 || reg == kTimerControl;
}

#endif  // QUILLBARROW_SONG_OPL2_H_
