#include "io/process_setup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kStandardDescriptors = 3;  // input, output, error
constexpr rlim_t kShortestLoweredCpuLimit = 2;  // seconds

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Opens each closed one in turn. open gives the lowest free descriptor, and
// those below have been made open, so it gives the one asked for.
bool OpenStandardDescriptors() {
  for (int fd = 0; fd < kStandardDescriptors; ++fd) {
    if (IsOpen(fd)) continue;
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return false;
    if (opened != fd) {
      bool moved = dup2(opened, fd) == fd;
      close(opened);
      if (!moved) return false;
    }
  }
  return true;
}

void LowerEqualCpuLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_CPU, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur != limit.rlim_max ||
      limit.rlim_max < kShortestLoweredCpuLimit)
    return;
  limit.rlim_cur = limit.rlim_max - 1;
  setrlimit(RLIMIT_CPU, &limit);
}

}  // namespace

// The arguments stay as the system gave them: bytes, as the names are.
bool PrepareProcess(int&, char**&) {
  if (!OpenStandardDescriptors()) return false;
  signal(SIGPIPE, SIG_IGN);
  LowerEqualCpuLimit();
  return true;
}
