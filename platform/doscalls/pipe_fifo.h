// The FIFOs of a named pipe and how they let one client in at a time.
//
// A FIFO lets any number of writers in while a reader holds it, so each FIFO
// put at the pipe's path is held open by the server for reading and for
// writing, its capacity one page and full of the server's own filler. A
// client's open succeeds at once (a reader is there), but its first write
// waits: the FIFO is full. Its open, seen by inotify, makes the server put
// the next fresh FIFO at the path; only when the client's turn comes does the
// server close its own write end, raise the capacity and read back exactly
// its filler. So a client cannot finish, nor its shell open the path again,
// before the path leads to a fresh FIFO, and the hang-up of a served FIFO is
// final.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "doscalls/pipe_directory.h"

namespace doscalls {

struct PipeFifo {
  int readFd = -1;
  int writeFd = -1;  // ours, while the FIFO is held full
  int watch = -1;    // inotify's watch for opens of it
  dev_t device = 0;
  ino_t inode = 0;
  size_t filler = 0;       // our bytes in it, read back when its turn comes
  bool uncertain = false;  // a client may have opened it, or may not
};

// Makes a fresh FIFO under `file` in the directory, held full and watched
// for opens. Without inotify (inotifyFd < 0) it is left empty, and clients
// are seen only by what they write or by their hang-up.
bool MakeFilledFifo(int dirFd, const std::string& file, int inotifyFd, PipeFifo* fifo, PipeFailure* why);
// Opens the FIFO that is at `file` (one left by an earlier server, or one we
// could not open before): clients waiting in its open come in with ours. It
// must be a FIFO of ours.
bool OpenLeftFifo(int dirFd, const std::string& file, PipeFifo* fifo, PipeFailure* why);
// Moves the FIFO made under `from` to `to`, over whatever is there.
bool PutInPlace(int dirFd, const std::string& from, const std::string& to, PipeFailure* why);
// The client's turn: our write end goes, the capacity grows to 64 KiB for
// throughput (the page is kept quietly when the system refuses), the filler
// is read back.
void OpenUp(PipeFifo& fifo);
// A new read end in place of the old one, so that a hang-up already seen is
// forgotten and the next writer's is reported.
void ReopenReadEnd(int inotifyFd, PipeFifo& fifo);
void StopWatching(int inotifyFd, PipeFifo& fifo);
void CloseFifo(int inotifyFd, PipeFifo& fifo);
// The file at `file` in the directory is this very FIFO.
bool FifoIsAt(int dirFd, const std::string& file, const PipeFifo& fifo);

}  // namespace doscalls
