// Where the FIFOs of named pipes live and how a pipe name becomes a file name.
#pragma once

#include <string>

#include "os2dos.h"

namespace doscalls {

// \PIPE\NAME (any case) gives NAME in upper case; false for any other name.
bool PipeFileName(const char* pipeName, std::string* fileName);
// $OS2_PIPE_DIR, else $XDG_RUNTIME_DIR/pipe, else /tmp/pipe-<uid>.
std::string PipeDirectoryPath();
// Makes the directory (0700) if it is missing and opens it; refused unless it
// is a real directory of ours that no one else may write to.
APIRET OpenPipeDirectory(int* dirFd);

}  // namespace doscalls
