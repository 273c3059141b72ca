#include "io/whole_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "io/file_block.h"

WholeFile ReadWholeFile(const char* path, std::vector<uint8_t>& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"),
                                                       std::fclose);
  if (file == nullptr)
    return errno == ENOENT ? WholeFile::kMissing : WholeFile::kUnreadable;
  bytes.clear();
  std::unique_ptr<FileBlock> block(new FileBlock);
  size_t got;
  while ((got = std::fread(block->bytes, 1, kFileBlockSize, file.get())) > 0)
    bytes.insert(bytes.end(), block->bytes, block->bytes + got);
  return std::ferror(file.get()) ? WholeFile::kUnreadable : WholeFile::kRead;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}
