// Replacing a file whole: the new text is written beside the old file and
// renamed over it only once all of it is on the disk, so a full disk or a
// failed write never leaves a half-written file where a good one was. Where a
// rename cannot do it (a directory we may not write, a file with several
// names, which a rename would part), the old file is written in place once
// room for the whole text is reserved.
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
  std::string temporary;  // the new file beside it; empty when written in place
  off_t oldSize = 0;      // in place: the old file's length, kept if no room is found
  int saveSlot = -1;      // the close watchdog's record of a save in progress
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
  std::string path;  // where the chain of links ends
  bool exists = false;
  struct stat status {};
};

constexpr const char kForeignLink[] =
    "a symbolic link of another user in a directory everyone may write to (sticky), so it is not followed";

// The kernel's rule for links in shared directories such as /tmp: there only
// a link of the follower or of the directory's owner is followed, so another
// user cannot point a name we are about to write at a file of ours. Following
// links ourselves, we keep that rule ourselves.
bool MayFollow(const std::string& link, const struct stat& linkStatus) {
  struct stat directory;
  if (stat(DirectoryOf(link).c_str(), &directory) != 0) return true;  // the lstat of the link settled access
  const bool shared = (directory.st_mode & S_ISVTX) && (directory.st_mode & S_IWOTH);
  return !shared || linkStatus.st_uid == geteuid() || linkStatus.st_uid == directory.st_uid;
}

// Follows symbolic links one by one, so that a link whose target does not
// exist yet names the file to create there. False (errno set) when the chain
// cannot be followed; *refused says why when a link may not be followed.
bool FindTarget(const char* name, Target* target, const char** refused = nullptr) {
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
    if (!MayFollow(path, status)) {
      if (refused) *refused = kForeignLink;
      errno = EACCES;
      return false;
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

// A rename can replace the file only where we may write the directory, and
// it would give just one of the file's names the new text.
bool RenameWouldFail(int error) { return error == EACCES || error == EPERM; }

// The old file itself, opened for writing without cutting it (that comes
// last); null unless it is still the file that was looked at.
CrtStream* OpenInPlace(const Target& target) {
  CrtStream* stream = CrtOpenStream(target.path.c_str(), "r+b");
  if (!stream) return nullptr;
  struct stat opened;
  if (fstat(CrtStreamHandle(stream), &opened) != 0 || opened.st_dev != target.status.st_dev ||
      opened.st_ino != target.status.st_ino) {
    CrtCloseStream(stream);
    errno = EAGAIN;
    return nullptr;
  }
  return stream;
}

}  // namespace

const char* CrtNotARegularFile(const char* name) {
  if (!name) return nullptr;
  Target target;
  if (!FindTarget(name, &target) || !target.exists) return nullptr;
  return Describe(target.status.st_mode);
}

CrtStream* CrtOpenReplacement(const char* name, const char** notAFile, const char** refused) {
  if (notAFile) *notAFile = nullptr;
  if (refused) *refused = nullptr;
  if (!name || !*name) {
    errno = EINVAL;
    return nullptr;
  }
  Target target;
  if (!FindTarget(name, &target, refused)) return nullptr;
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
  CrtStream* stream = nullptr;
  const bool severalNames = target.exists && target.status.st_nlink > 1;
  if (!severalNames) {
    std::random_device random;
    for (int attempt = 0; attempt < kTemporaryNameTries && !stream; ++attempt) {
      replacement->temporary = TemporaryName(target.path, random());
      stream = CrtOpenStream(replacement->temporary.c_str(), "wbx");
      if (!stream && errno != EEXIST) break;
    }
  }
  if (!stream && target.exists && (severalNames || RenameWouldFail(errno))) {
    replacement->temporary.clear();
    replacement->oldSize = target.status.st_size;
    stream = OpenInPlace(target);
  }
  if (!stream) {
    const int error = errno;
    delete replacement;
    errno = error;
    return nullptr;
  }
  replacement->saveSlot = crt::SaveBegins(replacement->temporary.c_str());
  if (target.exists && !replacement->temporary.empty()) {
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

int CrtReserveReplacement(CrtStream* stream, unsigned long long bytes) {
  if (!stream || !stream->replacement) {
    errno = EINVAL;
    return -1;
  }
  if (bytes == 0) return 0;
  const int fd = CrtStreamHandle(stream);
  // Room without a change of length where the file system can; else the
  // portable way, which lengthens the file (cut back below on failure, and
  // to the text's length at the close).
  int error = fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0 ? 0 : errno;
  if (error == EOPNOTSUPP || error == ENOSYS) error = posix_fallocate(fd, 0, static_cast<off_t>(bytes));
  if (error == 0) return 0;
  if (stream->replacement->temporary.empty()) {
    [[maybe_unused]] const int ignored = ftruncate(fd, stream->replacement->oldSize);
  }
  stream->flags |= CRT_STREAM_ERROR;
  errno = error;
  return -1;
}

namespace crt {

int CutReplacement(Replacement* replacement, int handle) {
  if (!replacement->temporary.empty()) return 0;
  const off_t end = lseek(handle, 0, SEEK_CUR);
  return end < 0 ? -1 : ftruncate(handle, end);
}

int FinishReplacement(Replacement* replacement, bool complete) {
  int result = 0;
  if (replacement->temporary.empty()) {
    // In place there is nothing to put anywhere: the text is where it goes.
    result = complete ? 0 : -1;
  } else if (!complete || rename(replacement->temporary.c_str(), replacement->target.c_str()) != 0) {
    const int error = errno;
    unlink(replacement->temporary.c_str());
    errno = error;
    result = -1;
  }
  SaveEnds(replacement->saveSlot);
  delete replacement;
  return result;
}

}  // namespace crt
