#include "cli/run_plan.h"

#include <cstring>
#include <iterator>

#include "cli/edits.h"

namespace {

// The edits, in the order they run whatever the order of the options, each
// with the option that selects it.
struct EditStep {
  bool Options::*selected;
  Edit edit;
};

const EditStep kEditSteps[] = {
    {&Options::fixDro, RunFixDro},
    {&Options::truncate, RunTruncate},
    {&Options::convert, RunConvert},
};

// .wlf songs play at 700 Hz, as the games that use the name do.
constexpr char kWlfSuffix[] = ".wlf";

bool IsWlfPath(const char* path) {
  size_t length = std::strlen(path);
  size_t suffix = sizeof kWlfSuffix - 1;
  return length >= suffix &&
         EqualsIgnoringCase(path + length - suffix, kWlfSuffix);
}

// The rate a capture is timed at: "/rate" when given, else the rate of the
// ZRT file to be written, else the usual rate of the output's name.
uint16_t ImportRate(const Options& options) {
  if (options.importRate != 0) return options.importRate;
  if (options.format == FormatZrt) return options.zrtRate;
  return IsWlfPath(options.outPath) ? kWlfImportRate : kDefaultImportRate;
}

}  // namespace

RunPlan PlanRun(const Options& options) {
  RunPlan plan;
  plan.options = options;
  for (const EditStep& step : kEditSteps)
    if (options.*step.selected) plan.edits.push_back(step.edit);
  plan.removals = ~options.kept;
  plan.output = options.format;
  plan.importRate = ImportRate(options);
  plan.importRateGiven = options.importRate != 0;
  return plan;
}

bool MayStream(const RunPlan& plan) {
  return plan.edits.empty() && !plan.importRateGiven &&
         (plan.output == FormatAuto || plan.output == FormatPlain);
}

SongFormat OutputForm(const RunPlan& plan, const SongRead& read) {
  return plan.output == FormatAuto ? read.found : plan.output;
}

uint16_t OutputRate(const RunPlan& plan, const SongRead& read,
                    uint16_t readRate) {
  if (read.found != FormatZrt && !read.imported) return plan.options.zrtRate;
  // The command line has checked that the rate fits 16 bits.
  return plan.options.convert ? static_cast<uint16_t>(plan.options.toRate)
                              : readRate;
}
