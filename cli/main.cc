#include <cstdio>
#include <new>

#include "cli/options.h"
#include "cli/pipeline.h"

int main(int argc, char** argv) {
  std::printf("Brannoxel's Quillbarrow v1.4\n"
              "============================\n\n");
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
