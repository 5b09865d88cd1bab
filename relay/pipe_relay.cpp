// The pipe relay, the program's main function: names the application, makes
// \PIPE\VELLIX and serves it for the life of the process, one client after
// another, printing every byte a client sends on standard output.
#include "relay/pipe_relay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "hooks/console_hooks.h"

namespace {

const char* const kPipeName = kVellixPipeName;

char AppTitle[64];
// The usage text ends with where the pipe is on this machine, which is only
// known at run time; the path may be as long as a path gets.
char UsageText[1024 + 3 * 4096];
HPIPE PipeHandle;  // never closed: the process end releases it

void BuildUsageText() {
  char path[4096];
  if (DosQueryNPipePath(kPipeName, path, sizeof path) != NO_ERROR) std::strcpy(path, "(unknown)");
  std::snprintf(UsageText, sizeof UsageText,
                "Usage: 1. Run this application\n"
                "        2. Redirect the output of your text window or screen\n"
                "           to the following path: \\PIPE\\VELLIX\n"
                "\n"
                "Example: MYPROGRAM >\\PIPE\\VELLIX\n"
                "          (type it at an OS/2 prompt)\n"
                "\n"
                "On this machine \\PIPE\\VELLIX is the pipe file\n"
                "  %s\n"
                "so from a shell: ls -l > %s\n"
                "\n"
                "Vellix, a console window for character-mode programs",
                path, path);
}

// Without a console layer there is no window. With no display at all the
// text goes to the process's own standard output, and the user is told so
// once; a display that is there but gave no window (it could not be opened,
// memory ran out, no font) is a failure the user must hear of: false then,
// after one line that says why.
bool SayThereIsNoWindow() {
  char why[512];
  const ULONG failure = WinQueryStartFailure(why, sizeof why);
  if (failure != PMSF_NONE && failure != PMSF_NO_DISPLAY) {
    CrtFprintf(crtStderr, "vellix: cannot make the window: %s\n", why);
    return false;
  }
  char path[4096];
  if (DosQueryNPipePath(kPipeName, path, sizeof path) != NO_ERROR) std::strcpy(path, "?");
  CrtFprintf(crtStderr, "vellix: no display, so no window: relaying %s (%s) to standard output\n", kPipeName, path);
  // No window will ever take a close request, so one ends the program.
  CrtSetCloseRequestHandler(nullptr);
  return true;
}

// A text console has nothing to show for a zero byte, but the bytes after one
// are still the client's text: close the gaps, so that printing the buffer
// as a text shows all of them.
void DropZeroBytes(char* buffer, ULONG count) {
  if (!std::memchr(buffer, '\0', count)) return;  // the usual read: none to drop
  char* end = std::remove(buffer, buffer + count, '\0');
  std::fill(end, buffer + count, '\0');
}

// What the reads of the client so far tell the console about the next.
struct ReadsSoFar {
  bool lineOpen = false;     // the last read ended inside a line
  bool lastBrought = false;  // the last pass read bytes (none came up empty since)
};

int ArrivalOf(const ReadsSoFar& reads) {
  return (reads.lineOpen ? ARRIVAL_CONTINUES_LINE : 0) | (reads.lastBrought ? ARRIVAL_FOLLOWS_READ : 0);
}

// Prints what one read brought, telling the console that its lines came
// now (a read of nothing, as most polls of an idle client are, tells it
// nothing). The run-time holds the text of a line until its end, so a line
// the last read left open reaches the console with this read, but came
// with an earlier one.
void PrintRead(const char* buffer, ReadsSoFar* reads) {
  const size_t length = std::strlen(buffer);
  if (length == 0) {
    CrtPrintf("%s", buffer);
    reads->lastBrought = false;
    return;
  }
  hooks::BeginArrival(1, ArrivalOf(*reads));
  CrtPrintf("%s", buffer);
  hooks::EndArrival(1);
  reads->lineOpen = buffer[length - 1] != '\n';
  reads->lastBrought = true;
}

// The box says only that the pipe could not be made; standard error gets
// where and why, for whoever started the program from a shell. It is the
// process's own standard error, written past the stream: the stream of
// handle 2 leads into the console window, where that shell never sees it.
void SayWhyThereIsNoPipe(APIRET rc) {
  char reason[2 * 4096 + 256];
  if (DosQueryNPipeFailure(kPipeName, reason, sizeof reason) != NO_ERROR)
    std::snprintf(reason, sizeof reason, "error %lu", static_cast<unsigned long>(rc));
  char line[sizeof reason + 64];
  const int length = std::snprintf(line, sizeof line, "vellix: cannot create %s: %s\n", kPipeName, reason);
  ULONG written = 0;
  DosWrite(2, line, static_cast<ULONG>(std::min<int>(length, sizeof line - 1)), &written);
}

}  // namespace

