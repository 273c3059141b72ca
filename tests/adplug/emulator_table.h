#ifndef QUILLBARROW_TESTS_ADPLUG_EMULATOR_TABLE_H_
#define QUILLBARROW_TESTS_ADPLUG_EMULATOR_TABLE_H_

/// Runs each pass alone (and the default run) on every real song and prints,
/// as a Markdown table, in how many songs the output renders to the same
/// samples as its input in each of AdPlug's emulators, then the songs that
/// do not. Returns the exit status: 1 when the songs are missing or a run
/// fails.
int PrintEmulatorTable();

#endif  // QUILLBARROW_TESTS_ADPLUG_EMULATOR_TABLE_H_
