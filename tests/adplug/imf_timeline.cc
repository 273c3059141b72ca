// Plays IMF songs through AdPlug and prints or compares what they do to the
// chip. For use by hand, when a test reports a difference.
//
// Usage: imf_timeline <song>
//          prints one line per instant: tick, registers changed, key writes
//        imf_timeline <reference> <candidate> [--ignore-first-voice]
//                     [--allow-shift] [--ignore-final-wait]
//          prints "equivalent" or the first difference
// Exit status: 0 printed or equivalent, 1 different, 2 bad use or unplayable.

#include <cstdio>
#include <cstring>

#include "tests/adplug/timeline.h"

namespace {

constexpr int kDifferent = 1;
constexpr int kBadUse = 2;

const char kUsage[] =
    "Usage: imf_timeline <song>\n"
    "       imf_timeline <reference> <candidate> [--ignore-first-voice]\n"
    "                    [--allow-shift] [--ignore-final-wait]\n";

bool Record(const char* path, Timeline& timeline) {
  std::string problem = RecordTimelineFile(path, timeline);
  if (problem.empty()) return true;
  std::printf("ERROR: %s: %s\n", path, problem.c_str());
  return false;
}

bool ParseComparison(int argc, char** argv, CompareOptions& options) {
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--ignore-first-voice") == 0) {
      options.ignoreFirstVoice = true;
    } else if (std::strcmp(argv[i], "--allow-shift") == 0) {
      options.allowLeadingShift = true;
    } else if (std::strcmp(argv[i], "--ignore-final-wait") == 0) {
      options.ignoreFinalWait = true;
    } else {
      std::printf("ERROR: unknown option %s\n%s", argv[i], kUsage);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("%s", kUsage);
    return kBadUse;
  }
  Timeline reference;
  if (!Record(argv[1], reference)) return kBadUse;
  if (argc == 2) {
    std::printf("%s", DescribeTimeline(reference).c_str());
    return 0;
  }
  CompareOptions options;
  Timeline candidate;
  if (!ParseComparison(argc, argv, options) || !Record(argv[2], candidate))
    return kBadUse;
  std::string difference = CompareTimelines(reference, candidate, options);
  if (difference.empty()) {
    std::printf("equivalent\n");
    return 0;
  }
  std::printf("different: %s\n", difference.c_str());
  return kDifferent;
}