int PipeRelay(int argc, char** argv) {
  (void)argc;
  (void)argv;
  char version[16];
  std::snprintf(version, sizeof version, "%3.1f", kVellixVersion);
  std::snprintf(AppTitle, sizeof AppTitle, "%s V%s", "The Vellix Interface", version);
  BuildUsageText();
  hooks::SetAboutText(AppTitle, UsageText);
  hooks::SetAppTitle(AppTitle);
  hooks::SetConsoleTitle(0, "Text Console");

  const APIRET rc =
      DosCreateNPipe(kPipeName, &PipeHandle, NP_ACCESS_INBOUND | NP_NOINHERIT, NP_NOWAIT | NP_TYPE_BYTE | 1, 81, 81, 0);
  if (rc != NO_ERROR) {
    SayWhyThereIsNoPipe(rc);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Could Not Create Pipe", "Error Message", 2000,
                  MB_OK | MB_ERROR | MB_MOVEABLE);
    return -1;
  }
  DosSetPriority(PRTYS_THREAD, PRTYC_REGULAR, 0, 0);

  char buffer[81];
  ULONG state = NP_STATE_DISCONNECTED;
  bool firstPass = true;
  ReadsSoFar reads;
  for (;;) {
    const int yielded = hooks::Yield();
    if (firstPass) {
      firstPass = false;
      if (!yielded && !SayThereIsNoWindow()) return 1;
    }
    ULONG peeked = 0;
    AVAILDATA available = {};
    DosPeekNPipe(PipeHandle, buffer, sizeof buffer, &peeked, &available, &state);
    switch (state) {
      case NP_STATE_DISCONNECTED:
        reads.lastBrought = false;
        DosConnectNPipe(PipeHandle);
        break;
      case NP_STATE_CONNECTED: {
        std::memset(buffer, 0, sizeof buffer);
        ULONG read = 0;
        DosRead(PipeHandle, buffer, sizeof buffer - 1, &read);
        DropZeroBytes(buffer, read);
        PrintRead(buffer, &reads);
        break;
      }
      case NP_STATE_CLOSING: {
        // The client is gone, but what it wrote before it closed may still
        // fill the pipe: print it all, one read per pass, and end the client
        // with its line break only when the pipe is empty.
        std::memset(buffer, 0, sizeof buffer);
        ULONG read = 0;
        DosRead(PipeHandle, buffer, sizeof buffer - 1, &read);
        DropZeroBytes(buffer, read);
        if (read > 0) {
          PrintRead(buffer, &reads);
          break;
        }
        reads.lastBrought = false;
        hooks::BeginArrival(1, ArrivalOf(reads));
        CrtPrintf("%s\n", buffer);
        hooks::EndArrival(1);
        reads = ReadsSoFar{};
        // The client's colours end with it: the next client starts in the
        // default ones, and no byte is added to the text for it.
        CrtFlush(crtStdout);
        hooks::ResetTextStyle(1);
        DosDisConnectNPipe(PipeHandle);
        break;
      }
      default:  // listening: wait for a client
        break;
    }
  }
}
