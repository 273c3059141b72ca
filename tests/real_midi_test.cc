// The real MIDI songs beside the repository, imported and read back by a
// small reader of this test's own, sharing no code with the importer: every
// note that got a voice is keyed on at its tick, with the pitch the bank
// gives it, and keyed off within a tick of its end (or a tick before its
// voice is struck again, when stolen), before and after the default passes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "files/song_file.h"
#include "passes/remove_in_one_walk.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

__extension__ typedef unsigned __int128 Wide;  // exact time products

// A note as the MIDI file gives it, with its times as IMF ticks.
struct Note {
  int channel, key, program;
  uint64_t on, off;
  std::vector<double> bends;  // semitones it may be struck with
};

uint32_t Be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

struct RawEvent {
  uint64_t tick;
  int track, order;
  uint8_t status, a, b;
  uint32_t tempo;  // for a tempo event (status 0xFF)
};

// Every event of every track, with absolute MIDI ticks, in playing order.
std::vector<RawEvent> ReadEvents(const Bytes& f, int& division) {
  std::vector<RawEvent> events;
  division = f[12] << 8 | f[13];
  int track = 0;
  for (size_t at = 14; at + 8 <= f.size(); at += 8 + Be32(f, at + 4)) {
    if (std::string(f.begin() + at, f.begin() + at + 4) != "MTrk") continue;
    size_t p = at + 8, end = p + Be32(f, at + 4);
    uint64_t tick = 0;
    uint8_t running = 0;
    int order = 0;
    while (p < end) {
      uint32_t delta = 0;
      do delta = delta << 7 | (f[p] & 0x7F); while (f[p++] & 0x80);
      tick += delta;
      uint8_t s = f[p] & 0x80 ? f[p++] : running;
      if (s == 0xFF || s == 0xF0 || s == 0xF7) {
        uint8_t type = s == 0xFF ? f[p++] : 0;
        uint32_t len = 0;
        do len = len << 7 | (f[p] & 0x7F); while (f[p++] & 0x80);
        if (s == 0xFF && type == 0x51)
          events.push_back({tick, track, order++, 0xFF, 0, 0,
                            uint32_t{f[p]} << 16 | f[p + 1] << 8 | f[p + 2]});
        if (s == 0xFF && type == 0x2F)
          events.push_back({tick, track, order++, 0x2F, 0, 0, 0});
        p += len;
        continue;
      }
      running = s;
      uint8_t a = f[p++], b = 0;
      if ((s & 0xF0) != 0xC0 && (s & 0xF0) != 0xD0) b = f[p++];
      events.push_back({tick, track, order++, s, a, b, 0});
    }
    ++track;
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const RawEvent& x, const RawEvent& y) {
                     return x.tick < y.tick;
                   });
  return events;
}

struct ChannelNow {
  int program = 0, bend = 8192, rpn = 0x3FFF;
  double range = 2;
  bool pedal = false;
};

