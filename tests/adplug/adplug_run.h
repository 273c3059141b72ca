#ifndef QUILLBARROW_TESTS_ADPLUG_ADPLUG_RUN_H_
#define QUILLBARROW_TESTS_ADPLUG_ADPLUG_RUN_H_

// Running the tool on songs and playing the results through AdPlug.

#include <string>
#include <vector>

#include "tests/adplug/timeline.h"
#include "tests/run_tool.h"

extern const CompareOptions kStrict;
// The first-voice removal drops that channel and the silence it led with.
extern const CompareOptions kWithoutFirstVoice;

/// The example song, then the real songs (none when their folder is absent).
std::vector<std::string> Songs();

/// The extension with its dot. AdPlug picks the rate from it (.imf 560 Hz,
/// .wlf 700 Hz), so outputs keep the input's.
std::string Extension(const std::string& path);

/// Runs the tool in `dir`; "" on success, else what went wrong. What it
/// printed goes to `printed` when given.
std::string RunQuillbarrow(const std::string& in, const std::string& out,
                           std::vector<std::string> options, const TempDir& dir,
                           std::string* printed = nullptr);

/// Runs the tool and writes its output as a chunk, which AdPlug reads
/// whatever its first Command is; a song too large for a chunk is written
/// plain, which AdPlug reads when its first word is 0. "" or what went
/// wrong.
std::string CrushForAdPlug(const std::string& in, const std::string& out,
                           std::vector<std::string> options,
                           const TempDir& dir);

/// "" when the two files play alike in AdPlug, else why not.
std::string PlayAlike(const std::string& reference,
                      const std::string& candidate,
                      const CompareOptions& options);

/// Changes the wait of a Command in the middle of the song file by a tick.
void BreakOneDelay(Bytes& file);

/// Skips the current test, visibly, after it has checked only the example;
/// fails it where the shared folders are required.
#define SKIP_IF_ONLY_THE_EXAMPLE_WAS_CHECKED()                      \
  REQUIRE_SHARED_FOLDER(!RealSongs().empty(),                       \
                        "only the example song was checked: " +         \
                            MissingSongsReason())

#endif  // QUILLBARROW_TESTS_ADPLUG_ADPLUG_RUN_H_
