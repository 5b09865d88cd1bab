// The pipe directory and pipe names. The directory is private: a FIFO in it
// can be replaced or read by whoever may write to the directory, so a
// symbolic link, a directory of another user or one that others may write to
// is refused rather than used, and the fallback is a place below the home,
// which no other user can make first.
#include "doscalls/pipe_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "doscalls/doscalls_internal.h"
#include "doscalls/pipe_failure.h"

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

namespace {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// Only an absolute path counts: a relative one would name a different place
// from every working directory.
const char* AbsoluteSetting(const char* name) {
  const char* value = Setting(name);
  return value && value[0] == '/' ? value : nullptr;
}

// The working directory the process started in, taken once, so the path is
// the same whenever it is asked for.
const std::string& StartDirectory() {
  static const std::string start = [] {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
  }();
  return start;
}
const bool startDirectoryTaken = (StartDirectory(), true);

std::string HomeDirectory() {
  if (const char* home = AbsoluteSetting("HOME")) return home;
  const passwd* entry = getpwuid(geteuid());
  return entry && entry->pw_dir && entry->pw_dir[0] == '/' ? entry->pw_dir : "";
}

bool HasControlCharacter(const std::string& path) {
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

void DropTrailingSlashes(std::string& dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
}

// Makes the missing directories between `from` (which must exist; "" for
// the root) and `dir`, each 0700; those that exist are left as they are.
void MakeParents(const std::string& from, const std::string& dir) {
  for (size_t at = dir.find('/', from.size() + 1); at != std::string::npos; at = dir.find('/', at + 1))
    mkdir(dir.substr(0, at).c_str(), 0700);
}

}  // namespace

PipeDirectoryChoice ChoosePipeDirectory() {
  PipeDirectoryChoice choice;
  auto below = [](std::string base, const char* rest) {
    DropTrailingSlashes(base);
    return base + rest;
  };
  if (const char* own = Setting("OS2_PIPE_DIR")) {
    choice.path = own[0] == '/' || StartDirectory().empty() ? std::string(own) : StartDirectory() + "/" + own;
    choice.from = "OS2_PIPE_DIR";
  } else if (const char* runtime = AbsoluteSetting("XDG_RUNTIME_DIR")) {
    choice.path = below(runtime, "/pipe");
    choice.from = "XDG_RUNTIME_DIR";
  } else if (const char* state = AbsoluteSetting("XDG_STATE_HOME")) {
    choice.path = below(state, "/os2/pipe");
    choice.from = "XDG_STATE_HOME";
    choice.makeParents = true;  // the state directory itself too
  } else if (const std::string home = HomeDirectory(); !home.empty() && home != "/") {
    choice.path = below(home, "/.local/state/os2/pipe");
    choice.from = "the home directory";
    choice.makeParents = true;
    choice.parentsFrom = home;
  } else {
    choice.path = "/tmp/pipe-" + std::to_string(geteuid());
    choice.shared = true;
  }
  DropTrailingSlashes(choice.path);
  choice.unprintable = HasControlCharacter(choice.path);
  return choice;
}

std::string PipeDirectoryPath() { return ChoosePipeDirectory().path; }

std::string DescribeFailure(const PipeFailure& failure) {
  const char* what = "";
  switch (failure.step) {
    case PipeStep::kNone: what = "failed"; break;
    case PipeStep::kDirectory: what = "cannot make or open the directory"; break;
    case PipeStep::kUnsafe: what = "refused: not a private directory or FIFO of this user"; break;
    case PipeStep::kLock: what = "cannot make or lock the lock file"; break;
    case PipeStep::kBusy: what = "another copy already serves it"; break;
    case PipeStep::kFifo: what = "cannot make the FIFO"; break;
    case PipeStep::kOpen: what = "cannot open the FIFO"; break;
    case PipeStep::kFill: what = "cannot size the FIFO"; break;
    case PipeStep::kWatch: what = "cannot watch the FIFO"; break;
    case PipeStep::kPutInPlace: what = "cannot put the FIFO in place"; break;
    case PipeStep::kUnprintable: what = "refused: its path holds a control character"; break;
  }
  std::string text = what;
  if (failure.error) text += std::string(": ") + std::strerror(failure.error);
  return text;
}

PipeFailure& LastPipeFailure() {
  static PipeFailure last;
  return last;
}

APIRET OpenPipeDirectory(int* dirFd, PipeFailure* why) {
  const PipeDirectoryChoice choice = ChoosePipeDirectory();
  const std::string& dir = choice.path;
  if (choice.unprintable) {
    *why = {PipeStep::kUnprintable, 0};
    return ERROR_INVALID_NAME;
  }
  if (choice.makeParents) MakeParents(choice.parentsFrom, dir);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *why = {PipeStep::kDirectory, errno};
    return ErrorFromErrno(errno);
  }
  // O_NOFOLLOW refuses a symbolic link in the last component; the checks are
  // made on what was opened, so the directory cannot change in between.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    *why = {error == ENOENT || error == EMFILE || error == ENFILE ? PipeStep::kDirectory : PipeStep::kUnsafe, error};
    if (error == ENOENT) return ERROR_PATH_NOT_FOUND;
    return error == EMFILE || error == ENFILE ? ERROR_TOO_MANY_OPEN_FILES : ERROR_ACCESS_DENIED;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022)) {
    close(fd);
    *why = {PipeStep::kUnsafe, 0};
    return ERROR_ACCESS_DENIED;
  }
  if ((st.st_mode & 077) && fchmod(fd, 0700) != 0) {
    *why = {PipeStep::kUnsafe, errno};
    close(fd);
    return ERROR_ACCESS_DENIED;
  }
  *dirFd = fd;
  return NO_ERROR;
}

