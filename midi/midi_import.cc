#include "midi/midi_import.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "captures/capture.h"
#include "midi/pitch.h"
#include "midi/smf.h"
#include "midi/voices.h"
#include "song/opl2.h"
#include "song/register_shadow.h"

namespace {

constexpr int kPercussionChannel = 9;  // channel 10, as users count
constexpr int kPercussionNote = 60;    // what a non-fixed drum plays
constexpr int kFirstVoiceOfAll = 0;
constexpr int kFirstVoiceBesideEffects = 1;

// Controllers.
constexpr uint8_t kDataEntry = 6;
constexpr uint8_t kVolume = 7;
constexpr uint8_t kExpression = 11;
constexpr uint8_t kDataEntryFine = 38;
constexpr uint8_t kSustain = 64;
constexpr uint8_t kNrpnFine = 98;
constexpr uint8_t kNrpn = 99;
constexpr uint8_t kRpnFine = 100;
constexpr uint8_t kRpn = 101;
constexpr uint8_t kAllSoundOff = 120;
constexpr uint8_t kResetControllers = 121;
constexpr uint8_t kAllNotesOff = 123;
constexpr uint8_t kPedalDown = 64;  // sustain values from here on hold
constexpr uint16_t kNoRpn = 0x3FFF;
constexpr uint16_t kBendRangeRpn = 0;

constexpr uint8_t kFullLevel = 127;
constexpr uint8_t kDefaultVolume = 100;
constexpr int kBendCentre = 8192;
constexpr double kDefaultBendRange = 2;  // semitones
constexpr double kCentsPerSemitone = 100;
constexpr double kFineTuningUnitsPerSemitone = 64;
constexpr int kQuietestLevel = 63;
// General MIDI's curve, 40 x log10 of the gain in dB, in 0.75 dB steps.
constexpr double kStepsPerDecade = 40 / 0.75;

constexpr int8_t kUnknownSteps = -1;

struct ChannelState {
  uint8_t program = 0;
  uint8_t volume = kDefaultVolume;
  uint8_t expression = kFullLevel;
  bool sustain = false;
  int bend = kBendCentre;
  uint16_t rpn = kNoRpn;
  double bendRange = kDefaultBendRange;
  // The attenuation of each velocity at this volume and expression, worked
  // out when a note first asks for it (AttenuationSteps).
  int8_t steps[kFullLevel + 1];

