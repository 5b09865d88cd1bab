// Where the FIFOs of named pipes live, how a pipe name becomes a file name,
// and the place of one pipe: its directory, the lock that marks the live
// server, and the FIFO at its path.
#pragma once

#include <string>

#include "os2dos.h"

namespace doscalls {

// \PIPE\NAME (any case) gives NAME in upper case; false for any other name.
bool PipeFileName(const char* pipeName, std::string* fileName);

// The pipe directory, in this order: $OS2_PIPE_DIR (a relative one taken
// from the working directory the process started in), else
// $XDG_RUNTIME_DIR/pipe, else $XDG_STATE_HOME/os2/pipe, else
// $HOME/.local/state/os2/pipe (the home from the password database when
// $HOME is unset or relative; a home of / counts as none), else
// /tmp/pipe-<uid>. A relative XDG_RUNTIME_DIR, XDG_STATE_HOME or HOME is
// passed over, as the XDG rules say. Only the last lies where another user
// could make the directory first: `shared` is set for it. A path with a
// control character in it (a newline, say) is no path to give anyone:
// `unprintable` is set, and nothing is made there.
struct PipeDirectoryChoice {
  std::string path;
  const char* from = "";  // what gave the path: a variable's name, or "the home directory"
  bool unprintable = false;
  bool makeParents = false;  // its missing parents are made (0700)...
  std::string parentsFrom;   // ...below this directory ("" for the root)
  bool shared = false;       // no home: a directory everyone may write to
};
PipeDirectoryChoice ChoosePipeDirectory();
std::string PipeDirectoryPath();

// The step at which making a pipe's place or one of its FIFOs failed, with
// the errno of that step: what a message about it names.
enum class PipeStep {
  kNone,
  kDirectory,    // making or opening the directory
  kUnsafe,       // the directory or the FIFO is not a safe one of ours
  kLock,         // the lock file
  kBusy,         // another live server holds the lock
  kFifo,         // making the FIFO
  kOpen,         // opening its ends
  kFill,         // sizing and filling it
  kWatch,        // inotify
  kPutInPlace,   // renaming it to the pipe's path
  kUnprintable,  // the directory's path holds a control character
};
struct PipeFailure {
  PipeStep step = PipeStep::kNone;
  int error = 0;  // errno, 0 when there is none
};
// A short text for the failure ("cannot open the FIFO: Too many open files").
std::string DescribeFailure(const PipeFailure& failure);
// Why the last DosCreateNPipe that failed in making the place failed.
PipeFailure& LastPipeFailure();

// Makes the directory (0700, with its parents below the home) if it is
// missing and opens it; refused unless it is a real directory of ours that no
// one else may write to. One of ours that others may read or enter is made
// private (0700).
APIRET OpenPipeDirectory(int* dirFd, PipeFailure* why);

// The place of pipe `name`: the directory, the lock, and a FIFO at the path
// (made 0600 when missing; one left by an earlier server is kept, since a
// client may already wait in its open). Refused when something other than a
// FIFO of ours is at the path, or another server holds the lock.
// Without `withFifo` only the directory and the lock (the pipe file's place).
APIRET MakePipePlace(const std::string& name, int* dirFd, int* lockFd, PipeFailure* why, bool withFifo = true);
// The FIFO at the path of pipe `name` in the directory, as MakePipePlace makes it.
APIRET PlacePipeFifo(int dirFd, const std::string& name, PipeFailure* why);

// What the pipe file leaves at the name below its mount: a link into a
// directory that cannot exist, so that while no server runs an open of the
// path fails at once ("No such file or directory"), even one that would
// create the file, instead of waiting unseen or writing a file nobody reads.
constexpr char kNoServerLink[] = "/proc/no server runs for this pipe/pipe";

}  // namespace doscalls
