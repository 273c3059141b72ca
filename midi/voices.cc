#include "midi/voices.h"

namespace {

// The ticks between a voice's key-on and a key-off moved before `tick`.
constexpr uint64_t kMoveRoom = 2;

// Whether the key-off that would free the voice may move one tick earlier.
bool MayMoveOff(const Voice& voice, uint64_t tick) {
  return voice.onTick + kMoveRoom <= tick;
}

bool EndsNow(const Voice& voice, uint64_t tick) {
  return !voice.keyed && voice.offTick == tick && MayMoveOff(voice, tick);
}

// The steal order: a second voice, then a held note, then the oldest.
bool StealsBefore(const Voice& a, const Voice& b) {
  if (a.second != b.second) return a.second;
  if (a.held != b.held) return a.held;
  return a.age < b.age;
}

int ChooseEnded(const VoicePool& pool, uint64_t tick) {
  for (int v = pool.first; v < kChannelCount; ++v)
    if (EndsNow(pool.voices[v], tick)) return v;
  return kNoVoice;
}

int ChooseStolen(const VoicePool& pool, uint64_t tick) {
  int best = kNoVoice;
  for (int v = pool.first; v < kChannelCount; ++v) {
    const Voice& voice = pool.voices[v];
    if (voice.keyed && MayMoveOff(voice, tick) &&
        (best == kNoVoice || StealsBefore(voice, pool.voices[best])))
      best = v;
  }
  return best;
}

}  // namespace

VoiceChoice ChooseTakenVoice(const VoicePool& pool, uint64_t tick) {
  int v = ChooseEnded(pool, tick);
  if (v != kNoVoice) return {v, VoiceTaking::kEndMoved};
  v = ChooseStolen(pool, tick);
  if (v != kNoVoice) return {v, VoiceTaking::kStolen};
  return {kNoVoice, VoiceTaking::kNone};
}