// The notes of the MIDI file `f` at `rate`, and the tick the song ends.
std::vector<Note> ReadNotes(const Bytes& f, uint32_t rate, uint64_t& endTick) {
  int division;
  std::vector<RawEvent> events = ReadEvents(f, division);
  std::vector<Note> notes;
  std::map<std::pair<int, int>, std::vector<size_t>> sounding;
  std::vector<size_t> held[16];
  ChannelNow ch[16];
  Wide units = 0;  // microseconds x division
  uint64_t lastTick = 0, tempo = 500000, tick = 0;
  auto end = [&](size_t n) {
    if (ch[notes[n].channel].pedal) held[notes[n].channel].push_back(n);
    else notes[n].off = tick;
  };
  for (const RawEvent& e : events) {
    units += (Wide)(e.tick - lastTick) * tempo;
    lastTick = e.tick;
    Wide perSecond = (Wide)1000000 * division;
    tick = (uint64_t)((2 * units * rate + perSecond) / (2 * perSecond));
    if (e.status == 0xFF) { tempo = e.tempo; continue; }
    if (e.status == 0x2F) { endTick = std::max(endTick, tick); continue; }
    int c = e.status & 0x0F, kind = e.status & 0xF0;
    ChannelNow& now = ch[c];
    double bend = (now.bend - 8192) * now.range / 8192;
    for (size_t n : sounding[{c, -1}]) notes[n].bends.push_back(bend);
    if (kind == 0x90 && e.b > 0) {
      if (c == 9 && (e.a < 35 || e.a > 81)) continue;
      notes.push_back({c, e.a, now.program, tick, UINT64_MAX, {bend}});
      sounding[{c, e.a}].push_back(notes.size() - 1);
    } else if (kind == 0x80 || kind == 0x90) {
      std::vector<size_t>& s = sounding[{c, e.a}];
      if (!s.empty()) { end(s.front()); s.erase(s.begin()); }
    } else if (kind == 0xC0) {
      now.program = e.a;
    } else if (kind == 0xE0) {
      now.bend = e.a | e.b << 7;
      double bent = (now.bend - 8192) * now.range / 8192;
      for (auto& [k, list] : sounding)
        if (k.first == c)
          for (size_t n : list)
            if (notes[n].on == tick) notes[n].bends.push_back(bent);
    } else if (kind == 0xB0) {
      if (e.a == 101) now.rpn = (now.rpn & 0x7F) | e.b << 7;
      if (e.a == 100) now.rpn = (now.rpn & 0x3F80) | e.b;
      if (e.a == 98 || e.a == 99) now.rpn = 0x3FFF;
      if (e.a == 6 && now.rpn == 0) now.range = e.b + (now.range - std::floor(now.range));
      if (e.a == 38 && now.rpn == 0) now.range = std::floor(now.range) + e.b / 100.0;
      if (e.a == 121) { now.bend = 8192; now.rpn = 0x3FFF; }
      bool up = (e.a == 64 && e.b < 64) || e.a == 121;
      if (e.a == 64) now.pedal = e.b >= 64;
      if (up) {
        now.pedal = false;
        for (size_t n : held[c]) notes[n].off = tick;
        held[c].clear();
      }
      if (e.a == 120 || e.a == 123)
        for (auto& [k, list] : sounding)
          if (k.first == c) {
            for (size_t n : list) notes[n].off = tick;
            list.clear();
          }
    }
  }
  for (Note& n : notes) n.off = std::min(n.off, endTick);
  return notes;
}

// One key-on of the song: the OPL2 channel, its tick, its frequency.
struct KeyOn {
  int channel;
  uint64_t tick;
  double hertz;
  uint64_t off = UINT64_MAX;  // the tick of its key-off
  bool matched = false;
};

// The key-ons of `song`, from the state at the end of each instant.
std::vector<KeyOn> ReadKeyOns(const Song& song) {
  std::vector<KeyOn> keys;
  uint8_t reg[256] = {};
  bool on[9] = {};
  int last[9];
  std::fill(std::begin(last), std::end(last), -1);
  uint64_t tick = 0;
  for (size_t i = 0; i < song.CommandCount(); ++i) {
    Command c = ReadCommand(song.bytes.data() + i * 4);
    reg[c.reg] = c.value;
    bool endOfInstant = c.delay != 0 || i + 1 == song.CommandCount();
    if (endOfInstant) {
      for (int ch = 0; ch < 9; ++ch) {
        bool now = reg[0xB0 + ch] & 0x20;
        if (now && !on[ch]) {
          int fnum = reg[0xA0 + ch] | (reg[0xB0 + ch] & 3) << 8;
          int block = reg[0xB0 + ch] >> 2 & 7;
          keys.push_back({ch, tick, fnum * 49716.0 / std::ldexp(1, 20 - block)});
          last[ch] = static_cast<int>(keys.size() - 1);
        }
        if (!now && on[ch] && last[ch] >= 0) keys[last[ch]].off = tick;
        on[ch] = now;
      }
    }
    tick += c.delay;
  }
  return keys;
}

struct BankNote {
  bool fixed, doubled;
  int fixedNote, offset[2];
  double fine;
};

BankNote ReadBankEntry(const Bytes& bank, int index) {
  size_t at = 8 + 36 * index;
  int16_t o1 = static_cast<int16_t>(bank[at + 18] | bank[at + 19] << 8);
  int16_t o2 = static_cast<int16_t>(bank[at + 34] | bank[at + 35] << 8);
  return {(bank[at] & 1) != 0, (bank[at] & 4) != 0, bank[at + 3], {o1, o2},
          (bank[at + 2] - 128) / 64.0};
}

