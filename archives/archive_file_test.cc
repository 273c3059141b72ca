#include "archives/archive_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/archive_files.h"
#include "tests/run_tool.h"

// A path is an archive by its name and the files beside it, matched without
// regard to case; where the other files are missing, the paths are where
// they would be.
TEST(ArchiveFile, FindsAnArchiveByTheFilesBesideItsPath) {
  const struct {
    const char* name;
    std::vector<std::string> beside;
    const char* path;
    bool found;
    const char* head;        // "" when not found
    const char* dictionary;  // "" but for a packed archive
  } cases[] = {
      {"pair", {"AUDIOHED.TST"}, "AUDIOT.TST", true, "AUDIOHED.TST", ""},
      {"pair without its header", {}, "AUDIOT.TST", true, "AUDIOHED.TST", ""},
      {"header in another case", {"audiohed.tst"}, "AUDIOT.TST", true,
       "audiohed.tst", ""},
      {"data named in lower case", {}, "audiot.tst", true, "audiohed.tst", ""},
      {"packed", {"AUDIOHHD.CK4", "AUDIODCT.CK4"}, "AUDIO.CK4", true,
       "AUDIOHHD.CK4", "AUDIODCT.CK4"},
      {"packed by its dictionary alone", {"AUDIODCT.CK4"}, "AUDIO.CK4", true,
       "AUDIOHHD.CK4", "AUDIODCT.CK4"},
      {"AUDIO alone", {}, "AUDIO.CK4", false, "", ""},
      {"a second extension", {"AUDIOHED.TST"}, "AUDIOT.TST.bak", false, "",
       ""},
      {"no extension", {"AUDIOHED.TST"}, "AUDIOT.", false, "", ""},
      {"a song", {"AUDIOHED.TST"}, "song.imf", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& name : c.beside) WriteFile(dir.File(name), {});
    ArchivePaths paths;
    std::string path = dir.File(c.path);
    ASSERT_EQ(c.found, FindArchive(path.c_str(), paths));
    if (!c.found) continue;
    EXPECT_EQ(path, paths.data);
    EXPECT_EQ(dir.File(c.head), paths.head);
    EXPECT_EQ(*c.dictionary == '\0' ? "" : dir.File(c.dictionary),
              paths.dictionary);
  }
}

// A song is read out of the pair by its number or its chunk, with the chunk
// and the tag it was found in; a placeholder reads as an empty song, and a
// pick past the songs or of every song loads none.
TEST(ArchiveFile, LoadsTheSongAPickNames) {
  TempDir dir;
  WritePair(dir.path(), JoinChunks(SmallArchiveChunks()));
  ArchivePaths paths;
  ASSERT_TRUE(FindArchive(dir.File("AUDIOT.TST").c_str(), paths));
  const struct {
    SongPick pick;
    int result;
    Bytes commands;
    size_t chunk;
    const char* tag;
  } cases[] = {
      {{SongPick::kSong, 0}, 0, FirstSongCommands(), 6, "FIRST"},
      {{SongPick::kSong, 2}, 0, LastSongCommands(), 8, "LAST"},
      {{SongPick::kChunk, 8}, 0, LastSongCommands(), 8, "LAST"},
      {{SongPick::kSong, 1}, 0, {}, 7, "MISSING"},
      {{SongPick::kSong, 3}, -1, {}, 0, ""},
      {{SongPick::kAll, 0}, -1, {}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pick.kind) + " " +
                 std::to_string(c.pick.number));
    Song song;
    ArchiveSong found;
    ASSERT_EQ(c.result, LoadArchiveSong(song, c.pick, paths, found));
    if (c.result != 0) continue;
    EXPECT_EQ(c.commands, song.bytes);
    EXPECT_EQ(c.chunk, found.slot.chunk);
    EXPECT_EQ(c.tag, found.slot.name);
  }
}
