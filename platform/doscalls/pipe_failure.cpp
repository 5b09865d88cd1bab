// The reason for a failed DosCreateNPipe, as one line for the user: the path
// at fault and what is wrong with it. The place is examined after the fact,
// from the directory down to the FIFO, in the order the creation goes.
#include "doscalls/pipe_failure.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "doscalls/pipe_directory.h"
#include "doscalls/pipe_file_system.h"

namespace doscalls {
namespace {

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

std::string UserName(uid_t uid) {
  const passwd* entry = getpwuid(uid);
  std::string who = entry && entry->pw_name ? std::string(entry->pw_name) + " " : std::string();
  return who + "(uid " + std::to_string(uid) + ")";
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What stands at `path` instead of what belongs there, or "" when it is of
// the right kind and ours.
std::string WrongThing(const std::string& path, const struct stat& st, bool (*rightKind)(mode_t), const char* kind) {
  if (S_ISLNK(st.st_mode)) return path + ": is a symbolic link, which is refused";
  if (!rightKind(st.st_mode)) {
    const char* what = S_ISREG(st.st_mode)    ? "a regular file"
                       : S_ISDIR(st.st_mode)  ? "a directory"
                       : S_ISFIFO(st.st_mode) ? "a FIFO"
                                              : "a special file";
    return path + ": is " + what + ", not " + kind;
  }
  if (st.st_uid != geteuid()) return path + ": belongs to another user, " + UserName(st.st_uid);
  return "";
}

bool IsDirectory(mode_t mode) { return S_ISDIR(mode); }
bool IsRegular(mode_t mode) { return S_ISREG(mode); }
bool IsFifo(mode_t mode) { return S_ISFIFO(mode); }

// The process id the lock holder wrote, or 0 when the lock does not tell.
long LockOwner(const std::string& lockPath) {
  const int fd = open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[24] = {};
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  long pid = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + (text[i] - '0');
  return pid;
}

std::string Explain(const std::string& fileName, const PipeFailure& why) {
  // The path itself would break the line it is told in.
  if (why.step == PipeStep::kUnprintable)
    return std::string("the pipe directory's path (from ") + ChoosePipeDirectory().from +
           ") holds a control character; set OS2_PIPE_DIR to a plain path";
  const std::string dir = PipeDirectoryPath();
  const std::string fifo = dir + "/" + fileName;
  const std::string lock = fifo + ".lock";
  // What the failing step says, for a place that looks right but was refused
  // all the same (the file system's own refusal: permissions, read-only, full).
  const std::string refusal = DescribeFailure(why);

  if (why.step == PipeStep::kBusy) {
    long pid = LockOwner(lock);
    if (pid <= 0) pid = PipeFileServerPid(dir);  // the lock is below its mount
    return fifo + ": another copy serves it" +
           (pid > 0 ? " (process " + std::to_string(pid) + ")" : " (its lock " + lock + " is held)");
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    const std::string parent = Parent(dir);
    struct stat up;
    if (lstat(parent.c_str(), &up) != 0) return dir + ": its parent directory " + parent + " does not exist";
    if (!S_ISDIR(up.st_mode) && !S_ISLNK(up.st_mode)) return dir + ": " + parent + " is not a directory";
    return dir + ": " + refusal;
  }
  std::string wrong = WrongThing(dir, st, IsDirectory, "a directory");
  if (!wrong.empty()) return wrong;
  if (st.st_mode & 022)
    return dir + ": others may write to the directory (mode " + Octal(st.st_mode) + "); it must be private";
  if (lstat(lock.c_str(), &st) == 0) {
    wrong = WrongThing(lock, st, IsRegular, "a regular file");
    if (!wrong.empty()) return wrong;
  } else {
    return lock + ": " + refusal;
  }
  if (lstat(fifo.c_str(), &st) == 0) {
    wrong = WrongThing(fifo, st, IsFifo, "a FIFO");
    if (!wrong.empty()) return wrong;
  }
  return (why.step == PipeStep::kDirectory ? dir : fifo) + ": " + refusal;
}

}  // namespace

void WriteLockOwner(int lockFd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(lockFd, 0) != 0) return;
  const ssize_t written = pwrite(lockFd, text.data(), text.size(), 0);
  (void)written;  // the lock still holds; only the message would be vaguer
}

}  // namespace doscalls

APIRET DosQueryNPipeFailure(PCSZ pszName, PSZ pszText, ULONG cbText) {
  std::string fileName;
  if (!doscalls::PipeFileName(pszName, &fileName)) return ERROR_INVALID_NAME;
  const doscalls::PipeFailure& why = doscalls::LastPipeFailure();
  if (why.step == doscalls::PipeStep::kNone) return ERROR_FILE_NOT_FOUND;
  if (!pszText) return ERROR_INVALID_PARAMETER;
  const std::string text = doscalls::Explain(fileName, why);
  if (text.size() + 1 > cbText) return ERROR_BUFFER_OVERFLOW;
  std::memcpy(pszText, text.c_str(), text.size() + 1);
  return NO_ERROR;
}
