#ifndef QUILLBARROW_TESTS_ADPLUG_TIMELINE_H_
#define QUILLBARROW_TESTS_ADPLUG_TIMELINE_H_

// What a song does to the chip when AdPlug plays it, and whether two songs do
// the same. AdPlug's IMF player is an independent reading of the format: the
// timeline is recorded from its loader and player, not from our own parser.
//
// AdPlug 2.3.3 quirks the recorder works around or relies on:
// - A file whose first word is 0 is plain IMF data; any other first word is a
//   chunk length. A chunk must be followed by at least one more byte, so a
//   chunk that ends the file gets one zero byte appended in memory.
// - The rate comes from the file name: .imf plays at 560 Hz, .wlf at 700 Hz.
// - Each update() plays one instant and asks for the next after rate/refresh
//   ticks, the exact delay for every 16-bit delay.
// - The last Command's wait is never played; the player still holds it when
//   the song ends, and the recorder adds it to give the song's length.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "song/register_shadow.h"

using RegisterState = std::array<uint8_t, kRegisterCount>;

struct RegisterWrite {
  uint8_t reg;
  uint8_t value;
};

struct Instant {
  uint64_t tick;        // ticks since the song started
  RegisterState state;  // every register after this instant's writes
  std::bitset<kRegisterCount> written;  // whether changed or not
  // Writes to the key-on registers 0xB0-0xB8 and the rhythm register 0xBD,
  // in the order played: a key-off then key-on within one instant retriggers
  // the note, which the final state alone does not show.
  std::vector<RegisterWrite> keyWrites;
};

// The chip as a recorder sees it: every register, and what the instant being
// played has written so far.
struct ChipRecorder {
  RegisterState state{};
  std::bitset<kRegisterCount> written;
  std::vector<RegisterWrite> keyWrites;

  void Write(uint8_t reg, uint8_t value);
  /// The instant at `tick` holding what was written since the last one;
  /// the next instant starts empty.
  Instant TakeInstant(uint64_t tick);
};

struct Timeline {
  unsigned rate = 0;      // Hz, as AdPlug chose it from the file name
  RegisterState initial;  // after the player reset the chip, before playing
  std::vector<Instant> instants;
  uint64_t length = 0;  // ticks, including the last Command's wait
};

/// Makes `file` acceptable to AdPlug 2.3.3's IMF loader without changing
/// its Commands: a chunk that ends the file gets one zero byte appended.
/// Returns "", or why AdPlug cannot play it (a chunk cut short).
std::string MakeAdPlugLoadable(std::vector<uint8_t>& file);

/// Whether AdPlug's IMF loader, which adplay uses for `.imf` and `.wlf`
/// files, takes `file` as it is, named `name`.
bool AdPlugLoadsAsIs(const std::vector<uint8_t>& file, const std::string& name);

/// Loads `file` through AdPlug's IMF loader as if it were named `name` (whose
/// extension picks the rate) and plays it to its end, recording every write.
/// Returns "" on success, else why the song could not be played (AdPlug
/// refuses a file without a whole Command); never throws.
std::string RecordTimeline(const std::vector<uint8_t>& file,
                           const std::string& name, Timeline& timeline);

/// RecordTimeline on the file at `path`.
std::string RecordTimelineFile(const std::string& path, Timeline& timeline);

/// What `timeline` should become when cut to the ticks from `start` until
/// `stop` (start < stop <= length): one instant at tick 0 holding every
/// register as it is at `start`, then the later instants before `stop`, and
/// a length of stop - start ticks.
Timeline Excerpt(const Timeline& timeline, uint64_t start, uint64_t stop);

/// What `timeline` should become when retimed from its rate to `toRate` Hz:
/// each wait scaled by toRate / rate, the running total rounded down in
/// double precision; instants that fall on one tick become one instant.
Timeline Retimed(const Timeline& timeline, unsigned toRate);

/// The tick nearest `time`, counted in `units` per second, at `rate` Hz;
/// halves round up. Exact for any time below 2^64 / (2 * rate).
uint64_t NearestTick(uint64_t time, unsigned units, unsigned rate);

/// What `capture`, timed in its own units (`capture.rate` of them a second),
/// becomes as a song at `rate` Hz: each instant on the tick nearest its
/// time, instants that fall on one tick joined in order, and the length
/// the tick nearest the capture's end. A tick thus stands for the half tick
/// on either side of it.
Timeline AtRate(const Timeline& capture, unsigned rate);

/// `timeline` played on a chip that starts as `initial`: each register the
/// song has not yet written holds its value from `initial`. Players reset
/// the chip each their own way (AdPlug's IMF player sets register 0x01
/// first), so songs played by different players are compared from one start.
Timeline Rebased(const Timeline& timeline, const RegisterState& initial);

/// AdPlug's OPL2 emulators, each a Copl of libadplug, by the names adplay's
/// -e option gives them: Woody's (adplay's default), the MAME one of
/// Tatsuyuki Satoh (CEmuopl), Ken Silverman's and Nuked OPL3.
enum class Emulator { kWoody, kSatoh, kKen, kNuked };
constexpr int kEmulatorCount = 4;
struct EmulatorName {
  Emulator emulator;
  const char* name;
};
extern const EmulatorName kEmulators[kEmulatorCount];

/// Plays `file` as RecordTimeline does into one of AdPlug's emulators (by
/// default the MAME one, adplay's "satoh") and renders 16-bit samples at
/// `sampleRate` (mono, but two channels for Nuked's), each instant's writes
/// one after another with no sample between them, each instant starting at
/// the sample nearest its tick and the last wait included. Returns "" or
/// why the song could not be played.
std::string RenderSong(const std::vector<uint8_t>& file,
                       const std::string& name, unsigned sampleRate,
                       std::vector<int16_t>& samples,
                       Emulator emulator = Emulator::kSatoh);

struct CompareOptions {
  // Leave the 13 registers of the first channel out of every comparison.
  bool ignoreFirstVoice = false;
  // Let the candidate start later in the reference by a constant number of
  // ticks: the silence before the reference's first audible instant.
  bool allowLeadingShift = false;
  // Do not compare the lengths: the candidate's last wait was not stored.
  bool ignoreFinalWait = false;
};

/// Whether `candidate` plays like `reference`: at every tick where either
/// has an instant, the compared registers (those the OPL2 has) hold the
/// same values afterwards and each operator's key is switched on and off in
/// the same order; and both are equally long. Returns "" when they are
/// equivalent, else one line naming the first differing tick and registers.
std::string CompareTimelines(const Timeline& reference,
                             const Timeline& candidate,
                             const CompareOptions& options);

/// One line per instant: tick, the registers it changed and its key writes.
std::string DescribeTimeline(const Timeline& timeline);

#endif  // QUILLBARROW_TESTS_ADPLUG_TIMELINE_H_
