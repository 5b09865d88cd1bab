// Replacing a file whole: the new text is written beside the old file and
// renamed over it only once all of it is on the disk, so a full disk or a
// failed write never leaves a half-written file where a good one was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <random>
#include <string>

#include "crt/crt_internal.h"

namespace crt {

struct Replacement {
  std::string target;     // the file the new text replaces (symbolic links followed)
  std::string temporary;  // the new file beside it
};

}  // namespace crt

namespace {

// Links in a chain before it counts as a loop, as the kernel counts.
constexpr int kMaxLinkHops = 40;
// The temporary name adds a dot and a suffix to the target's name; a long
// name is cut so the result stays within the file system's limit.
constexpr size_t kMaxKeptNameBytes = 200;
constexpr int kTemporaryNameTries = 100;

const char* Describe(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a special file";
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

struct Target {
  std::string path;      // where the chain of links ends
  bool exists = false;
  struct stat status {};
};

// Follows symbolic links one by one, so that a link whose target does not
// exist yet names the file to create there. False (errno set) when the chain
// cannot be followed.
bool FindTarget(const char* name, Target* target) {
  std::string path = name;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) {
      if (errno != ENOENT) return false;
      target->path = path;
      return true;
    }
    if (!S_ISLNK(status.st_mode)) {
      target->path = path;
      target->exists = true;
      target->status = status;
      return true;
    }
    char link[4096];
    const ssize_t length = readlink(path.c_str(), link, sizeof link - 1);
    if (length < 0) return false;
    link[length] = '\0';
    path = link[0] == '/' ? std::string(link) : DirectoryOf(path) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

std::string TemporaryName(const std::string& target, unsigned long suffix) {
  const std::string directory = DirectoryOf(target);
  const size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.size() > kMaxKeptNameBytes) base.resize(kMaxKeptNameBytes);
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%08lx~", suffix & 0xFFFFFFFFul);
  return directory + "/." + base + tail;
}

}  // namespace

const char* CrtNotARegularFile(const char* name) {
  if (!name) return nullptr;
  Target target;
  if (!FindTarget(name, &target) || !target.exists) return nullptr;
  return Describe(target.status.st_mode);
}

CrtStream* CrtOpenReplacement(const char* name, const char** notAFile) {
  if (notAFile) *notAFile = nullptr;
  if (!name || !*name) {
    errno = EINVAL;
    return nullptr;
  }
  Target target;
  if (!FindTarget(name, &target)) return nullptr;
  if (target.exists) {
    if (const char* what = Describe(target.status.st_mode)) {
      if (notAFile) *notAFile = what;
      errno = EINVAL;
      return nullptr;
    }
  }

  auto* replacement = new (std::nothrow) crt::Replacement;
  if (!replacement) {
    errno = ENOMEM;
    return nullptr;
  }
  replacement->target = target.path;
  std::random_device random;
  CrtStream* stream = nullptr;
  for (int attempt = 0; attempt < kTemporaryNameTries && !stream; ++attempt) {
    replacement->temporary = TemporaryName(target.path, random());
    stream = CrtOpenStream(replacement->temporary.c_str(), "wbx");
    if (!stream && errno != EEXIST) break;
  }
  if (!stream) {
    const int error = errno;
    delete replacement;
    errno = error;
    return nullptr;
  }
  if (target.exists) {
    // The owner first (only root may give a file away; others keep theirs),
    // then the bits, which a change of owner may have cleared.
    const int fd = CrtStreamHandle(stream);
    if (target.status.st_uid != geteuid() || target.status.st_gid != getegid()) {
      [[maybe_unused]] const int ignored = fchown(fd, target.status.st_uid, target.status.st_gid);
    }
    fchmod(fd, target.status.st_mode & 07777);
  }
  stream->replacement = replacement;
  return stream;
}

namespace crt {

int FinishReplacement(Replacement* replacement, bool complete) {
  int result = 0;
  if (!complete || rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
    const int error = errno;
    unlink(replacement->temporary.c_str());
    errno = error;
    result = -1;
  }
  delete replacement;
  return result;
}

}  // namespace crt
