// Mounting the pipe file, clearing a dead mount, and the name below it.
#include "doscalls/pipe_file_mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "doscalls/pipe_directory.h"
#include "doscalls/pipe_fuse_library.h"
#include "doscalls/pipe_file_system.h"

namespace doscalls {

namespace {

constexpr long kFuseMagic = 0x65735546;

// libfuse tells why a mount failed in its log; the last line is the reason.
std::string& LastLogLine() {
  static std::string line;
  return line;
}

void KeepLogLine(fuse_log_level, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  if (line.rfind("fuse: ", 0) == 0) line.erase(0, 6);
  LastLogLine() = line;
}

// mountinfo writes a space, tab, newline and backslash in a path as \ooo.
std::string Unescaped(const std::string& field) {
  std::string text;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
      text += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

bool IsFuse(const std::string& dir) {
  struct statfs fs;
  return statfs(dir.c_str(), &fs) == 0 && fs.f_type == kFuseMagic;
}

}  // namespace

fuse_session* StartPipeFileSession(const std::string& dir, const fuse_lowlevel_ops* ops, size_t opsSize, void* userdata,
                                   std::string* why) {
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    *why = std::string("/dev/fuse: ") + std::strerror(errno);
    return nullptr;
  }
  if (!LoadFuse(why)) return nullptr;
  // No allow_other: only the user who mounts may reach the file. A crash
  // does not leave a dead mount: fusermount3 ends it when our device closes.
  char program[] = "vellix";
  char dashO[] = "-o";
  // The source names the serving process, for a second server's message.
  std::string optionText = "fsname=vellix." + std::to_string(getpid()) + ",subtype=vellix,auto_unmount";
  std::vector<char> options(optionText.begin(), optionText.end());
  options.push_back('\0');
  char* argv[] = {program, dashO, options.data(), nullptr};
  fuse_args args = FUSE_ARGS_INIT(3, argv);
  LastLogLine().clear();
  Fuse().fuse_set_log_func(KeepLogLine);
  fuse_session* session = Fuse().fuse_session_new(&args, ops, opsSize, userdata);
  // Parsing them replaced our arguments with copies of what it left over
  // (the program's name), which are ours to free; the session keeps its own.
  Fuse().fuse_opt_free_args(&args);
  if (session && Fuse().fuse_session_mount(session, dir.c_str()) != 0) {
    Fuse().fuse_session_destroy(session);
    session = nullptr;
  }
  if (!session) *why = LastLogLine().empty() ? "the mount was refused" : LastLogLine();
  return session;
}

void TakeLeftAtName(int dirFd, const std::string& name, int* fd, bool* isFifo, std::string* first) {
  *fd = -1;
  *isFifo = false;
  struct stat st;
  if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    const bool ours = st.st_uid == geteuid();
    if (ours && S_ISREG(st.st_mode)) {
      *fd = openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } else if (ours && S_ISFIFO(st.st_mode)) {
      // Our open lets in the clients waiting in theirs: they are writers
      // already, so a read sees them (end of file: none was there).
      *fd = openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
      *isFifo = true;
      char bytes[4096];
      const ssize_t n = *fd >= 0 ? read(*fd, bytes, sizeof bytes) : -1;
      if (n > 0) first->assign(bytes, static_cast<size_t>(n));
      if (n == 0) {
        close(*fd);
        *fd = -1;
      }
    }
    if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISLNK(st.st_mode)) unlinkat(dirFd, name.c_str(), 0);
  }
  symlinkat(kNoServerLink, dirFd, name.c_str());
}

bool PipeFileServedElsewhere(const std::string& dir, const std::string& name) {
  struct stat st;
  return IsFuse(dir) && stat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid();
}

bool ClearDeadMount(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 || errno != ENOTCONN) return false;
  if (geteuid() == 0) return umount2(dir.c_str(), MNT_DETACH) == 0;
  const pid_t child = fork();
  if (child == 0) {
    execlp("fusermount3", "fusermount3", "-u", "-z", "-q", dir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long PipeFileServerPid(const std::string& dir) {
  // mountinfo: id parent major:minor root mount-point options... - type source
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  long pid = 0;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, field;
    fields >> id >> parent >> device >> root >> point;
    if (Unescaped(point) != dir) continue;
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    if (type == "fuse.vellix" && source.rfind("vellix.", 0) == 0) pid = std::atol(source.c_str() + 7);
  }
  return pid;  // the last mount on the directory is the one seen there
}

}  // namespace doscalls