APIRET PlacePipeFifo(int dirFd, const std::string& name, PipeFailure* why) {
  char target[sizeof kNoServerLink + 1] = {};
  if (readlinkat(dirFd, name.c_str(), target, sizeof target - 1) >= 0 && std::strcmp(target, kNoServerLink) == 0)
    unlinkat(dirFd, name.c_str(), 0);  // left by the pipe file: the FIFO takes its place
  if (mkfifoat(dirFd, name.c_str(), 0600) == 0) return NO_ERROR;
  struct stat st;
  if (errno != EEXIST || fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    *why = {PipeStep::kFifo, errno};
    return ErrorFromErrno(errno);
  }
  if (!S_ISFIFO(st.st_mode) || st.st_uid != geteuid()) {
    *why = {PipeStep::kUnsafe, 0};
    return ERROR_ACCESS_DENIED;
  }
  if ((st.st_mode & 0777) != 0600) fchmodat(dirFd, name.c_str(), 0600, 0);
  return NO_ERROR;
}

APIRET MakePipePlace(const std::string& name, int* dirFd, int* lockFd, PipeFailure* why, bool withFifo) {
  *dirFd = *lockFd = -1;
  APIRET rc = OpenPipeDirectory(dirFd, why);
  if (rc != NO_ERROR) return rc;
  const std::string lockName = name + ".lock";
  *lockFd = openat(*dirFd, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (*lockFd < 0) {
    *why = {errno == ELOOP ? PipeStep::kUnsafe : PipeStep::kLock, errno};
    rc = ErrorFromErrno(errno);
  } else if (flock(*lockFd, LOCK_EX | LOCK_NB) != 0) {
    *why = {errno == EWOULDBLOCK ? PipeStep::kBusy : PipeStep::kLock, errno == EWOULDBLOCK ? 0 : errno};
    rc = errno == EWOULDBLOCK ? ERROR_PIPE_BUSY : ErrorFromErrno(errno);
  } else if (WriteLockOwner(*lockFd); withFifo) {
    rc = PlacePipeFifo(*dirFd, name, why);
  }
  if (rc != NO_ERROR) {
    if (*lockFd >= 0) close(*lockFd);
    close(*dirFd);
    *dirFd = *lockFd = -1;
  }
  return rc;
}

}  // namespace doscalls
