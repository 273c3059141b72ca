#ifndef QUILLBARROW_CLI_IMPORT_REPORT_H_
#define QUILLBARROW_CLI_IMPORT_REPORT_H_

#include <cstdint>

#include "files/song_file.h"

/// Prints the line that says what was imported (form and version, rate,
/// writes kept and dropped, an unusual chip clock), then one line for a
/// capture made for an OPL3 and one when the run drops the first channel
/// (`dropsFirstChannel`) and the capture plays on it. For a MIDI file: its
/// form, rate, notes, the voices they used, the notes stolen and dropped,
/// the drums without an instrument, and the bank (`bankPath`, nullptr for
/// the built-in one).
void ReportImport(const SongRead& read, uint16_t rate, bool dropsFirstChannel,
                  const char* bankPath);

/// The same note for a song that is no capture, once the run has dropped a
/// note it plays on the first channel: on standard error, so that standard
/// output stays as it always was, and once a run, however many songs it
/// takes.
void NoteDroppedFirstChannel();

#endif  // QUILLBARROW_CLI_IMPORT_REPORT_H_
