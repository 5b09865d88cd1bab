// The program's options. They are looked at before the run-time starts the
// console layer, so asking for help never opens a window or makes the pipe.
#include "relay/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os2.h"
#include "relay/pipe_relay.h"

namespace {

enum class Option { Help, Version, PipePath, Unknown };

Option OptionOf(const char* arg) {
  if (std::strcmp(arg, "--help") == 0) return Option::Help;
  if (std::strcmp(arg, "--version") == 0) return Option::Version;
  if (std::strcmp(arg, "--pipe-path") == 0) return Option::PipePath;
  return Option::Unknown;
}

// The file behind the pipe name, as the pipe layer resolves it; nothing is
// made.
bool PipePath(char* path, ULONG size) { return DosQueryNPipePath(kVellixPipeName, path, size) == NO_ERROR; }

void PrintHelp(std::FILE* out) {
  char path[4096];
  if (!PipePath(path, sizeof path)) std::strcpy(path, "(unknown)");
  std::fprintf(out,
               "Usage: vellix [--help | --version | --pipe-path]\n"
               "\n"
               "Shows in a window everything that programs write into the named pipe %s,\n"
               "one program after another. On this machine the pipe is the pipe file\n"
               "  %s\n"
               "each open of it one program, served in turn; while vellix is not running,\n"
               "opening it fails at once. Without a display the text goes to standard\n"
               "output instead.\n"
               "\n"
               "Options:\n"
               "  --help       print this help and exit\n"
               "  --version    print the version and exit\n"
               "  --pipe-path  print the pipe file's path and exit; nothing is created\n"
               "\n"
               "Example:\n"
               "  vellix &\n"
               "  P=$(vellix --pipe-path)\n"
               "  make 2>&1 | tee \"$P\"\n"
               "\n"
               "OS2_PIPE=fifo makes the pipe a FIFO instead (as where FUSE cannot be used);\n"
               "clients that open a FIFO at the same instant may share one line. The manual\n"
               "page vellix(1) tells which environment variables choose the pipe's directory\n"
               "and the display.\n",
               kVellixPipeName, path);
}

// An argument is echoed in an error whole only while it stays readable.
constexpr size_t kEchoedBytes = 64;

void Refuse(std::FILE* err, const char* what, const char* arg) {
  const size_t length = std::strlen(arg);
  std::fprintf(err, "vellix: %s '%.*s%s'; see 'vellix --help'\n", what,
               static_cast<int>(std::min(length, kEchoedBytes)), arg, length > kEchoedBytes ? "..." : "");
}

}  // namespace

int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err) {
  if (argc < 2) return -1;
  // Every argument is checked first: a mistyped one is never half obeyed.
  for (int i = 1; i < argc; ++i) {
    if (OptionOf(argv[i]) != Option::Unknown) continue;
    Refuse(err, argv[i][0] == '-' ? "unknown option" : "unexpected argument", argv[i]);
    return 2;
  }
  switch (OptionOf(argv[1])) {
    case Option::Help: PrintHelp(out); break;
    case Option::Version: {
      char version[16];
      std::snprintf(version, sizeof version, "%3.1f", kVellixVersion);
      std::fprintf(out, "vellix %s\n", version);
      break;
    }
    case Option::PipePath: {
      char path[4096];
      if (!PipePath(path, sizeof path)) {
        // A path is one line: one with a newline in it is not given.
        std::fprintf(err,
                     "vellix: the pipe's path cannot be told: it would hold a control character "
                     "(see OS2_PIPE_DIR, XDG_RUNTIME_DIR, XDG_STATE_HOME, HOME)\n");
        return 1;
      }
      std::fprintf(out, "%s\n", path);
      break;
    }
    case Option::Unknown: break;
  }
  // An answer that could not be written (a closed or full output) is a failure.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "vellix: cannot write the answer: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
