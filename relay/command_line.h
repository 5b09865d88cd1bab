// The program's options, read before anything else starts: --help,
// --version and --pipe-path answer and end the process; without arguments
// the program runs as it always has.
#pragma once

#include <cstdio>

// The exit status for the options in argv, having written their answer to
// `out` or a one-line complaint to `err`; -1 when there are no arguments and
// the program is to run.
int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);
