// The font measures kept between runs: one small text file, read whole when
// the fonts are made and written anew when a font had to be measured.
#include "pmgpi/font_measure_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The first line; the form of the records is part of it.
const char kHeader[] = "vellix font measures 1";
// A larger file is not read at all; its text stays empty, fails the header test and counts as no
// cache.
const size_t kMostBytes = 256 * 1024;
const size_t kMostRecords = 64;  // the oldest go first beyond this
// The limit in both directions for a stored measure, which also makes the casts to int in Read
// lossless.
const long long kMostMeasure = 65535;

// A relative XDG_CACHE_HOME is ignored, as if it were unset. An empty result means there is no
// place for a cache, and Open then leaves it switched off.
std::string UserCacheDirectory() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
  }
  return base + "/vellix";
}

// The directory, made 0700 where it is missing; usable only when it is a
// directory of the user's own (not a link to one).
bool UsableDirectory(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  // Only the direct parent is made, for a home that has no .cache yet. Its result is not needed:
  // if the parent is still missing, the next mkdir fails.
  if (slash != std::string::npos && slash > 0) mkdir(dir.substr(0, slash).c_str(), 0700);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info;
  return lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// Follows links, so the times and size are those of the font file itself. The outputs are left
// alone on failure.
bool FileState(const std::string& path, long long* seconds, long long* nanos, long long* size) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return false;
  *seconds = info.st_mtim.tv_sec;
  *nanos = info.st_mtim.tv_nsec;
  *size = info.st_size;
  return true;
}

// `count` decimal numbers, each followed by one space.
bool ReadNumbers(const char** text, long long* out, int count) {
  for (int i = 0; i < count; ++i) {
    const char* p = *text;
    // strtoll would skip leading blanks and accept a '+', so the first character is checked here.
    // "12 7 " read with a count of 2 gives 12 and 7; a doubled space is refused.
    if (!(*p == '-' || (*p >= '0' && *p <= '9'))) return false;
    char* end = nullptr;
    errno = 0;
    out[i] = std::strtoll(p, &end, 10);
    if (errno != 0 || end == p || *end != ' ') return false;
    *text = end + 1;
  }
  return true;
}

// The file's time and size are not part of the key: Find compares them separately, and Put can
// replace an outdated record of the same font.
bool SameKey(const FontMeasureKey& a, const FontMeasureKey& b) {
  return a.path == b.path && a.index == b.index && a.em == b.em && a.fixed == b.fixed;
}

}  // namespace

// Must run before the other calls. An empty file_ means the cache is off: Put and Save then do
// nothing and Find has no records to match.
void FontMeasureCache::Open(const std::string& version, const std::string& directory) {
  version_ = version;
  // The version is part of the header line, which a newline would split.
  for (char& c : version_)
    if (c == '\n') c = '?';
  directory_ = directory.empty() ? UserCacheDirectory() : directory;
  records_.clear();
  dirty_ = false;
  file_.clear();
  if (directory_.empty() || !UsableDirectory(directory_)) return;
  file_ = directory_ + "/font-measures";
  // Read may fail after adding some records; these are dropped too, so a damaged file counts as
  // empty.
  if (!Read()) records_.clear();
}

