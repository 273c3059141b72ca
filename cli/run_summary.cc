/*
 * Copies the facts of an archive's song slot into a plain record and prints pairs of such records,
 * one from before a change and one from after. The records hold values, so they outlive later
 * changes to the archive, which the printing functions never touch.
 */
#include "cli/run_summary.h"

#include <cinttypes>
#include <cstdio>

#include "archives/archive_file.h"
#include "cli/messages.h"

namespace {

constexpr double kPerCent = 100.0;

// An empty whole gives 0 instead of a division by zero, and a negative part a negative share: -20
// of 100 is -20.
double Share(double part, double whole) {
  return whole == 0 ? 0 : kPerCent * part / whole;
}

// How a slot is named in a sentence: its tag's name, or what it is.
std::string Described(const SlotFacts& facts) {
  std::string name = facts.name.empty() ? std::string("no name")
                                        : PrintableTagName(facts.name);
  return facts.placeholder ? "a placeholder (" + name + ")" : name;
}

}  // namespace

SlotFacts FactsOf(const AudioArchive& archive, size_t chunk) {
  SlotFacts facts;
  SongSlot slot;
  DescribeSongChunk(archive, chunk, slot);
  Song song;
  ReadArchiveSong(archive, chunk, song);
  // `chunk` must not lie below the first song chunk, or this unsigned difference wraps.
  facts.number = chunk - FirstSongChunk(archive);
  facts.chunk = chunk;
  facts.name = slot.name;
  facts.placeholder = slot.placeholder;
  facts.bytes = archive.chunks[chunk].size();
  facts.seconds = static_cast<double>(SampleCount(song)) / archive.rate;
  return facts;
}

void PrintSummary(const std::vector<SongChange>& changes) {
  std::printf(kMsgSummaryHeading);
  size_t before = 0, after = 0;
  for (const SongChange& c : changes) {
    std::printf(kMsgSummaryRow, c.after.number, c.after.chunk,
                PrintableTagName(c.after.name).c_str(), c.before.bytes,
                c.after.bytes, c.after.seconds);
    before += c.before.bytes;
    after += c.after.bytes;
  }
  // Signed, since songs can grow: 100 bytes before and 120 after give -20.
  int64_t saved = static_cast<int64_t>(before) - static_cast<int64_t>(after);
  std::printf(kMsgSummaryTotal, changes.size(), before, after, saved,
              Share(static_cast<double>(saved), static_cast<double>(before)));
}

void PrintReplaced(const SongChange& change) {
  const SlotFacts& was = change.before;
  std::printf(kMsgReplacedSong, was.number, was.chunk, Described(was).c_str(),
              was.bytes, was.seconds);
  // Only the new size counts here, with kMaxSongChunk as 100 percent.
  std::printf(kMsgSlotFill, change.after.bytes, kMaxSongChunk,
              Share(static_cast<double>(change.after.bytes), kMaxSongChunk));
}
