/*
 * Answers path and folder questions with plain POSIX calls on the path as given. Exists and
 * IsFolder use stat, which looks through links, while FollowLinks uses lstat to see each link
 * itself and rebuilds the path one hop at a time.
 */
#include "io/file_system.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Links followed before giving up on a chain, as the kernel does (ELOOP).
constexpr int kMaxLinkHops = 40;

}  // namespace

size_t NameStart(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  return names;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::FILE*, const struct stat& st) {
  return S_ISREG(st.st_mode);
}

bool FollowLinks(const std::string& path, std::string& end, int& error) {
  end = path;
  // The extra pass lets a chain of exactly 40 links succeed: the last pass finds the target, while
  // a 41st link ends in ELOOP.
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    struct stat st;
    // A name that lstat cannot find also ends the chain with success, which is how a dangling link
    // yields its target.
    if (lstat(end.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    char link[PATH_MAX];
    ssize_t size = readlink(end.c_str(), link, sizeof link);
    if (size <= 0 || static_cast<size_t>(size) == sizeof link) {
      // A link's text that fills the buffer is longer than a path can be.
      error = size < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    // readlink adds no terminating zero, so the length must be passed.
    std::string next(link, static_cast<size_t>(size));
    // From "a/b", the text "c" gives "a/c", while "/c" replaces the whole path.
    end = next[0] == '/' ? next : end.substr(0, NameStart(end)) + next;
  }
  error = ELOOP;
  return false;
}

int RemoveFile(const std::string& path) { return unlink(path.c_str()); }

std::FILE* OpenForReading(const char* path, int& error) {
  std::FILE* file = std::fopen(path, "rb");
  error = file == nullptr ? errno : 0;
  return file;
}