  ChannelState() { ForgetSteps(); }
  void ForgetSteps() {
    std::fill(std::begin(steps), std::end(steps), kUnknownSteps);
  }
};

// What a voice plays, to write its pitch and levels again when the
// channel's bend or volume changes.
struct VoiceSound {
  const VoicePatch* patch = nullptr;
  double note = 0;  // with the offset and the fine tuning, before the bend
  uint8_t velocity = 0;
  uint8_t keyValue = 0;  // register 0xB0 + voice as last written
};

struct Player {
  const MidiImport* how;
  const InstrumentBank* bank;
  MidiReport* report;
  ImportWriter writer;
  RegisterShadow shadow;  // what the song has written, to skip repeats
  VoicePool pool;
  VoiceSound sounds[kChannelCount];
  // The patch whose timbre each voice's registers hold: a note of the same
  // patch needs only its levels and pitch written.
  const VoicePatch* timbre[kChannelCount];
  bool played[kChannelCount];
  ChannelState channels[kMidiChannelCount];
  // Strikes of each key so far and those ended: a note-off ends the oldest.
  uint32_t struck[kMidiChannelCount][kMidiKeyCount];
  uint32_t ended[kMidiChannelCount][kMidiKeyCount];
  uint64_t tick;
  FormStatus status;
};

// Attenuation in level steps of a gain of `value`/127, for each value.
struct StepTable {
  double steps[kFullLevel + 1];
};

StepTable MakeStepTable() {
  StepTable t{};
  t.steps[0] = kQuietestLevel;
  for (int i = 1; i <= kFullLevel; ++i)
    t.steps[i] = -kStepsPerDecade * std::log10(i / double{kFullLevel});
  return t;
}

const StepTable kSteps = MakeStepTable();

int AttenuationSteps(uint8_t velocity, ChannelState& channel) {
  int8_t& known = channel.steps[velocity];
  if (known == kUnknownSteps) {
    double steps = kSteps.steps[velocity] + kSteps.steps[channel.volume] +
                   kSteps.steps[channel.expression];
    known = static_cast<int8_t>(
        std::min<double>(kQuietestLevel, std::round(steps)));
  }
  return known;
}

// Writes at `tick`, the current instant's or, for a key-off that moved
// there, the one before: that instant is still open in the song, where the
// writes of this one then move up. A voice's key-off lands there at most
// once an instant (voices.h), which bounds those moves by the voices times
// the instant's writes.
inline void WriteAt(Player& p, uint64_t tick, uint8_t reg, uint8_t value) {
  if (IsWritten(p.shadow, reg) && p.shadow.value[reg] == value) return;
  RecordWrite(p.shadow, reg, value);
  if (tick + 1 == p.writer.lastTick)
    ImportWriteBefore(p.writer, reg, value);
  else if (!ImportTickWrite(p.writer, tick, reg, value))
    p.status = TooLongError(p.writer);
}

void Write(Player& p, int reg, uint8_t value) {
  WriteAt(p, p.tick, static_cast<uint8_t>(reg), value);
}

// Refuses a song grown past the import's limit.
void CheckSize(Player& p) {
  if (p.status.ok() && p.writer.used > p.how->maxBytes)
    p.status = FormStatus{FormError::kMidiTooDense, p.how->maxBytes};
}

void WriteKeyOff(Player& p, int v, uint64_t tick) {
  VoiceSound& sound = p.sounds[v];
  sound.keyValue &= static_cast<uint8_t>(~kKeyOnBit);
  WriteAt(p, tick, static_cast<uint8_t>(kKeyOnFirst + v), sound.keyValue);
}

// Moves on to `tick`: the key-offs due before it are written.
void AdvanceTo(Player& p, uint64_t tick) {
  if (tick <= p.tick) return;
  for (VoiceSet due = p.pool.offsUnwritten; due != 0; due &= due - 1) {
    int v = LowestVoice(due);
    uint64_t offTick = p.pool.voices[v].offTick;
    if (offTick >= tick) continue;
    p.pool.offsUnwritten &= static_cast<VoiceSet>(~VoiceBit(v));
    WriteKeyOff(p, v, offTick);
  }
  CheckSize(p);
  p.tick = tick;
}

void WriteLevel(Player& p, int slot, const OperatorPatch& op,
                int attenuation) {
  int level = std::min(kQuietestLevel, op.level + attenuation);
  Write(p, kLevelGroup + slot, static_cast<uint8_t>(op.keyScale | level));
}

// An operator's timbre; its level comes with the voice's (WriteLevels).
void WriteOperator(Player& p, int slot, const OperatorPatch& op) {
  Write(p, kCharacterGroup + slot, op.character);
  Write(p, kAttackDecayGroup + slot, op.attackDecay);
  Write(p, kSustainReleaseGroup + slot, op.sustainRelease);
  Write(p, kWaveformGroup + slot, op.waveform);
}

// The levels of voice `v`: the carrier's, and the modulator's too when both
// sound. Inlined, as WritePitch, into the strike of every note, where the
// calls cost more than the writes the shadow mostly spares.
[[gnu::always_inline]] inline void WriteLevels(Player& p, int v) {
  const VoiceSound& sound = p.sounds[v];
  int attenuation =
      AttenuationSteps(sound.velocity, p.channels[p.pool.voices[v].channel]);
  int modulator = kModulatorOffset[v];
  const VoicePatch& patch = *sound.patch;
  WriteLevel(p, modulator + kCarrierDistance, patch.carrier, attenuation);
  WriteLevel(p, modulator, patch.modulator,
             IsAdditive(patch.feedback) ? attenuation : 0);
}

void WritePatch(Player& p, int v) {
  const VoicePatch& patch = *p.sounds[v].patch;
  if (p.timbre[v] != &patch) {
    int modulator = kModulatorOffset[v];
    WriteOperator(p, modulator, patch.modulator);
    WriteOperator(p, modulator + kCarrierDistance, patch.carrier);
    Write(p, kFeedbackGroup + v, patch.feedback);
    p.timbre[v] = &patch;
  }
  WriteLevels(p, v);
}

double BendSemitones(const ChannelState& channel) {
  return (channel.bend - kBendCentre) * channel.bendRange / kBendCentre;
}

// The pitch of voice `v` under its channel's bend, keyed on.
[[gnu::always_inline]] inline void WritePitch(Player& p, int v) {
  VoiceSound& sound = p.sounds[v];
  const ChannelState& channel = p.channels[p.pool.voices[v].channel];
  // Most notes sound unbent, and the bend's arithmetic would hold them up.
  double note = channel.bend == kBendCentre
                    ? sound.note
                    : sound.note + BendSemitones(channel);
  OplPitch pitch = PitchOfNote(note);
  Write(p, kFrequencyLowGroup + v, static_cast<uint8_t>(pitch.fNumber));
  sound.keyValue = KeyRegisterValue(pitch, true);
  Write(p, kKeyOnFirst + v, sound.keyValue);
}

// The instrument a note plays, or nullptr for a drum the bank lacks.
const Instrument* InstrumentOf(const Player& p, int channel, int key) {
  if (channel != kPercussionChannel)
    return &p.bank->instruments[p.channels[channel].program];
  if (key < kFirstPercussionKey || key > kLastPercussionKey) return nullptr;
  return &p.bank->instruments[kMelodicInstruments + key - kFirstPercussionKey];
}

// The note voice `index` of `instrument` plays for `key`, before the bend.
double NoteOf(const Instrument& instrument, int index, int channel, int key) {
  const VoicePatch& patch = instrument.voices[index];
  int note = instrument.flags & kFixedPitch ? instrument.fixedNote
             : channel == kPercussionChannel ? kPercussionNote + patch.noteOffset
                                             : key + patch.noteOffset;
  double fine = index == 0 ? 0
                           : (instrument.fineTuning - kNoFineTuning) /
                                 kFineTuningUnitsPerSemitone;
  return FoldNote(note) + fine;
}

// Frees the voice `choice` takes, when it must, a tick before this one.
void TakeVoice(Player& p, const VoiceChoice& choice) {
  if (choice.how == VoiceTaking::kFree) return;
  // A note cut short, even by the one tick its end moves, counts.
  ++p.report->stolen;
  KeyOffBefore(p.pool, choice.voice, p.tick);
  WriteKeyOff(p, choice.voice, p.tick - 1);
}

// Strikes voice `index` of `instrument`; false when no voice takes it.
bool StrikeVoice(Player& p, const Instrument& instrument, int index,
                 const MidiEvent& e) {
  int channel = e.status() & 0x0F;
  VoiceChoice choice = ChooseVoice(p.pool, p.tick, index > 0);
  if (choice.voice == kNoVoice) return false;
  TakeVoice(p, choice);
  int v = choice.voice;
  KeyVoiceOn(p.pool, v, p.tick, static_cast<uint8_t>(channel), e.data1(),
             p.struck[channel][e.data1()] - 1, index > 0);
  p.sounds[v] = VoiceSound{&instrument.voices[index],
                           NoteOf(instrument, index, channel, e.data1()),
                           e.data2(), 0};
  p.played[v] = true;
  WritePatch(p, v);
  WritePitch(p, v);
  return true;
}

void NoteOn(Player& p, const MidiEvent& e) {
  int channel = e.status() & 0x0F;
  const Instrument* instrument = InstrumentOf(p, channel, e.data1());
  if (!instrument) {
    ++p.report->unmapped;
    return;
  }
  ++p.struck[channel][e.data1()];
  if (!StrikeVoice(p, *instrument, 0, e)) {
    ++p.report->dropped;
    return;
  }
  ++p.report->notes;
  if (instrument->flags & kDoubleVoice) StrikeVoice(p, *instrument, 1, e);
}

void Release(Player& p, int v) { ReleaseVoice(p.pool, v, p.tick); }

// Ends the oldest sounding strike of the key, or holds it under the pedal.
void NoteOff(Player& p, const MidiEvent& e) {
  int channel = e.status() & 0x0F;
  uint32_t& ended = p.ended[channel][e.data1()];
  if (ended == p.struck[channel][e.data1()]) return;
  uint32_t strike = ended++;
  // A copy: a release takes the voice out of the set.
  for (VoiceSet keyed = p.pool.sounding[channel][e.data1()]; keyed != 0;
       keyed &= keyed - 1) {
    int v = LowestVoice(keyed);
    Voice& voice = p.pool.voices[v];
    if (voice.strike != strike) continue;
    if (p.channels[channel].sustain)
      voice.held = true;
    else
      Release(p, v);
  }
}

// Calls `act` for each sounding voice of MIDI channel `channel`.
template <typename Act>
void ForChannelVoices(Player& p, int channel, Act act) {
  for (int v = p.pool.first; v < kChannelCount; ++v)
    if (p.pool.voices[v].keyed && p.pool.voices[v].channel == channel) act(v);
}

void EndChannelNotes(Player& p, int channel) {
  ForChannelVoices(p, channel, [&](int v) { Release(p, v); });
  std::copy(std::begin(p.struck[channel]), std::end(p.struck[channel]),
            std::begin(p.ended[channel]));
}

void SetSustain(Player& p, int channel, bool down) {
  p.channels[channel].sustain = down;
  if (down) return;
  ForChannelVoices(p, channel, [&](int v) {
    if (p.pool.voices[v].held) Release(p, v);
  });
}

void Rebend(Player& p, int channel) {
  ForChannelVoices(p, channel, [&](int v) { WritePitch(p, v); });
}

void Relevel(Player& p, int channel) {
  ForChannelVoices(p, channel, [&](int v) { WriteLevels(p, v); });
}

// Data entry for the selected RPN: only the bend range acts.
void EnterData(Player& p, int channel, uint8_t number, uint8_t value) {
  ChannelState& state = p.channels[channel];
  if (state.rpn != kBendRangeRpn) return;
  double semitones = std::floor(state.bendRange);
  double cents = std::round((state.bendRange - semitones) * kCentsPerSemitone);
  if (number == kDataEntry) semitones = value;
  else cents = value;
  state.bendRange = semitones + cents / kCentsPerSemitone;
  Rebend(p, channel);
}

void ResetControllers(Player& p, int channel) {
  ChannelState& state = p.channels[channel];
  state.expression = kFullLevel;
  state.ForgetSteps();
  state.bend = kBendCentre;
  state.rpn = kNoRpn;
  SetSustain(p, channel, false);
  Rebend(p, channel);
  Relevel(p, channel);
}

void SelectRpn(ChannelState& state, uint8_t number, uint8_t value) {
  if (number == kRpn)
    state.rpn = static_cast<uint16_t>((state.rpn & 0x7F) | value << 7);
  else if (number == kRpnFine)
    state.rpn = static_cast<uint16_t>((state.rpn & 0x3F80) | value);
  else
    state.rpn = kNoRpn;  // an NRPN is selected instead
}

void Control(Player& p, const MidiEvent& e) {
  int channel = e.status() & 0x0F;
  ChannelState& state = p.channels[channel];
  switch (e.data1()) {
    case kVolume:
    case kExpression:
      (e.data1() == kVolume ? state.volume : state.expression) = e.data2();
      state.ForgetSteps();
      Relevel(p, channel);
      return;
    case kSustain:
      SetSustain(p, channel, e.data2() >= kPedalDown);
      return;
    case kDataEntry:
    case kDataEntryFine:
      EnterData(p, channel, e.data1(), e.data2());
      return;
    case kRpn:
    case kRpnFine:
    case kNrpn:
    case kNrpnFine:
      SelectRpn(state, e.data1(), e.data2());
      return;
    case kAllSoundOff:
    case kAllNotesOff:
      EndChannelNotes(p, channel);
      return;
    case kResetControllers:
      ResetControllers(p, channel);
      return;
  }
}

void Play(Player& p, const MidiEvent& e) {
  int channel = e.status() & 0x0F;
  uint8_t kind = e.status() & 0xF0;
  // A note-on of velocity 0 is a note-off.
  if (kind == kNoteOn && e.data2() == 0) kind = kNoteOff;
  switch (kind) {
    case kNoteOn:
      NoteOn(p, e);
      return;
    case kNoteOff:
      NoteOff(p, e);
      return;
    case kController:
      Control(p, e);
      return;
    case kProgramChange:
      p.channels[channel].program = e.data1();
      return;
    case kPitchBend:
      p.channels[channel].bend = e.data1() | e.data2() << 7;
      Rebend(p, channel);
      return;
  }
}

void Start(Player& p, const MidiImport& how, Song& song, CaptureReport& writes,
           MidiReport& report, size_t size) {
  p.how = &how;
  p.bank = how.bank ? how.bank : &DefaultBank();
  p.report = &report;
  p.pool.first = how.firstVoice ? kFirstVoiceOfAll : kFirstVoiceBesideEffects;
  ClearShadow(p.shadow);
  // Times are handed over in ticks. Most of a file's bytes are notes, a few
  // writes each, which the shadow mostly spares.
  p.writer = BeginImport(song, writes, how.rate, how.rate, size / 2);
  Write(p, kTestRegister, kWaveformSelectOn);
}

// Ends every note at `tick`, the song's end, and closes the song there.
void Finish(Player& p, uint64_t tick) {
  AdvanceTo(p, tick);
  for (int v = p.pool.first; v < kChannelCount; ++v)
    if (p.pool.voices[v].keyed) Release(p, v);
  AdvanceTo(p, tick + 2);
  uint64_t last = p.writer.lastTick;
  if (p.status.ok() && !EndImport(p.writer, std::max(tick, last)))
    p.status = TooLongError(p.writer);
}

void CountVoices(const Player& p, MidiReport& report) {
  report.voicesOffered = kChannelCount - p.pool.first;
  report.voicesUsed = static_cast<int>(
      std::count(std::begin(p.played), std::end(p.played), true));
}

// The events read from the file at a time.
constexpr size_t kEventBatch = 256;

// Plays every message of `reader` in order, then ends the song.
FormStatus PlayAll(Player& p, MidiReader& reader) {
  MidiEvent events[kEventBatch];
  FormStatus status;
  uint16_t rate = p.how->rate;
  // Most events share their time with the one before: the tick is worked
  // out once for each time.
  uint64_t time = 0;
  uint64_t tick = 0;
  size_t count = kEventBatch;
  while (p.status.ok() && status.ok() && count == kEventBatch) {
    count = ReadMidiEvents(reader, events, kEventBatch, status);
    for (size_t i = 0; i < count && p.status.ok(); ++i) {
      const MidiEvent& event = events[i];
      if (event.time != time) {
        time = event.time;
        tick = TickAt(time, reader.unitsPerSecond, rate);
        if (tick > kMaxImportTicks) return TooLongError(p.writer);
      }
      AdvanceTo(p, tick);
      Play(p, event);
    }
  }
  if (!p.status.ok()) return p.status;
  if (status.error == FormError::kImportTooLong) return TooLongError(p.writer);
  if (!status.ok()) return status;
  uint64_t end;
  if (!MidiEndTime(reader, end)) return TooLongError(p.writer);
  uint64_t endTick = TickAt(end, reader.unitsPerSecond, rate);
  if (endTick > kMaxImportTicks) return TooLongError(p.writer);
  Finish(p, endTick);
  return p.status;
}

}  // namespace

FormStatus ReadMidi(const uint8_t* data, size_t size, const MidiImport& how,
                    Song& song, CaptureReport& writes, MidiReport& report) {
  return ImportCapture(
      CaptureForm::kMidi, song, writes,
      [&](Song& imported) {
        MidiReader reader;
        FormStatus status = OpenMidi(data, size, reader);
        if (!status.ok()) return status;
        report.format = reader.format;
        report.tracks = reader.tracks.size();
        report.riff = reader.riff;
        report.smpte = reader.smpte;
        auto player = std::make_unique<Player>();
        Start(*player, how, imported, writes, report, size);
        status = PlayAll(*player, reader);
        CountVoices(*player, report);
        return status;
      },
      report);
}
