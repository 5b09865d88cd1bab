// The process entry: the options first, then the run-time's start-up with the
// relay as main function.
#include <cstdio>

#include "os2.h"
#include "relay/command_line.h"
#include "relay/pipe_relay.h"

// The program's icon in several sizes, built from data/icons.
extern const BYTE* const kVellixIconPngs[];
extern const ULONG kVellixIconSizes[];
extern const ULONG kVellixIconCount;

int main(int argc, char** argv) {
  const int status = RunCommandLine(argc, argv, stdout, stderr);
  if (status >= 0) return status;
  WinSetApplicationIcon(kVellixIconPngs, kVellixIconSizes, kVellixIconCount);
  CrtStart(argc, argv, PipeRelay);
}
