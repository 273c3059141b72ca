#include "tests/adplug/timeline.h"

#include <adplug/emuopl.h>
#include <adplug/imf.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "forms/chunk.h"
#include "song/bytes.h"
#include "tests/adplug/recording_opl.h"

namespace {

// IMF songs end; the cap only keeps a player that never says so from running
// away. Real songs have a few tens of thousands of instants.
constexpr size_t kMaxInstants = size_t{1} << 18;

constexpr uint8_t kKeyOnFirst = 0xB0;
constexpr uint8_t kKeyOnLast = 0xB8;
constexpr uint8_t kRhythm = 0xBD;
constexpr uint8_t kKeyOnBit = 0x20;
// Rhythm mode and the five drum keys; the upper two bits set depths only.
constexpr uint8_t kRhythmKeyBits = 0x3F;

// The key of each channel reaches only that channel's two operators, so
// the order of key changes matters within a channel but not across channels.
// In rhythm mode the drum keys of 0xBD also reach the operators of channels 6
// to 8, so for those channels the order against 0xBD matters too.
constexpr int kChannels = 9;
constexpr int kFirstRhythmChannel = 6;

// The first channel's registers: the two operators at offsets 0x00 and 0x03
// (character, levels, attack/decay, sustain/release, waveform) and the
// channel's frequency, key-on and feedback registers. Kept here rather than
// taken from the pass that drops them, so that a wrong list there shows.
const uint8_t kFirstVoiceRegisters[] = {0x20, 0x23, 0x40, 0x43, 0x60,
                                        0x63, 0x80, 0x83, 0xA0, 0xB0,
                                        0xC0, 0xE0, 0xE3};

bool IsKeyRegister(int reg) {
  return (reg >= kKeyOnFirst && reg <= kKeyOnLast) || reg == kRhythm;
}

// AdPlug's own player; only opened up to read what it already knows.
class ImfPlayer : public CimfPlayer {
 public:
  using CimfPlayer::CimfPlayer;
  float Rate() const { return rate; }
  unsigned long CommandCount() const { return size; }
  // After the song has ended: the wait of its last Command.
  unsigned LastWait() const { return del; }
};

}  // namespace

void ChipRecorder::Write(uint8_t reg, uint8_t value) {
  state[reg] = value;
  written.set(reg);
  if (IsKeyRegister(reg)) keyWrites.push_back({reg, value});
}

Instant ChipRecorder::TakeInstant(uint64_t tick) {
  Instant instant{tick, state, written, std::move(keyWrites)};
  written.reset();
  keyWrites.clear();
  return instant;
}

void RecordingOpl::write(int reg, int val) {
  if (currChip != 0 || reg < 0 || reg >= kRegisterCount) return;
  Write(static_cast<uint8_t>(reg), static_cast<uint8_t>(val));
}

std::string MakeAdPlugLoadable(std::vector<uint8_t>& file) {
  if (file.size() < kChunkPrefixSize) return "";
  size_t length = ReadU16LE(file.data());
  if (length == 0) return "";  // plain data
  if (file.size() < kChunkPrefixSize + length)
    return "its chunk length is " + std::to_string(length) +
           " bytes but only " + std::to_string(file.size() - kChunkPrefixSize) +
           " follow";
  if (file.size() == kChunkPrefixSize + length) file.push_back(0);
  return "";
}

bool AdPlugLoadsAsIs(const std::vector<uint8_t>& file, const std::string& name) {
  RecordingOpl opl;
  ImfPlayer player(&opl);
  MemoryFile provider(file);
  return player.load(name, provider);
}

