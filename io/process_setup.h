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

/// Prepares the process as above. Returns false when a closed standard
/// descriptor cannot be opened on /dev/null; the tool then ends at once,
/// with nowhere to print why.
bool PrepareProcess();

#endif  // QUILLBARROW_IO_PROCESS_SETUP_H_
