// The pipe file: a FUSE file system of our own, mounted on the pipe
// directory, holding the one file NAME. Every lookup of the name gives a
// fresh inode, so every open is a file of its own; an open for writing is a
// client. Clients are served one at a time in the order of their opens: a
// client's writes are answered only at its turn (it waits in write, whatever
// its flags), and its release (its last close) is its disconnect. The
// program's thread answers the kernel's requests itself, in its idle wait and
// when it reads, and a standby thread answers them while it is away; the
// bytes and the states go through a queue.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

#include "os2dos.h"

namespace doscalls {

struct PipeFileSystem;

// What a served client may have queued ahead of the relay's reads: small, so
// the window is never far behind what a fast client has written.
constexpr size_t kPipeFileQueuedAhead = 64 * 1024;
// Clients waiting for their turn; an open past them fails with EBUSY.
constexpr size_t kPipeFileWaitingBound = 1024;

// The pipe file is wanted unless OS2_PIPE=fifo asks for the FIFO.
bool PipeFileWanted();

// The pipe directory is the live mount of another server of `name`: a
// second server must not mount over it.
bool PipeFileServedElsewhere(const std::string& dir, const std::string& name);
// The process serving the pipe file mounted on the directory (0: none).
long PipeFileServerPid(const std::string& dir);
// A mount on the directory whose server has died (every access fails with
// ENOTCONN) is taken away; true when there was one and it has gone.
bool ClearDeadMount(const std::string& dir);

// Mounts the file system on `dir` (held open below the mount by dirFd). A
// file or FIFO left at the name below it is taken in first, as one client,
// and the name below then leads nowhere, so that an open while no server
// runs fails at once. Null, with the reason, when FUSE cannot be used.
std::unique_ptr<PipeFileSystem, void (*)(PipeFileSystem*)> MountPipeFile(const std::string& dir, int dirFd,
                                                                         const std::string& name, std::string* why);

// The pipe's calls on it, from the program's thread.
void PipeFileListen(PipeFileSystem& fs);
// The state for DosPeekNPipe (NP_STATE_*); takes the next client's turn when
// listening. `buffered` gets the bytes ready to read.
ULONG PipeFileState(PipeFileSystem& fs, size_t* buffered);
// Copies up to `count` ready bytes (at most what PipeFileState reported,
// refilled when none are left).
size_t PipeFilePeek(PipeFileSystem& fs, void* buffer, size_t count);
APIRET PipeFileRead(PipeFileSystem& fs, void* buffer, size_t count, ULONG* actual);
// Ends the served client's turn (a client still there is cut off: its writes
// fail with EPIPE from now on) and stops listening.
void PipeFileDisconnect(PipeFileSystem& fs);
bool PipeFileServing(const PipeFileSystem& fs);

}  // namespace doscalls