namespace {

// Loads `file` into AdPlug's IMF player on `opl`, calls `loaded(rate)`, and
// plays every instant, calling `played(tick, next)` after its writes, where
// `next` is the tick of the following instant or, after the last, of the
// song's end. Returns "" or why the song could not be played.
template <typename Loaded, typename Played>
std::string PlayFile(const std::vector<uint8_t>& file, const std::string& name,
                     Copl& opl, Loaded&& loaded, Played&& played) {
  std::vector<uint8_t> loadable = file;
  std::string problem = MakeAdPlugLoadable(loadable);
  if (!problem.empty()) return problem;
  ImfPlayer player(&opl);
  MemoryFile provider(loadable);
  if (!player.load(name, provider)) return "AdPlug's IMF loader refused it";
  loaded(static_cast<unsigned>(std::lround(player.Rate())));
  // AdPlug would play the Command behind its empty array.
  if (player.CommandCount() == 0) return "";
  uint64_t tick = 0;
  for (size_t instants = 0; instants < kMaxInstants; ++instants) {
    bool more = player.update();
    uint64_t wait = more ? static_cast<uint64_t>(
                               std::lround(player.Rate() / player.getrefresh()))
                         : player.LastWait();
    played(tick, tick + wait);
    if (!more) return "";
    tick += wait;
  }
  return "it did not end within " + std::to_string(kMaxInstants) + " instants";
}

// Renders samples up to the one nearest `tick`, `channels` values each.
void RenderUntil(Copl& opl, uint64_t tick, unsigned rate, unsigned sampleRate,
                 size_t channels, std::vector<int16_t>& samples) {
  size_t until =
      channels * static_cast<size_t>((tick * sampleRate + rate / 2) / rate);
  size_t from = samples.size();
  if (until <= from) return;
  samples.resize(until);
  constexpr size_t kBlock = 4096;  // the emulator takes an int count
  for (size_t at = from; at < until; at += kBlock * channels)
    opl.update(samples.data() + at,
               static_cast<int>(std::min(kBlock, (until - at) / channels)));
}

// The emulator, mono but for Nuked's, which AdPlug renders in stereo only.
std::unique_ptr<Copl> MakeEmulator(Emulator emulator, unsigned sampleRate,
                                   size_t& channels) {
  int rate = static_cast<int>(sampleRate);
  channels = 1;
  switch (emulator) {
    case Emulator::kWoody:
      return std::make_unique<CWemuopl>(rate, true, false);
    case Emulator::kSatoh:
      return std::make_unique<CEmuopl>(rate, true, false);
    case Emulator::kKen:
      return std::make_unique<CKemuopl>(rate, true, false);
    case Emulator::kNuked:
      channels = 2;
      return std::make_unique<CNemuopl>(rate);
  }
  return nullptr;
}

}  // namespace

