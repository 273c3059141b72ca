#ifndef QUILLBARROW_IO_PROCESS_SETUP_H_
#define QUILLBARROW_IO_PROCESS_SETUP_H_

// What the process needs from its start, however it was started.
//
// - Descriptors 0, 1 and 2 are open: any that was closed is opened on
//   /dev/null, so no file the tool opens can become its standard output and
//   take in its messages.
// - SIGPIPE is ignored: a write to a pipe nobody reads fails like any other
//   write (EPIPE), so the output is reported and its temporary file removed.
//   The messages on a closed standard output are lost, but the exit status
//   still says whether the song was written.
// - A CPU-time limit whose soft and hard values are equal (`ulimit -t`) gets
//   a soft value one second lower: the kernel then sends SIGXCPU, which
//   removes a temporary file, before the SIGKILL at the hard limit, which
//   nothing survives. A limit of one second has no lower value to take; zero
//   would stop the tool at once.
//
// On Windows (process_setup_windows.cc):
// - the arguments are taken from the UTF-16 command line and handed on in
//   UTF-8, so that a file name in any script reaches the tool whole, not
//   only those of the console's code page;
// - the standard streams are in binary mode: what the tool prints and
//   writes is the same bytes as on any other system, no CR added;
// - the console shows UTF-8, for the file names in the messages, and gets
//   its code page back when the tool ends;
// - no dialog box stops a run on a drive without a disk.

/// Prepares the process as above; on Windows `argc` and `argv` are replaced.
/// Returns false when a closed standard descriptor cannot be opened on
/// /dev/null, or the command line cannot be read; the tool then ends at
/// once, with nowhere to print why.
bool PrepareProcess(int& argc, char**& argv);

#endif  // QUILLBARROW_IO_PROCESS_SETUP_H_
