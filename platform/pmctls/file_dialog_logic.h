// The file dialog's logic, apart from its windows: listing a directory,
// filtering names with a pattern, and turning what the user typed into a
// directory to show, a pattern to apply or a fully qualified file name that
// fits the record.
#pragma once

#include <string>
#include <vector>

struct DirectoryListing {
  bool ok = false;
  std::string error;               // why the directory could not be read
  std::vector<std::string> dirs;   // sub-directories, ".." first unless at the root
  std::vector<std::string> files;  // everything else that matches, sorted
};

// True when the name matches the pattern: '*' any run, '?' any one character,
// letters compared without regard to case; several patterns may be given
// separated by ';'. "*.*" matches every name, with or without a dot.
bool FileNameMatches(const std::string& pattern, const std::string& name);
bool IsFilePattern(const std::string& text);

// Lists `dir`: sub-directories (all of them) and the files that match
// `pattern`. Names starting with '.' are left out unless the pattern asks for
// them; both lists are sorted without regard to case.
DirectoryListing ListDirectory(const std::string& dir, const std::string& pattern);

// An absolute path with "." and ".." resolved lexically and no repeated or
// trailing '/' (except the root itself).
std::string NormalizePath(const std::string& path);
// `name` taken relative to `dir` unless it is absolute ("~/" means $HOME).
std::string JoinPath(const std::string& dir, const std::string& name);
std::string ParentDirectory(const std::string& dir);

enum class FileEntryKind {
  Empty,      // nothing typed
  Pattern,    // a pattern (possibly with a directory part): filter the list
  Directory,  // an existing directory: change to it
  File,       // a file name: the dialog's answer
  TooLong,    // the fully qualified name does not fit
  BadName,    // a name that cannot be a file (a missing directory part, ...)
};

struct FileEntry {
  FileEntryKind kind = FileEntryKind::Empty;
  std::string directory;  // Pattern, Directory: the directory to show
  std::string pattern;    // Pattern: the filter
  std::string path;       // File: the fully qualified name
  bool exists = false;    // File: a file of that name is there already
};

// Interprets the file-name field. `capacity` is the size of the record's
// buffer, so a file name must be shorter than it (its NUL included).
FileEntry InterpretFileEntry(const std::string& currentDir, const std::string& typed, size_t capacity);
