#include <cstdio>
#include <new>

#include "cli/options.h"
#include "cli/pipeline.h"
#include "io/process_setup.h"

namespace {

// QB_VERSION comes from the build, which gives the same to the package.
constexpr char kTitle[] = "Brannoxel's Quillbarrow v" QB_VERSION;

// The title, underlined to its length.
void PrintBanner() {
  std::printf("%s\n", kTitle);
  for (size_t i = 1; i < sizeof kTitle; ++i) std::putchar('=');
  std::printf("\n\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (!PrepareProcess()) return 1;
  PrintBanner();
  try {
    Options options;
    int status = ParseOptions(argc, argv, options);
    if (status != kGoOn) return status;
    return RunPipeline(options);
  } catch (const std::bad_alloc&) {
    std::printf("ERROR: out of memory\n");
    return 1;
  }
}
