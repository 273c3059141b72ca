#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>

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
