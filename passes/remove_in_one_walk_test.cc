#include "passes/remove_in_one_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "files/song_file.h"
#include "tests/run_tool.h"
#include "tests/test_util.h"

namespace {

// Tiles of one Command and of a few put a tile's end inside every kind of
// cycle and between every two walks; the default is what the tool uses.
constexpr size_t kTiles[] = {1, 2, 3, 5, 16, kRemovalTileCommands};

struct Crushed {
  std::string dump;
  RemovedBytes removed;
};

// The passes of `steps`, each over the whole song, in the table's order.
Crushed InTurn(Song song, const RemovalSet& steps) {
  RemovedBytes removed = RemoveInTurn(song, steps);
  return Crushed{DumpSong(song), removed};
}

Crushed InOneWalk(Song song, const RemovalSet& steps, size_t tile) {
  RemovedBytes removed = RemoveInOneWalk(song, steps, tile);
  return Crushed{DumpSong(song), removed};
}

void ExpectSameAsInTurn(const Song& song) {
  for (const RemovalSet& steps : EverySetOfSteps()) {
    SCOPED_TRACE("steps " + steps.to_string());
    const Crushed want = InTurn(song, steps);
    for (size_t tile : kTiles) {
      SCOPED_TRACE("tile of " + std::to_string(tile) + " Commands");
      Crushed got = InOneWalk(song, steps, tile);
      EXPECT_EQ(want.dump, got.dump);
      EXPECT_EQ(want.removed, got.removed);
    }
    // As a song read in blocks may come: its end told only after its last
    // Command, by an empty block.
    RemovalStream stream;
    StartRemovalStream(stream, steps, 3);
    Bytes out;
    const ResultSink put = [&out](const uint8_t* data, size_t size) {
      out.insert(out.end(), data, data + size);
    };
    FeedRemovalBlock(stream, song.bytes.data(), song.size(), false, put);
    FeedRemovalBlock(stream, nullptr, 0, true, put);
    Song fed;
    fed.bytes = out;
    EXPECT_EQ(want.dump, DumpSong(fed));
    EXPECT_EQ(want.removed, StreamRemoved(stream));
  }
}

// Small random songs over few registers and values, so that every rule
// meets every other: first-channel writes (0x20, 0xA0, 0xB0), key-on and
// rhythm writes, repeats, overwrites, and waits near 65535 that overflow
// when merged. None writes the filler register.
Song RandomSong(uint32_t& state, size_t commands) {
  static const uint8_t kRegisters[] = {0x20, 0x21, 0x40, 0x41, 0xA0, 0xA1,
                                       0xB0, 0xB1, 0xB8, 0xBD, 0xE4};
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  std::vector<Command> song;
  for (size_t i = 0; i < commands; ++i) {
    uint32_t kind = next(20);
    uint16_t delay = kind < 12   ? 0
                     : kind < 17 ? static_cast<uint16_t>(1 + next(3))
                                 : static_cast<uint16_t>(65535 - next(600));
    song.push_back(Command{kRegisters[next(sizeof kRegisters)],
                           static_cast<uint8_t>(next(3)), delay});
  }
  return MakeSong(song);
}

// Whether a pass had to keep a wait that did not fit the Command before it:
// the three passes leave a filler, or a repeat of the value a register holds.
bool KeptAFullWait(Song song) {
  RemoveFirstVoice(song);
  RemoveDummyCommands(song);
  RemoveRedundantCommands(song);
  int held[256];
  std::fill(std::begin(held), std::end(held), -1);
  for (size_t at = 0; at < song.size(); at += kCommandSize) {
    Command c = ReadCommand(song.bytes.data() + at);
    if (c.reg == kFillerRegister || held[c.reg] == c.value) return true;
    held[c.reg] = c.value;
  }
  return false;
}

}  // namespace

