// The pipe directory and pipe names. The directory is private: a FIFO in it
// can be replaced or read by whoever may write to the directory, so a
// symbolic link, a directory of another user or one that others may write to
// is refused rather than used.
#include "doscalls/pipe_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "doscalls/doscalls_internal.h"

namespace doscalls {

bool PipeFileName(const char* pipeName, std::string* fileName) {
  if (!pipeName) return false;
  static const char prefix[] = "\\PIPE\\";
  for (size_t i = 0; i + 1 < sizeof prefix; ++i) {
    char c = pipeName[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  std::string name = pipeName + sizeof prefix - 1;
  // Room is left for the lock and the fresh FIFO beside it within NAME_MAX.
  if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
  for (char& c : name) {
    if (c == '/' || c == '\\') return false;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  *fileName = name;
  return true;
}

std::string PipeDirectoryPath() {
  std::string dir;
  const char* own = std::getenv("OS2_PIPE_DIR");
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (own && *own)
    dir = own;
  else if (runtime && *runtime)
    dir = std::string(runtime) + "/pipe";
  else
    dir = "/tmp/pipe-" + std::to_string(geteuid());
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

APIRET OpenPipeDirectory(int* dirFd) {
  const std::string dir = PipeDirectoryPath();
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno);
  // O_NOFOLLOW refuses a symbolic link in the last component; the checks are
  // made on what was opened, so the directory cannot change in between.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022)) {
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  *dirFd = fd;
  return NO_ERROR;
}

}  // namespace doscalls