std::string RecordTimeline(const std::vector<uint8_t>& file,
                           const std::string& name, Timeline& timeline) {
  timeline = Timeline{};
  try {
    RecordingOpl opl;
    auto loaded = [&](unsigned rate) {
      timeline.rate = rate;
      timeline.initial = opl.state;
      opl.written.reset();
    };
    auto played = [&](uint64_t tick, uint64_t next) {
      timeline.instants.push_back(opl.TakeInstant(tick));
      timeline.length = next;
    };
    return PlayFile(file, name, opl, loaded, played);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

const EmulatorName kEmulators[kEmulatorCount] = {
    {Emulator::kWoody, "woody"},
    {Emulator::kSatoh, "satoh"},
    {Emulator::kKen, "ken"},
    {Emulator::kNuked, "nuked"},
};

std::string RenderSong(const std::vector<uint8_t>& file,
                       const std::string& name, unsigned sampleRate,
                       std::vector<int16_t>& samples, Emulator emulator) {
  samples.clear();
  try {
    size_t channels = 1;
    std::unique_ptr<Copl> opl = MakeEmulator(emulator, sampleRate, channels);
    unsigned songRate = 0;
    auto loaded = [&](unsigned rate) { songRate = rate; };
    auto played = [&](uint64_t, uint64_t next) {
      RenderUntil(*opl, next, songRate, sampleRate, channels, samples);
    };
    return PlayFile(file, name, *opl, loaded, played);
  } catch (const std::bad_alloc&) {
    return "out of memory";
  }
}

std::string RecordTimelineFile(const std::string& path, Timeline& timeline) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "could not open " + path;
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
  if (in.bad()) return "could not read " + path;
  return RecordTimeline(file, path, timeline);
}

Timeline Excerpt(const Timeline& timeline, uint64_t start, uint64_t stop) {
  Timeline excerpt;
  excerpt.rate = timeline.rate;
  excerpt.initial = timeline.initial;
  excerpt.length = stop - start;
  Instant opening{0, timeline.initial, {}, {}};
  for (const Instant& instant : timeline.instants) {
    if (instant.tick >= stop) break;
    if (instant.tick <= start) {
      opening.state = instant.state;
      continue;
    }
    if (excerpt.instants.empty()) excerpt.instants.push_back(opening);
    excerpt.instants.push_back(instant);
    excerpt.instants.back().tick -= start;
  }
  if (excerpt.instants.empty()) excerpt.instants.push_back(opening);
  return excerpt;
}

namespace {

// Appends `instant` on `tick`, joining it to the last instant when that is
// on the same tick: its writes then follow the last instant's.
void AppendOnTick(Timeline& timeline, const Instant& instant, uint64_t tick) {
  if (!timeline.instants.empty() && timeline.instants.back().tick == tick) {
    Instant& merged = timeline.instants.back();
    merged.state = instant.state;
    merged.written |= instant.written;
    merged.keyWrites.insert(merged.keyWrites.end(), instant.keyWrites.begin(),
                            instant.keyWrites.end());
    return;
  }
  timeline.instants.push_back(instant);
  timeline.instants.back().tick = tick;
}

}  // namespace

Timeline Retimed(const Timeline& timeline, unsigned toRate) {
  Timeline retimed;
  retimed.rate = toRate;
  retimed.initial = timeline.initial;
  uint64_t from = 0, to = 0;
  double carry = 0;
  auto scale = [&](uint64_t ticks) {
    carry += static_cast<double>((ticks - from) * toRate) / timeline.rate;
    uint64_t whole = static_cast<uint64_t>(carry);
    carry -= static_cast<double>(whole);
    from = ticks;
    to += whole;
  };
  for (const Instant& instant : timeline.instants) {
    scale(instant.tick);
    AppendOnTick(retimed, instant, to);
  }
  scale(timeline.length);
  retimed.length = to;
  return retimed;
}

uint64_t NearestTick(uint64_t time, unsigned units, unsigned rate) {
  return (2 * time * rate + units) / (2 * uint64_t{units});
}

Timeline AtRate(const Timeline& capture, unsigned rate) {
  Timeline song;
  song.rate = rate;
  song.initial = capture.initial;
  for (const Instant& instant : capture.instants)
    AppendOnTick(song, instant, NearestTick(instant.tick, capture.rate, rate));
  song.length = NearestTick(capture.length, capture.rate, rate);
  return song;
}

Timeline Rebased(const Timeline& timeline, const RegisterState& initial) {
  Timeline rebased = timeline;
  rebased.initial = initial;
  std::bitset<kRegisterCount> written;
  for (Instant& instant : rebased.instants) {
    written |= instant.written;
    for (int r = 0; r < kRegisterCount; ++r)
      if (!written[r]) instant.state[r] = initial[r];
  }
  return rebased;
}

namespace {

// The registers the OPL2 has: 0x01 to 0x04, 0x08 and 0xBD; the operator
// registers, 0x16 a group from 0x20, 0x40, 0x60, 0x80 and 0xE0, but for
// the offsets 6, 7, 0x0E and 0x0F; nine channel registers from 0xA0, 0xB0
// and 0xC0. A write to any other does nothing on the chip.
bool Opl2HasRegister(uint8_t reg) {
  if ((reg >= 0x01 && reg <= 0x04) || reg == 0x08 || reg == 0xBD) return true;
  if ((reg >= 0x20 && reg < 0xA0) || reg >= 0xE0) {
    unsigned offset = reg & 0x1F;
    return offset < 0x16 && (offset & 0x07) < 6;
  }
  if (reg >= 0xA0 && reg < 0xD0) return (reg & 0x0F) < 9;
  return false;
}

using RegisterMask = std::array<bool, kRegisterCount>;

// Only the registers the chip has: a write to any other does nothing, and
// an import drops it.
RegisterMask ComparedRegisters(const CompareOptions& options) {
  RegisterMask mask;
  for (int reg = 0; reg < kRegisterCount; ++reg)
    mask[reg] = Opl2HasRegister(static_cast<uint8_t>(reg));
  if (options.ignoreFirstVoice)
    for (uint8_t reg : kFirstVoiceRegisters) mask[reg] = false;
  return mask;
}

struct KeyChange {
  uint8_t reg;
  uint8_t bits;  // the key bits after the write
  bool operator==(const KeyChange& other) const {
    return reg == other.reg && bits == other.bits;
  }
  bool operator!=(const KeyChange& other) const { return !(*this == other); }
};

// Per channel, the changes that reach its operators, in the order played.
using KeyChanges = std::array<std::vector<KeyChange>, kChannels>;

uint8_t KeyBits(uint8_t reg, uint8_t value) {
  return value & (reg == kRhythm ? kRhythmKeyBits : kKeyOnBit);
}

// The writes that switch a key, by channel. A write that leaves every key
// bit as it was does nothing to any envelope, so it is not a change.
KeyChanges ChangedKeys(RegisterState state,
                       const std::vector<RegisterWrite>& writes,
                       const RegisterMask& mask) {
  KeyChanges changes;
  for (const RegisterWrite& w : writes) {
    uint8_t bits = KeyBits(w.reg, w.value);
    bool changed = bits != KeyBits(w.reg, state[w.reg]);
    state[w.reg] = w.value;
    if (!mask[w.reg] || !changed) continue;
    if (w.reg != kRhythm) {
      changes[w.reg - kKeyOnFirst].push_back({w.reg, bits});
      continue;
    }
    for (int channel = kFirstRhythmChannel; channel < kChannels; ++channel)
      changes[channel].push_back({w.reg, bits});
  }
  return changes;
}

bool SameMasked(const RegisterState& a, const RegisterState& b,
                const RegisterMask& mask) {
  for (int r = 0; r < kRegisterCount; ++r)
    if (mask[r] && a[r] != b[r]) return false;
  return true;
}

// The tick of the first instant that changes a compared register or switches
// a compared key; `length` when there is none.
uint64_t FirstAudibleTick(const Timeline& t, const RegisterMask& mask) {
  const RegisterState* before = &t.initial;
  for (const Instant& instant : t.instants) {
    if (!SameMasked(*before, instant.state, mask)) return instant.tick;
    for (const auto& group : ChangedKeys(*before, instant.keyWrites, mask))
      if (!group.empty()) return instant.tick;
    before = &instant.state;
  }
  return t.length;
}

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

std::string DescribeKeys(const std::vector<KeyChange>& changes) {
  if (changes.empty()) return " none";
  std::string text;
  for (const KeyChange& c : changes)
    text += " " + Hex(c.reg) + ":" + Hex(c.bits);
  return text;
}

bool SwitchesRhythm(const std::vector<KeyChange>& changes) {
  for (const KeyChange& c : changes)
    if (c.reg == kRhythm) return true;
  return false;
}

std::string ChannelName(int channel) {
  return "channel " + std::to_string(channel) +
         (channel < kFirstRhythmChannel ? "" : " and rhythm");
}

// One side of the comparison walk: a timeline and how far it has played.
struct Cursor {
  const Timeline& timeline;
  uint64_t offset;  // added to its ticks
  size_t next = 0;
  const RegisterState* state;
  const std::vector<RegisterWrite>* keyWrites = nullptr;

  Cursor(const Timeline& t, uint64_t shift)
      : timeline(t), offset(shift), state(&t.initial) {}
  bool Done() const { return next == timeline.instants.size(); }
  uint64_t NextTick() const { return timeline.instants[next].tick + offset; }
  std::string Where() const {
    return keyWrites == nullptr ? "none" : std::to_string(next - 1);
  }
  // Plays the instant due at `tick`, if any.
  void PlayAt(uint64_t tick) {
    keyWrites = nullptr;
    if (Done() || NextTick() != tick) return;
    state = &timeline.instants[next].state;
    keyWrites = &timeline.instants[next].keyWrites;
    ++next;
  }
};

const std::vector<RegisterWrite> kNoWrites;

std::string DescribeRegisters(const RegisterState& ref,
                              const RegisterState& cand,
                              const RegisterMask& mask) {
  constexpr int kShown = 8;
  std::string text;
  int shown = 0;
  for (int r = 0; r < kRegisterCount && shown < kShown; ++r) {
    if (!mask[r] || ref[r] == cand[r]) continue;
    text += " " + Hex(r) + ": " + Hex(ref[r]) + " vs " + Hex(cand[r]) + ";";
    ++shown;
  }
  text.pop_back();
  return text;
}

// Compares the instants of both sides due at `tick`; "" when they agree.
std::string CompareAt(uint64_t tick, bool start, const RegisterState& refBefore,
                      const RegisterState& candBefore, const Cursor& ref,
                      const Cursor& cand, const RegisterMask& mask) {
  std::string where = "tick " + std::to_string(tick) + " (reference instant " +
                      ref.Where() + ", candidate instant " + cand.Where() + ")";
  if (!SameMasked(*ref.state, *cand.state, mask))
    return where + ", registers reference vs candidate:" +
           DescribeRegisters(*ref.state, *cand.state, mask);
  KeyChanges refKeys =
      ChangedKeys(refBefore, ref.keyWrites ? *ref.keyWrites : kNoWrites, mask);
  KeyChanges candKeys = ChangedKeys(
      candBefore, cand.keyWrites ? *cand.keyWrites : kNoWrites, mask);
  for (int c = 0; c < kChannels; ++c) {
    if (refKeys[c] == candKeys[c]) continue;
    // At the candidate's first instant every compared operator is silent:
    // the chip has just been reset, and the reference has at most played the
    // leading silence. Switching a silent operator on and off again within
    // one instant is never heard, so only its final key, compared above,
    // matters; the same-cycle pass drops such writes in its first cycle. Not
    // so where 0xBD switches too: AdPlug's MAME emulator keys channels 6 to 8
    // differently before and after rhythm mode is turned on.
    if (start && !SwitchesRhythm(refKeys[c]) && !SwitchesRhythm(candKeys[c]))
      continue;
    return where + ", key changes of " + ChannelName(c) + ": reference" +
           DescribeKeys(refKeys[c]) + ", candidate" + DescribeKeys(candKeys[c]);
  }
  return "";
}

}  // namespace

std::string CompareTimelines(const Timeline& reference,
                             const Timeline& candidate,
                             const CompareOptions& options) {
  if (reference.rate != candidate.rate)
    return "rates differ: reference " + std::to_string(reference.rate) +
           " Hz, candidate " + std::to_string(candidate.rate) + " Hz";
  RegisterMask mask = ComparedRegisters(options);
  uint64_t shift = 0;
  if (options.allowLeadingShift) {
    uint64_t refStart = FirstAudibleTick(reference, mask);
    uint64_t candStart = FirstAudibleTick(candidate, mask);
    if (candStart > refStart)
      return "the candidate starts " + std::to_string(candStart - refStart) +
             " ticks later than the reference";
    shift = refStart - candStart;
  }
  if (!SameMasked(reference.initial, candidate.initial, mask))
    return "initial registers reference vs candidate:" +
           DescribeRegisters(reference.initial, candidate.initial, mask);
  Cursor ref(reference, 0), cand(candidate, shift);
  while (!ref.Done() || !cand.Done()) {
    uint64_t tick = ref.Done()    ? cand.NextTick()
                    : cand.Done() ? ref.NextTick()
                                  : std::min(ref.NextTick(), cand.NextTick());
    const RegisterState* refBefore = ref.state;
    const RegisterState* candBefore = cand.state;
    ref.PlayAt(tick);
    cand.PlayAt(tick);
    std::string difference = CompareAt(tick, tick == shift, *refBefore,
                                       *candBefore, ref, cand, mask);
    if (!difference.empty()) return difference;
  }
  if (!options.ignoreFinalWait && reference.length != candidate.length + shift)
    return "lengths differ: reference " + std::to_string(reference.length) +
           " ticks, candidate " + std::to_string(candidate.length) + " ticks" +
           (shift != 0 ? " starting at " + std::to_string(shift) : "");
  return "";
}

std::string DescribeTimeline(const Timeline& timeline) {
  std::string text = "rate " + std::to_string(timeline.rate) + " Hz, " +
                     std::to_string(timeline.instants.size()) +
                     " instants, length " + std::to_string(timeline.length) +
                     " ticks\n";
  const RegisterState* before = &timeline.initial;
  for (const Instant& instant : timeline.instants) {
    text += std::to_string(instant.tick) + ":";
    for (int r = 0; r < kRegisterCount; ++r)
      if (instant.state[r] != (*before)[r])
        text += " " + Hex(r) + "=" + Hex(instant.state[r]);
    if (!instant.keyWrites.empty()) {
      text += " | keys";
      for (const RegisterWrite& w : instant.keyWrites)
        text += " " + Hex(w.reg) + "=" + Hex(w.value);
    }
    text += "\n";
    before = &instant.state;
  }
  return text;
}