TEST(RemoveInOneWalkTest, EqualsThePassesInTurnOnRandomSongs) {
  uint32_t state = 1;
  size_t fullWaits = 0;
  for (int i = 0; i < 400; ++i) {
    Song song = RandomSong(state, static_cast<size_t>(i % 60));
    SCOPED_TRACE("random song " + std::to_string(i) + ":\n" + DumpSong(song));
    ExpectSameAsInTurn(song);
    fullWaits += KeptAFullWait(song);
  }
  // The overflow rules are met often enough to be tested.
  EXPECT_GT(fullWaits, 20u);
}

TEST(RemoveInOneWalkTest, EqualsThePassesInTurnOnEveryRealSong) {
  std::vector<std::string> songs = RealSongs();
  songs.insert(songs.begin(), DemoSong());
  for (const std::string& path : songs) {
    SCOPED_TRACE(path);
    Song song;
    SongRead read;
    ASSERT_EQ(0, LoadSong(song, read, path.c_str()));
    ExpectSameAsInTurn(song);
  }
}

TEST(RemoveInOneWalkTest, EqualsThePassesInTurnAtTheEdges) {
  const std::vector<std::vector<Command>> songs = {
      {},
      {{0x20, 0x01, 5}},
      {{0x20, 0x01, 65535}, {0x21, 0x01, 0}, {0x20, 0x02, 65535}},
      // A rising cycle broken by its last Command, then a one-Command cycle.
      {{0x40, 1, 0}, {0x41, 1, 0}, {0x42, 1, 0}, {0x40, 2, 3}, {0xB1, 0x20, 1}},
      // Key-on values overwritten after the first cycle, then repeated.
      {{0x01, 0, 1}, {0xB1, 1, 0}, {0xB1, 2, 0}, {0xB1, 1, 2}, {0xB1, 1, 0}},
      // A repeat whose wait cannot be merged, after a dropped first-voice wait.
      {{0x41, 1, 65000}, {0xA0, 1, 535}, {0x41, 1, 1}, {0x41, 1, 0}},
      // A song ending inside a cycle.
      {{0x41, 1, 1}, {0x42, 1, 0}, {0x41, 2, 0}},
  };
  for (const std::vector<Command>& song : songs) {
    SCOPED_TRACE(DumpSong(MakeSong(song)));
    ExpectSameAsInTurn(MakeSong(song));
  }
  // The longest cycle the same-cycle pass can hold back at a tile's end:
  // every register once, rising, then all of them again.
  std::vector<Command> rising;
  for (int round = 0; round < 2; ++round) {
    for (int reg = 0; reg < 256; ++reg)
      rising.push_back(Command{static_cast<uint8_t>(reg),
                               static_cast<uint8_t>(round), 0});
    rising.back().delay = 1;
  }
  SCOPED_TRACE("every register rising, twice");
  ExpectSameAsInTurn(MakeSong(rising));
}

TEST(RemoveInOneWalkTest, TellsWhetherANoteOfTheFirstChannelWasDropped) {
  struct NoteCase {
    const char* name;
    std::vector<Command> song;
    RemovalSet steps;
    bool dropped;
  };
  const RemovalSet withoutFirst = AllRemovals().reset(kRemoveFirstVoice);
  const NoteCase cases[] = {
      {"a note on the first channel, last", {{0xB1, 0x20, 1}, {0x21, 1, 0},
                                             {0xB0, 0x31, 0}},
       AllRemovals(), true},
      {"its key-on bit clear", {{0xB0, 0x11, 1}, {0xB1, 0x20, 0}},
       AllRemovals(), false},
      {"the first channel kept", {{0xB0, 0x20, 1}}, withoutFirst, false},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t tile : kTiles) {
      Song song = MakeSong(c.song);
      bool dropped = !c.dropped;
      RemoveInOneWalk(song, c.steps, tile, &dropped);
      EXPECT_EQ(c.dropped, dropped) << "tile " << tile;
    }
  }
}