// Whether `hertz` is within a quarter semitone of the DMX pitch of voice
// `v` of the instrument for `n` under one of its bends.
bool PitchMatches(const Bytes& bank, const Note& n, int v, double hertz) {
  int index = n.channel == 9 ? 128 + n.key - 35 : n.program;
  BankNote entry = ReadBankEntry(bank, index);
  if (v == 1 && !entry.doubled) return false;
  int note = entry.fixed ? entry.fixedNote
             : n.channel == 9 ? 60 + entry.offset[v] : n.key + entry.offset[v];
  while (note < 0) note += 12;
  while (note > 95) note -= 12;
  double base = note + (v == 1 ? entry.fine : 0);
  for (double bend : n.bends) {
    double want = 440 * std::exp2((base + bend - 57) / 12);
    double top = 1023 * 49716.0 / std::ldexp(1, 13);
    if (std::fabs(12 * std::log2(hertz / std::min(want, top))) <= 0.25)
      return true;
  }
  return false;
}

struct Findings {
  size_t voiceless = 0;  // notes keyed on nowhere
  size_t stolen = 0;     // key-ons cut a tick before their voice's next
  size_t unmatched = 0;  // key-ons no note explains
  std::vector<std::string> faults;
};

// Whether key-on `k` ends as note `n` should: within a tick of its end.
bool EndsNear(const KeyOn& k, const Note& n) {
  return k.off + 1 >= n.off && k.off <= n.off + 1;
}

// Whether key-on `k` was cut short for its voice to strike another note a
// tick later.
bool WasStolen(const KeyOn& k, const Note& n, const std::vector<KeyOn>& keys) {
  return k.off < n.off &&
         std::any_of(keys.begin(), keys.end(), [&](const KeyOn& o) {
           return o.channel == k.channel && o.tick == k.off + 1;
         });
}

// Pairs every note with the key-on of each of its voices: among the
// key-ons of its tick and pitch, one that ends near its end first.
Findings Check(const Bytes& bank, const std::vector<Note>& notes,
               std::vector<KeyOn> keys) {
  Findings found;
  for (int v = 0; v < 2; ++v) {
    for (const Note& n : notes) {
      KeyOn* pick = nullptr;
      for (KeyOn& k : keys) {
        if (k.matched || k.tick != n.on || !PitchMatches(bank, n, v, k.hertz))
          continue;
        if (!pick || (EndsNear(k, n) && !EndsNear(*pick, n))) pick = &k;
      }
      if (!pick) {
        if (v == 0) ++found.voiceless;
        continue;
      }
      pick->matched = true;
      if (WasStolen(*pick, n, keys)) {
        ++found.stolen;
        continue;
      }
      if (EndsNear(*pick, n)) continue;
      found.faults.push_back("note " + std::to_string(n.key) + " at tick " +
                             std::to_string(n.on) + " keyed off at " +
                             std::to_string(pick->off) + ", not near " +
                             std::to_string(n.off));
    }
  }
  for (const KeyOn& k : keys)
    if (!k.matched) ++found.unmatched;
  return found;
}

TEST(RealMidi, EveryNoteWithAVoiceIsKeyedOnAtItsTickAndPitch) {
  REQUIRE_REAL_MIDI();
  Bytes bank = ReadFile(MidiDir() + "/GENMIDI.op2");
  for (const std::string& path : RealMidiSongs()) {
    for (uint16_t rate : {560, 700}) {
      SCOPED_TRACE(BaseName(path) + " at " + std::to_string(rate) + " Hz");
      Bytes file = ReadFile(path);
      uint64_t endTick = 0;
      std::vector<Note> notes = ReadNotes(file, rate, endTick);
      Song song;
      SongRead read;
      SongAsk ask;
      ask.importRate = rate;
      ASSERT_TRUE(DecodeSong(file, song, read, ask).ok());
      const MidiReport& report = read.midi;
      Song crushed = song;
      RemovalSet all;
      all.set();
      RemoveInOneWalk(crushed, all, kRemovalTileCommands, nullptr);
      for (const Song* s : {&song, &crushed}) {
        SCOPED_TRACE(s == &song ? "as imported" : "after the default passes");
        std::vector<KeyOn> keys = ReadKeyOns(*s);
        for (const KeyOn& k : keys) ASSERT_NE(k.channel, 0);
        Findings found = Check(bank, notes, keys);
        EXPECT_EQ(found.voiceless, report.dropped);
        EXPECT_EQ(notes.size(), report.notes + report.dropped);
        EXPECT_EQ(found.stolen, report.stolen);
        EXPECT_EQ(found.unmatched, 0u);
        EXPECT_TRUE(found.faults.empty()) << found.faults.front();
        EXPECT_GE(SampleCount(*s), endTick);
      }
    }
  }
}

}  // namespace
