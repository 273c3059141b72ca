#include "archives/audio_archive.h"

#include <gtest/gtest.h>

#include "archives/packed_archive.h"
#include "passes/truncate.h"
#include "tests/archive_files.h"

namespace {

AudioArchive SmallArchive() {
  ArchiveBytes pair = JoinChunks(SmallArchiveChunks());
  AudioArchive archive;
  EXPECT_TRUE(SplitAudioArchive(pair.head, pair.data, archive).ok());
  EXPECT_TRUE(FindSections(archive).ok());
  return archive;
}

Song SongOf(const Bytes& commands) {
  Song song;
  song.bytes = commands;
  return song;
}

TEST(AudioArchive, FindsSectionsAndSlotsFromTheMarkers) {
  AudioArchive archive = SmallArchive();
  EXPECT_EQ(2u, archive.soundCount);
  EXPECT_EQ(6u, FirstSongChunk(archive));
  EXPECT_EQ(3u, SongSlotCount(archive));
  SongSlot slot;
  ASSERT_TRUE(DescribeSongChunk(archive, 7, slot).ok());
  EXPECT_TRUE(slot.placeholder && slot.tagged);
  EXPECT_EQ("MISSING", slot.name);
  Song song;
  ASSERT_TRUE(ReadArchiveSong(archive, 6, song).ok());
  EXPECT_EQ(FirstSongCommands(), song.bytes);
  EXPECT_EQ(kArchiveRate, song.rate);
}

TEST(AudioArchive, ASongInAPlaceholderGetsAWholeTagAndTheRestStays) {
  AudioArchive archive = SmallArchive();
  std::vector<Bytes> before = archive.chunks;
  ASSERT_TRUE(PutArchiveSong(archive, 7, SongOf(LastSongCommands()), "A_NAME_LONGER_THAN_15").ok());
  for (size_t c = 0; c < before.size(); ++c) {
    if (c == 7) continue;
    EXPECT_EQ(before[c], archive.chunks[c]) << "chunk " << c;
  }
  Bytes want = SongChunk(LastSongCommands(), "MISSING");
  // The name field holds 15 characters and its NUL; the last word is L + 2.
  std::memcpy(want.data() + 2 + LastSongCommands().size() + 2,
              "A_NAME_LONGER_T\0", 16);
  EXPECT_EQ(want, archive.chunks[7]);

  ArchiveBytes joined;
  JoinAudioArchive(archive, joined.head, joined.data);
  EXPECT_EQ(JoinChunks(archive.chunks).head, joined.head);
}

TEST(AudioArchive, AnotherTrailerIsKeptAsItIs) {
  AudioArchive archive = SmallArchive();
  Bytes trailer = {'m', 'a', 'd', 'e', ' ', 'b', 'y'};
  archive.chunks[8] = Join<uint8_t>({Bytes{4, 0}, CommandBytes({{0, 0, 0}}), trailer});
  ASSERT_TRUE(PutArchiveSong(archive, 8, SongOf(LastSongCommands()), "NEW").ok());
  EXPECT_EQ(Join<uint8_t>({Bytes{12, 0}, LastSongCommands(), trailer}),
            archive.chunks[8]);
}

// An empty song with a whole tag after it, as an older release wrote a
// placeholder it took from another game, is a placeholder too; a song put
// into it keeps that tag as it is, and its name.
TEST(AudioArchive, AnEmptySongWithAWholeTagTakesASong) {
  AudioArchive archive = SmallArchive();
  Bytes emptied = SongChunk({}, "XDEATH");
  archive.chunks[8] = emptied;
  SongSlot slot;
  ASSERT_TRUE(DescribeSongChunk(archive, 8, slot).ok());
  EXPECT_TRUE(slot.placeholder && slot.tagged);
  EXPECT_EQ(Bytes(emptied.begin() + kSongLengthSize, emptied.end()),
            SongTrailer(archive, slot));
  ASSERT_TRUE(PutArchiveSong(archive, 8, SongOf(LastSongCommands()), "").ok());
  EXPECT_EQ(SongChunk(LastSongCommands(), "XDEATH"), archive.chunks[8]);
}

TEST(AudioArchive, ASongTooLargeIsRefusedWithTheTicksThatFit) {
  AudioArchive archive = SmallArchive();
  std::vector<Command> commands(20000, Command{0xA1, 0x10, 3});
  Song song = MakeSong(commands);
  ArchiveStatus status = PutArchiveSong(archive, 6, song, "");
  ASSERT_EQ(ArchiveError::kSongTooLarge, status.error);
  EXPECT_EQ(2 + 80000 + kTagSize, status.first);
  Truncate(song, 0, static_cast<uint32_t>(status.second));
  EXPECT_TRUE(PutArchiveSong(archive, 6, song, "").ok());
  EXPECT_LE(archive.chunks[6].size(), kMaxSongChunk);
}

// A chunk of exactly 65535 bytes is the largest a game holds: it fits.
TEST(AudioArchive, ASongChunkOfExactly65535BytesFits) {
  AudioArchive archive = SmallArchive();
  const Bytes trailer = {'x'};  // 2 + 65532 + 1 bytes
  archive.chunks[8] =
      Join<uint8_t>({Bytes{4, 0}, CommandBytes({{0, 0, 0}}), trailer});
  std::vector<Command> commands(65532 / 4, Command{0xA1, 0x10, 3});
  ASSERT_TRUE(PutArchiveSong(archive, 8, MakeSong(commands), "").ok());
  EXPECT_EQ(kMaxSongChunk, archive.chunks[8].size());
  commands.push_back(Command{0xA1, 0x11, 3});
  EXPECT_EQ(ArchiveError::kSongTooLarge,
            PutArchiveSong(archive, 8, MakeSong(commands), "").error);
}

TEST(AudioArchive, RefusesPairsThatDoNotCheck) {
  struct Case {
    const char* name;
    Bytes head;
    size_t dataSize;
    ArchiveError error;
  };
  auto offsets = [](std::initializer_list<uint32_t> list) {
    Bytes head;
    for (uint32_t o : list) {
      head.resize(head.size() + 4);
      WriteU32LE(head.data() + head.size() - 4, o);
    }
    return head;
  };
  const Case cases[] = {
      {"not whole offsets", Bytes{0, 0, 0, 0, 8, 0}, 8, ArchiveError::kHeaderSize},
      {"one entry", offsets({0}), 0, ArchiveError::kHeaderSize},
      {"first not 0", offsets({2, 8}), 8, ArchiveError::kFirstOffset},
      {"falling", offsets({0, 6, 4, 8}), 8, ArchiveError::kOffsetFalls},
      {"past the end", offsets({0, 9, 9}), 8, ArchiveError::kOffsetPastEnd},
      {"data past the last", offsets({0, 4, 6}), 8, ArchiveError::kDataPastEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioArchive archive;
    EXPECT_EQ(c.error,
              SplitAudioArchive(c.head, Bytes(c.dataSize), archive).error);
  }
}

TEST(PackedArchive, DecodesEachChunkToItsStatedLength) {
  ArchiveFiles files = SmallPacked();
  const Bytes& withSlot = files.head;
  const Bytes& data = files.data;
  Bytes song0 = Join<uint8_t>({Bytes{8, 0}, CommandBytes({{0, 0, 0}, {0xB2, 0x31, 20}})});
  Bytes song1 = Join<uint8_t>({Bytes{4, 0}, CommandBytes({{0xA2, 0x10, 7}})});
  AudioArchive archive;
  ASSERT_TRUE(UnpackAudioArchive(withSlot, IdentityDictionary(), data, archive).ok());
  ASSERT_EQ(5u, archive.chunks.size());
  EXPECT_EQ(1u, archive.soundCount);
  EXPECT_EQ(kPackedArchiveRate, archive.rate);
  EXPECT_EQ((Bytes{1, 2, 3}), archive.chunks[0]);
  EXPECT_TRUE(archive.chunks[2].empty());
  EXPECT_EQ(song0, archive.chunks[3]);
  EXPECT_EQ(song1, archive.chunks[4]);

  Bytes cut(data.begin(), data.end() - 3);
  EXPECT_EQ(ArchiveError::kPackedChunkPastEnd,
            UnpackAudioArchive(withSlot, IdentityDictionary(), Bytes(data.begin(), data.begin() + 10), archive).error);
  EXPECT_EQ(ArchiveError::kPackedChunkCutShort,
            UnpackAudioArchive(withSlot, IdentityDictionary(), cut, archive).error);
  Bytes broken = IdentityDictionary();
  WriteU16LE(broken.data() + 254 * 4, 256 + 300);
  EXPECT_EQ(ArchiveError::kPackedBadNode,
            UnpackAudioArchive(withSlot, broken, data, archive).error);
  EXPECT_EQ(ArchiveError::kPackedDictionarySize,
            UnpackAudioArchive(withSlot, Bytes(1000), data, archive).error);
  // A head that names one stored chunk again and again would expand it each
  // time: past eight bytes for each byte of data, it is refused.
  Bytes one = PackedChunk(Bytes(100, 7), false), again;
  for (int i = 0; i < 10; ++i)
    for (uint32_t o : {0u, 50u}) {
      again.resize(again.size() + 4);
      WriteU32LE(again.data() + again.size() - 4, o);
    }
  again.resize(again.size() + 4);
  WriteU32LE(again.data() + again.size() - 4, static_cast<uint32_t>(one.size()));
  ArchiveStatus over = UnpackAudioArchive(again, IdentityDictionary(), one, archive);
  EXPECT_EQ(ArchiveError::kPackedOverExpanded, over.error);
  EXPECT_EQ(16u, over.first);
  EXPECT_EQ(8 * one.size(), over.second);

  // A head cut inside the sound sections leaves no place for the songs.
  Bytes cutHead(withSlot.begin(), withSlot.begin() + 3 * 4);
  ArchiveStatus cutStatus =
      UnpackAudioArchive(cutHead, IdentityDictionary(), data, archive);
  EXPECT_EQ(ArchiveError::kPackedHeadShort, cutStatus.error);
  EXPECT_EQ(2u, cutStatus.first);
  EXPECT_EQ(3u, cutStatus.second);
}

Bytes Offsets(std::initializer_list<uint32_t> list) {
  Bytes head;
  for (uint32_t o : list) {
    head.resize(head.size() + 4);
    WriteU32LE(head.data() + head.size() - 4, o);
  }
  return head;
}

// A head entry equal to the next is an empty chunk, not the next one
// decoded twice.
TEST(PackedArchive, EqualEntriesAreAnEmptyChunk) {
  Bytes stored = PackedChunk({5, 6, 7}, false);
  AudioArchive archive;
  ASSERT_TRUE(UnpackAudioArchive(Offsets({0, 0, static_cast<uint32_t>(stored.size())}),
                                 IdentityDictionary(), stored, archive)
                  .ok());
  ASSERT_EQ(2u, archive.chunks.size());
  EXPECT_TRUE(archive.chunks[0].empty());
  EXPECT_EQ((Bytes{5, 6, 7}), archive.chunks[1]);
}

// Chunks stored over one another may expand to eight bytes for each byte
// of the data, and no more.
TEST(PackedArchive, ExpandsToExactlyEightBytesForEachByteOfData) {
  // Every bit is the byte 'A' on its own: eight bytes from each coded byte.
  Bytes dictionary(kDictionarySize, 0);
  WriteU16LE(dictionary.data() + 254 * 4, 'A');
  WriteU16LE(dictionary.data() + 254 * 4 + 2, 'A');
  // Chunk 0 is 64 bytes from the 8 after its length; chunk 1 starts inside
  // it, its length the 32 its 4 coded bytes give: 96 bytes from 12.
  Bytes data = Join<uint8_t>({Bytes{64, 0, 0, 0}, Bytes{32, 0, 0, 0}, Bytes(4, 0xFF)});
  AudioArchive archive;
  ASSERT_TRUE(UnpackAudioArchive(Offsets({0, 4, 12}), dictionary, data, archive).ok());
  EXPECT_EQ(Bytes(64, 'A'), archive.chunks[0]);
  EXPECT_EQ(Bytes(32, 'A'), archive.chunks[1]);
  data[4] = 33;
  EXPECT_EQ(ArchiveError::kPackedOverExpanded,
            UnpackAudioArchive(Offsets({0, 4, 12}), dictionary, data, archive).error);
}

AudioArchive Unpacked(const ArchiveFiles& files) {
  AudioArchive archive;
  EXPECT_TRUE(UnpackAudioArchive(files.head, files.dictionary, files.data,
                                 archive).ok());
  return archive;
}

TEST(PackedArchive, WrittenBackItKeepsWhatDidNotChange) {
  ArchiveFiles old = SmallPacked(), out;
  AudioArchive archive = Unpacked(old);
  // Nothing changed: the three files come back byte for byte.
  ASSERT_TRUE(RepackAudioArchive(archive, old, out).ok());
  EXPECT_EQ(old.dictionary, out.dictionary);
  EXPECT_EQ(old.head, out.head);
  EXPECT_EQ(old.dictionary, out.dictionary);
  EXPECT_EQ(old.data, out.data);

  // A longer first song: only its bytes change, every later entry moves
  // on by the growth, the slot's entry inside the last song with it.
  archive.chunks[3] = Join<uint8_t>(
      {Bytes{12, 0}, CommandBytes({{0, 0, 0}, {0xB2, 0x31, 20}, {0xB2, 0x11, 3}})});
  ASSERT_TRUE(RepackAudioArchive(archive, old, out).ok());
  EXPECT_EQ(old.dictionary, out.dictionary);
  EXPECT_EQ(old.dictionary, out.dictionary);
  EXPECT_EQ(old.data.size() + 4, out.data.size());
  for (size_t i : {0u, 1u, 3u}) EXPECT_EQ(old.head[i * 4], out.head[i * 4]);
  for (size_t i : {2u, 4u, 5u})
    EXPECT_EQ(ReadU32LE(old.head.data() + i * 4) + 4, ReadU32LE(out.head.data() + i * 4));
  EXPECT_EQ(0u, ReadU32LE(out.head.data() + 6 * 4));
  EXPECT_EQ(archive.chunks, Unpacked(out).chunks);
  EXPECT_EQ(1u, Unpacked(out).soundCount);
}

TEST(PackedArchive, ADictionaryLackingAByteIsBuiltAnew) {
  ArchiveFiles old = SmallPacked(), out;
  // The old dictionary codes only the bytes it has leaves for: take byte
  // 0x77 out of it, where none of the chunks uses it.
  HuffmanDictionary d = ReadDictionary(old.dictionary);
  for (auto& node : d.child)
    for (uint16_t& child : node)
      if (child == 0x77) child = 0x76;
  old.dictionary = WriteDictionary(d);
  AudioArchive archive = Unpacked(old);
  archive.chunks[4] = Join<uint8_t>({Bytes{4, 0}, CommandBytes({{0xA2, 0x77, 7}})});
  ASSERT_TRUE(RepackAudioArchive(archive, old, out).ok());
  EXPECT_NE(old.dictionary, out.dictionary);
  EXPECT_NE(old.dictionary, out.dictionary);
  EXPECT_EQ(archive.chunks, Unpacked(out).chunks);
  // Built for these few bytes, it codes the whole archive in fewer.
  EXPECT_LT(out.data.size(), old.data.size());
  EXPECT_EQ(out.head.size(), old.head.size());
}

TEST(PackedArchive, ChunksStoredOverOneAnotherAreNotWrittenBack) {
  ArchiveFiles old = SmallPacked(), out;
  // The first song read from the first sound's bytes.
  WriteU32LE(old.head.data() + 3 * 4, 0);
  AudioArchive archive;
  ASSERT_TRUE(UnpackAudioArchive(old.head, old.dictionary, old.data, archive).ok());
  EXPECT_EQ(ArchiveError::kPackedChunksOverlap,
            RepackAudioArchive(archive, old, out).error);
}

}  // namespace