bool FontMeasureCache::Read() {
  const int fd = open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  std::string text;
  // Checks the file already opened, not its name, so what is checked is what is read.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
      static_cast<size_t>(info.st_size) <= kMostBytes) {
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = read(fd, &text[done], text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    text.resize(done);
  }
  close(fd);
  // Holds the version, so a file written under another one is rejected as a whole.
  const std::string header = std::string(kHeader) + "\t" + version_ + "\n";
  if (text.compare(0, header.size(), header) != 0) return false;
  size_t at = header.size();
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos || records_.size() >= kMostRecords) return false;
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // index em fixed mtime-s mtime-ns size, the seven measures, the path.
    long long n[13];
    const char* p = line.c_str();
    // The path is whatever follows the thirteenth number and its space, so it may itself contain
    // spaces.
    if (!ReadNumbers(&p, n, 13) || *p != '/') return false;
    if (n[0] < 0 || n[0] > kMostMeasure || n[1] <= 0 || n[1] > kMostMeasure || (n[2] != 0 && n[2] != 1) || n[4] < 0 ||
        n[4] >= 1000000000 || n[5] < 0)
      return false;
    for (int i = 6; i < 13; ++i)
      if (n[i] < -kMostMeasure || n[i] > kMostMeasure) return false;
    if (n[7] < 0) return false;  // a descent is never negative
    Record record;
    record.key = FontMeasureKey{p, static_cast<int>(n[0]), static_cast<int>(n[1]), n[2] == 1};
    record.mtimeSeconds = n[3];
    record.mtimeNanos = n[4];
    record.size = n[5];
    record.measures =
        FontMeasures{static_cast<int>(n[6]),  static_cast<int>(n[7]),  static_cast<int>(n[8]), static_cast<int>(n[9]),
                     static_cast<int>(n[10]), static_cast<int>(n[11]), static_cast<int>(n[12])};
    records_.push_back(record);
  }
  return true;
}

bool FontMeasureCache::Find(const FontMeasureKey& key, FontMeasures* out) const {
  for (const Record& record : records_) {
    if (!SameKey(record.key, key)) continue;
    long long seconds = 0, nanos = 0, size = 0;
    // A font file changed since it was measured is a miss. The outdated record stays until Put
    // replaces it.
    if (!FileState(key.path, &seconds, &nanos, &size) || seconds != record.mtimeSeconds || nanos != record.mtimeNanos ||
        size != record.size)
      return false;
    *out = record.measures;
    return true;
  }
  return false;
}

void FontMeasureCache::Put(const FontMeasureKey& key, const FontMeasures& measures) {
  if (file_.empty() || key.path.empty() || key.path[0] != '/' || key.path.find('\n') != std::string::npos) return;
  Record record;
  record.key = key;
  record.measures = measures;
  if (!FileState(key.path, &record.mtimeSeconds, &record.mtimeNanos, &record.size)) return;
  // The old record is removed and the new one appended, which keeps the keys unique and the oldest
  // record in front. As this precedes the size check, renewing a font in a full cache pushes out
  // no other.
  for (size_t i = 0; i < records_.size(); ++i) {
    if (SameKey(records_[i].key, key)) {
      records_.erase(records_.begin() + static_cast<long>(i));
      break;
    }
  }
  if (records_.size() >= kMostRecords) records_.erase(records_.begin());
  records_.push_back(record);
  dirty_ = true;
}

void FontMeasureCache::Save() {
  if (!dirty_ || file_.empty()) return;
  // Cleared before writing, so a failed save is not tried again until another Put.
  dirty_ = false;
  std::string text = std::string(kHeader) + "\t" + version_ + "\n";
  for (const Record& r : records_) {
    const FontMeasures& m = r.measures;
    // The order must match what Read expects: index, em, fixed, seconds, nanoseconds, size, seven
    // measures, path.
    text += std::to_string(r.key.index) + " " + std::to_string(r.key.em) + " " + (r.key.fixed ? "1" : "0") + " " +
            std::to_string(r.mtimeSeconds) + " " + std::to_string(r.mtimeNanos) + " " + std::to_string(r.size);
    for (int value : {m.ascent, m.descent, m.zeroAdvance, m.average, m.xTop, m.dTop, m.pBottom})
      text += " " + std::to_string(value);
    text += " " + r.key.path + "\n";
  }
  // Made in the same directory so that rename can replace the old file in one step; a reader sees
  // the old file or the new one, never half of one.
  std::string temporary = file_ + ".XXXXXX";
  const int fd = mkostemp(&temporary[0], O_CLOEXEC);  // 0600
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // close comes first in the condition so that it runs even after a short write.
  const bool written = close(fd) == 0 && done == text.size();
  // On failure the temporary file is removed and the previous cache file stays in place.
  if (!written || rename(temporary.c_str(), file_.c_str()) != 0) unlink(temporary.c_str());
}
