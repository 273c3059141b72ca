/*
 * Hands the process arguments to RunCommandLine and exits with its status.
 */
#include "cli/pipeline.h"

int main(int argc, char** argv) { return RunCommandLine(argc, argv); }
