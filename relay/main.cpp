// The process entry: the options first, then the run-time's start-up with the
// relay as main function.
#include <cstdio>

#include "os2.h"
#include "relay/command_line.h"
#include "relay/pipe_relay.h"

int main(int argc, char** argv) {
  const int status = RunCommandLine(argc, argv, stdout, stderr);
  if (status >= 0) return status;
  CrtStart(argc, argv, PipeRelay);
}
