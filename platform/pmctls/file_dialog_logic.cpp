// Directory listing, pattern matching and path handling for the file dialog.
#include "file_dialog_logic.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char above 0x7F can be.
char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Iterative wildcard match with one backtrack point: linear in practice and
// never recursive, whatever the pattern.
bool MatchOne(const std::string& pattern, const std::string& name) {
  // Without this case the dot would have to be present, and a name such as "Makefile" would not
  // match.
  if (pattern == "*.*") return true;
  // Here star is the place of the last '*' met in the pattern, and mark is where in the name its
  // run currently ends.
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // On a mismatch the last '*' takes one more character and the pattern resumes just after it.
      // For "*ab" against "aab", the first try fails at the second 'a'; mark becomes 1, and "ab"
      // then matches the rest.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Surrounding spaces are trimmed and empty parts dropped, so "*.c; *.h;" gives "*.c" and "*.h". A
// blank pattern gives an empty list, which makes FileNameMatches refuse every name.
std::vector<std::string> SplitPatterns(const std::string& pattern) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= pattern.size()) {
    size_t end = pattern.find(';', start);
    if (end == std::string::npos) end = pattern.size();
    std::string part = pattern.substr(start, end - start);
    while (!part.empty() && part.front() == ' ') part.erase(part.begin());
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  return parts;
}

// Names that differ only in case fall through to the exact comparison, so their order in the
// sorted list does not depend on the order readdir returned them.
bool LessFolded(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// stat follows links, so a link to a directory counts as one. Any failure, such as a missing path
// or a lack of permission, reads as "not a directory".
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat does not follow links, so a link whose target is gone still counts as a name already in
// use.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool IsFilePattern(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool FileNameMatches(const std::string& pattern, const std::string& name) {
  for (const std::string& part : SplitPatterns(pattern))
    if (MatchOne(part, name)) return true;
  return false;
}

DirectoryListing ListDirectory(const std::string& dir, const std::string& pattern) {
  DirectoryListing listing;
  DIR* handle = ::opendir(dir.c_str());
  if (!handle) {
    listing.error = std::strerror(errno);
    return listing;
  }
  // One part with a leading dot admits hidden files for the whole pattern: "*;.x" also lists
  // ".foo", because "*" matches it.
  bool showHidden = false;
  for (const std::string& part : SplitPatterns(pattern))
    if (!part.empty() && part[0] == '.') showHidden = true;
  while (dirent* entry = ::readdir(handle)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Only regular files are listed as files (a link counts as what it leads
    // to): a pipe, socket or device is nothing a file can be saved into.
    bool isDir = entry->d_type == DT_DIR;
    bool isFile = entry->d_type == DT_REG;
    // Some file systems do not report a type, and a link's own type says nothing about its target,
    // so stat decides. A broken link ends up as neither kind and is skipped.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st;
      const bool found = ::stat((dir + "/" + name).c_str(), &st) == 0;
      isDir = found && S_ISDIR(st.st_mode);
      isFile = found && S_ISREG(st.st_mode);
    }
    if (!isDir && !isFile) continue;
    if (isDir) {
      if (name[0] != '.') listing.dirs.push_back(name);
    } else if ((name[0] != '.' || showHidden) && FileNameMatches(pattern, name)) {
      listing.files.push_back(name);
    }
  }
  ::closedir(handle);
  std::sort(listing.dirs.begin(), listing.dirs.end(), LessFolded);
  std::sort(listing.files.begin(), listing.files.end(), LessFolded);
  // Inserted after the sort, since a name beginning with '!' would otherwise come before it.
  // Normalizing first lets spellings such as "//" count as the root.
  if (NormalizePath(dir) != "/") listing.dirs.insert(listing.dirs.begin(), "..");
  listing.ok = true;
  return listing;
}

// Works on the text alone, without looking at the disk. A ".." at the root is dropped, and
// "/a//b/../c/" becomes "/a/c". A relative path simply gains a leading '/', so callers join it to
// a directory first.
std::string NormalizePath(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (!name.empty() && name[0] == '/') return NormalizePath(name);
  // With HOME set to "/home/u", "~/x" becomes "/home/u/x". If HOME is unset or empty, "~" is
  // treated as an ordinary name under dir.
  if (name == "~" || name.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (home && *home) return NormalizePath(std::string(home) + name.substr(1));
  }
  return NormalizePath(dir + "/" + name);
}

std::string ParentDirectory(const std::string& dir) { return NormalizePath(dir + "/.."); }

FileEntry InterpretFileEntry(const std::string& currentDir, const std::string& typed, size_t capacity) {
  FileEntry entry;
  std::string text = typed;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.erase(text.begin());
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  if (text.empty()) return entry;

  // Tested before anything else, so text with a wildcard is never taken for a file name, even if a
  // file of that name exists.
  if (IsFilePattern(text)) {
    // The directory part (if any) is changed to; the last part filters.
    size_t slash = text.rfind('/');
    std::string dirPart = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    entry.pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    entry.directory = dirPart.empty() ? NormalizePath(currentDir) : JoinPath(currentDir, dirPart);
    if (IsFilePattern(dirPart) || !IsDirectory(entry.directory)) {
      entry.kind = FileEntryKind::BadName;
      return entry;
    }
    entry.kind = entry.pattern.empty() ? FileEntryKind::Directory : FileEntryKind::Pattern;
    return entry;
  }

  std::string path = JoinPath(currentDir, text);
  if (IsDirectory(path)) {
    entry.kind = FileEntryKind::Directory;
    entry.directory = path;
    return entry;
  }
  // The typed text is tested because JoinPath has already removed a trailing '/'. Such text names
  // a directory, and the check above found none.
  if (text.back() == '/' || path == "/") {
    entry.kind = FileEntryKind::BadName;
    return entry;
  }
  // The extra one is for the NUL: with a capacity of 10, a path of 9 characters fits and one of 10
  // does not.
  if (path.size() + 1 > capacity) {
    entry.kind = FileEntryKind::TooLong;
    entry.path = path;
    return entry;
  }
  if (!IsDirectory(ParentDirectory(path))) {
    entry.kind = FileEntryKind::BadName;
    entry.path = path;
    return entry;
  }
  entry.kind = FileEntryKind::File;
  entry.path = path;
  entry.exists = Exists(path);
  return entry;
}
