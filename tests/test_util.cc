/*
 * Builds songs and song files in memory for the tests, and checks what the code under test makes
 * of them. Command lists become bytes through MakeSong, and the file builders wrap such bytes in a
 * header or prefix. DumpSong turns a song back into text, so that a failed comparison shows
 * registers and delays instead of raw bytes.
 */
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "forms/chunk.h"
#include "files/song_file.h"
#include "forms/zrt.h"

Song MakeSong(const std::vector<Command>& commands) {
  Song song;
  song.bytes.resize(commands.size() * kCommandSize);
  for (size_t i = 0; i < commands.size(); ++i)
    WriteCommand(song.bytes.data() + i * kCommandSize, commands[i]);
  return song;
}

Song MakeSong(std::initializer_list<Command> commands) {
  return MakeSong(std::vector<Command>(commands));
}

std::string DumpSong(const Song& song) {
  std::string out;
  char line[48];
  for (size_t i = 0; i < song.size(); i += kCommandSize) {
    Command c = ReadCommand(song.bytes.data() + i);
    std::snprintf(line, sizeof line, "reg=%02x val=%02x delay=%u\n", c.reg,
                  c.value, c.delay);
    out += line;
  }
  return out;
}

void ExpectRemovalCases(const std::vector<RemovalCase>& cases,
                        size_t (*pass)(Song&)) {
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Song song = MakeSong(c.in);
    EXPECT_EQ(c.removed, pass(song));
    EXPECT_EQ(DumpSong(MakeSong(c.want)), DumpSong(song));
  }
}

Bytes Repeat(const Bytes& part, size_t times) {
  Bytes all;
  for (size_t i = 0; i < times; ++i)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes CommandBytes(const Commands& commands) { return MakeSong(commands).bytes; }

// Taken by value, so the Command put in front never reaches the caller's list.
Bytes PlainFile(Commands commands) {
  commands.insert(commands.begin(), Command{0x00, 0x00, 0});
  return CommandBytes(commands);
}

Bytes ChunkFile(const Bytes& commands) {
  Bytes prefix(kChunkPrefixSize);
  // Counts the commands without the prefix, in 16 bits: 65535 is the most it can hold.
  WriteU16LE(prefix.data(), static_cast<uint16_t>(commands.size()));
  return Join({prefix, commands});
}

Bytes ZrtFile(uint16_t rate, const Bytes& data, const Bytes& trailer) {
  Bytes header(kZrtMagic, kZrtMagic + sizeof kZrtMagic);
  // Zero-fills the header after the magic; the length set below leaves out the trailer.
  header.resize(kZrtHeaderSize);
  WriteU16LE(header.data() + kZrtRateOffset, rate);
  WriteU16LE(header.data() + kZrtLengthOffset,
             static_cast<uint16_t>(data.size()));
  return Join({header, data, trailer});
}

Song Decoded(const Bytes& file, SongFormat* found) {
  Bytes bytes = file;
  Song song;
  SongRead read;
  // A failed decode is reported but does not stop the test; the song is still returned.
  EXPECT_TRUE(DecodeSong(bytes, song, read).ok());
  if (found != nullptr) *found = read.found;
  return song;
}

Song WithoutLastWait(Song song) {
  if (song.size() > 0)
    SetDelay(song.bytes.data() + song.size() - kCommandSize, 0);
  return song;
}

std::string BaseName(const std::string& path) {
  // Without a slash, npos + 1 wraps to 0 and the whole path comes back.
  return path.substr(path.rfind('/') + 1);
}

RemovedBytes RemoveInTurn(Song& song, const RemovalSet& steps) {
  RemovedBytes removed{};
  // Each step works on what the earlier ones left; skipped steps report 0.
  for (size_t i = 0; i < kRemovalStepCount; ++i)
    if (steps[i]) removed[i] = kRemovalSteps[i].remove(song);
  return removed;
}

std::vector<RemovalSet> EverySetOfSteps() {
  std::vector<RemovalSet> sets;
  // Each number's bits are one set, from none to all: three steps would give 8.
  for (unsigned long bits = 0; bits < (1ul << kRemovalStepCount); ++bits)
    sets.push_back(RemovalSet(bits));
  return sets;
}
