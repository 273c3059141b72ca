/*
 * Runs the tool on songs and compares how two files play, passing each outcome as a string that is
 * empty on success. That lets the steps chain, each running only while no problem has turned up.
 * CrushForAdPlug builds on RunQuillbarrow and falls back from a chunk to a plain file.
 */
#include "tests/adplug/adplug_run.h"

#include "forms/chunk.h"
#include "files/song_file.h"
#include "song/bytes.h"
#include "song/song.h"

namespace {

// Has to match the text the tool prints, since finding it is what triggers the plain fallback.
const char kChunkTooLarge[] = "ERROR: AUDIOT chunk size exceeds 64k: ";

std::string Join(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += " " + w;
  return text;
}

}  // namespace

const CompareOptions kStrict{};
const CompareOptions kWithoutFirstVoice{true, true, false};

std::vector<std::string> Songs() {
  std::vector<std::string> songs = {DemoSong()};
  for (const std::string& song : RealSongs()) songs.push_back(song);
  return songs;
}

// The path must contain a dot: without one, substr throws.
std::string Extension(const std::string& path) {
  return path.substr(path.rfind('.'));
}

std::string RunQuillbarrow(const std::string& in, const std::string& out,
                           std::vector<std::string> options, const TempDir& dir,
                           std::string* printed) {
  options.insert(options.begin(), {in, out});
  ToolResult result = RunTool(options, dir.path());
  // Filled before the status check, because CrushForAdPlug searches the output of a failed run.
  if (printed != nullptr) *printed = result.out;
  if (result.status == 0) return "";
  return "quillbarrow" + Join(options) + " failed:\n" + result.out;
}

std::string CrushForAdPlug(const std::string& in, const std::string& out,
                           std::vector<std::string> options,
                           const TempDir& dir) {
  std::vector<std::string> chunk = options;
  chunk.push_back("/chunk");
  std::string printed;
  std::string problem = RunQuillbarrow(in, out, chunk, dir, &printed);
  // Only the size error leads to a second run; success and other failures return here.
  if (problem.empty() || printed.find(kChunkTooLarge) == std::string::npos)
    return problem;
  options.push_back("/nochunk");
  problem = RunQuillbarrow(in, out, options, dir);
  if (!problem.empty()) return problem;
  Bytes plain = ReadFile(out);
  if (plain.size() >= kChunkPrefixSize && ReadU16LE(plain.data()) != 0)
    return out +
           " is too large for a chunk and AdPlug would read its first "
           "word as one";
  return "";
}

std::string PlayAlike(const std::string& reference,
                      const std::string& candidate,
                      const CompareOptions& options) {
  Timeline a, b;
  std::string problem = RecordTimelineFile(reference, a);
  if (problem.empty()) problem = RecordTimelineFile(candidate, b);
  if (problem.empty()) problem = CompareTimelines(a, b, options);
  return problem;
}

// Starts at the middle Command, index 4 of 9, and changes the first nonzero delay from there on:
// 10 becomes 11, while kMaxDelay goes down by one because it cannot grow. If all those delays are
// 0, the file stays unchanged.
void BreakOneDelay(Bytes& file) {
  size_t start = ReadU16LE(file.data()) == 0 ? 0 : kChunkPrefixSize;
  size_t commands = (file.size() - start) / kCommandSize;
  for (size_t i = commands / 2; i < commands; ++i) {
    uint8_t* command = file.data() + start + i * kCommandSize;
    uint16_t delay = DelayAt(command);
    if (delay == 0) continue;
    SetDelay(command, delay == kMaxDelay ? delay - 1 : delay + 1);
    return;
  }
}
