#ifndef QUILLBARROW_MIDI_VOICES_H_
#define QUILLBARROW_MIDI_VOICES_H_

// Which OPL2 channel (voice) plays each MIDI note.
//
// The rule that nothing is lost: a voice is never keyed off and on again in
// one instant, since the write that keys it off would be overwritten there
// and dropped (the chip would not strike the new note). So a note takes,
// in this order:
//   1. a free voice, keyed off in an earlier instant: the one keyed off
//      longest ago, whose release has rung longest;
//   2. a voice whose note ended in this same instant: its key-off moves one
//      tick earlier;
//   3. a sounding voice, stolen: a double-voice note's second voice first,
//      then a note the sustain pedal alone holds, then the note that has
//      sounded longest; it is keyed off one tick earlier.
// Cases 2 and 3 take only a voice keyed on at least two ticks before, so
// that the moved key-off never falls in the instant of its own key-on. A
// note struck and ended in one instant is keyed off a tick later. A note
// finds no voice, and is dropped, only when every voice was keyed on in
// this instant or the one before. A double-voice note's second voice takes
// only a free voice (case 1).

#include <cstdint>

#include "midi/smf.h"
#include "song/opl2.h"

constexpr int kNoVoice = -1;

struct Voice {
  bool keyed = false;   // keyed on, and sounding
  bool held = false;    // its key released, the sustain pedal holding it
  bool second = false;  // the second voice of a double-voice note
  uint8_t channel = 0;     // the MIDI note it plays
  uint8_t key = 0;
  uint32_t strike = 0;   // which strike of that channel's key
  uint64_t age = 0;      // the order of the key-ons
  uint64_t onTick = 0;   // its last key-on
  uint64_t offTick = 0;  // its last key-off
};

// Where a voice's freeFrom stands while it sounds: past every tick.
constexpr uint64_t kWhileKeyed = UINT64_MAX;

enum class VoiceTaking { kFree, kEndMoved, kStolen, kNone };

struct VoiceChoice {
  int voice;
  VoiceTaking how;
};

// A set of voices: bit v for voice v.
using VoiceSet = uint16_t;

constexpr VoiceSet VoiceBit(int v) { return static_cast<VoiceSet>(1u << v); }

/// The lowest voice of the non-empty set `set`.
inline int LowestVoice(VoiceSet set) { return __builtin_ctz(set); }

struct VoicePool {
  Voice voices[kChannelCount];
  int first = 1;  // the first voice the song may use
  uint64_t ages = 0;
  // The first tick each voice may be keyed on again, kWhileKeyed while it
  // sounds: apart from the voices, as the search for a free voice reads
  // these alone.
  uint64_t freeFrom[kChannelCount] = {};
  // The voices keyed on for each key of each MIDI channel, so that a
  // note-off finds its voices without a search.
  VoiceSet sounding[kMidiChannelCount][kMidiKeyCount] = {};
  VoiceSet offsUnwritten = 0;  // released, their key-offs not yet written
};

/// The voice a note struck at `tick` takes by cases 2 and 3 of the rule
/// above, and how, when no voice is free.
VoiceChoice ChooseTakenVoice(const VoicePool& pool, uint64_t tick);

/// The voice a note struck at `tick` takes by the rule above, and how;
/// with `freeOnly`, only case 1.
inline VoiceChoice ChooseVoice(const VoicePool& pool, uint64_t tick,
                               bool freeOnly) {
  int best = kNoVoice;
  // Free: keyed off before this instant. The earliest wins, the first of
  // equals.
  uint64_t bestFrom = tick + 1;
  for (int v = pool.first; v < kChannelCount; ++v) {
    if (pool.freeFrom[v] < bestFrom) {
      best = v;
      bestFrom = pool.freeFrom[v];
    }
  }
  if (best != kNoVoice) return {best, VoiceTaking::kFree};
  if (freeOnly) return {kNoVoice, VoiceTaking::kNone};
  return ChooseTakenVoice(pool, tick);
}

/// Marks voice `v` keyed on at `tick` for strike `strike` of `key` on MIDI
/// channel `channel`.
inline void KeyVoiceOn(VoicePool& pool, int v, uint64_t tick,
                       uint8_t channel, uint8_t key, uint32_t strike,
                       bool second) {
  Voice& voice = pool.voices[v];
  voice.keyed = true;
  voice.held = false;
  voice.second = second;
  pool.offsUnwritten &= static_cast<VoiceSet>(~VoiceBit(v));
  pool.sounding[channel][key] |= VoiceBit(v);
  voice.channel = channel;
  voice.key = key;
  voice.strike = strike;
  voice.age = pool.ages++;
  voice.onTick = tick;
  pool.freeFrom[v] = kWhileKeyed;
}

// Marks the sounding voice `v` keyed off.
inline void Unkey(VoicePool& pool, int v) {
  Voice& voice = pool.voices[v];
  voice.keyed = false;
  voice.held = false;
  pool.sounding[voice.channel][voice.key] &= static_cast<VoiceSet>(~VoiceBit(v));
}

/// Marks voice `v` released at `tick`: keyed off then, or a tick later when
/// it was keyed on at `tick`. The caller writes the key-off at offTick
/// (offsUnwritten holds the voice until then).
inline void ReleaseVoice(VoicePool& pool, int v, uint64_t tick) {
  Unkey(pool, v);
  Voice& voice = pool.voices[v];
  pool.offsUnwritten |= VoiceBit(v);
  voice.offTick = voice.onTick == tick ? tick + 1 : tick;
  pool.freeFrom[v] = voice.offTick + 1;
}

/// Moves the key-off of voice `v` to the tick before `tick`, where the
/// caller writes it: the voice may be keyed on at `tick`.
inline void KeyOffBefore(VoicePool& pool, int v, uint64_t tick) {
  Unkey(pool, v);
  Voice& voice = pool.voices[v];
  pool.offsUnwritten &= static_cast<VoiceSet>(~VoiceBit(v));
  voice.offTick = tick - 1;
  pool.freeFrom[v] = tick;
}

#endif  // QUILLBARROW_MIDI_VOICES_H_
