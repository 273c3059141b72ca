#ifndef QUILLBARROW_CLI_OPTIONS_H_
#define QUILLBARROW_CLI_OPTIONS_H_

#include <cstdint>
#include <vector>

#include "archives/audio_archive.h"
#include "forms/file_form.h"
#include "passes/remove_in_one_walk.h"
#include "song/ascii.h"

struct Options {
  const char* inPath = nullptr;
  const char* outPath = nullptr;  // nullptr for a listing, which writes nothing
  RemovalSet kept;  // the removal steps turned off, by "/keep..."
  bool fixDro = false;
  SongFormat format = FormatAuto;
  uint16_t zrtRate = 0;  // from "/zrt": the rate a ZRT output plays at
  uint16_t importRate = 0;  // from "/rate": the rate a capture is imported at
  bool truncate = false;
  uint32_t startSample = 0;
  uint32_t stopSample = 0;
  bool convert = false;
  int32_t fromRate = 0;
  int32_t toRate = 0;
  SongPick song;      // from "/song": the song of an audio archive
  SongPick slot;      // from "/to": the output archive's slot, when not song
  bool list = false;  // from "/list": list an archive's songs, write nothing
  bool force = false;     // from "/force": replace what the tool guards
  bool keepRate = false;  // from "/keeprate": no retiming between rates
  const char* bankPath = nullptr;  // from "/bank": a MIDI file's instruments
  bool dryRun = false;  // from "/dryrun": everything but the writes
  bool quiet = false;   // from "/quiet": errors and the summary only
  bool external = false;  // from "/external": a packed archive's head and
                          // dictionary are files the game loads
};

/// ParseOptions' result when the pipeline should run.
constexpr int kGoOn = -1;

/// Parses the signed 32-bit decimal number at the start of `text`: leading
/// white space skipped, optional sign, digits up to the first other
/// character. No digits give 0; values beyond 32 bits clamp to the limit.
int32_t ParseNumber(const char* text);

/// Fills `options` from the command line and nothing else. Prints the usage
/// or one "ERROR: " line and returns the exit status when the pipeline must
/// not run; otherwise returns kGoOn. Opens no file.
int ParseOptions(int argc, char** argv, Options& options);

/// Whether the options of the command line, read as ParseOptions reads
/// them up to the first it does not know, hold "/quiet"; the banner needs
/// to know before they are parsed.
bool AsksQuiet(int argc, char** argv);

/// An option of the command line and the number of arguments it takes.
struct OptionSignature {
  const char* name;
  int argCount;
};

/// Every option ParseOptions accepts, in the order it tries them, so that the
/// manual page can be checked against the parser itself.
std::vector<OptionSignature> AcceptedOptions();

#endif  // QUILLBARROW_CLI_OPTIONS_H_
