// The pipe file's mount: made on the pipe directory with the user's own
// rights (through fusermount3 where the user is not root), ended with the
// program and, through auto_unmount, also when the program dies; and what
// the name below the mount holds from the time no server ran.
#pragma once

#include <cstddef>
#include <string>

struct fuse_session;
struct fuse_lowlevel_ops;

namespace doscalls {

// A session for `ops`, mounted on `dir`; null with the reason when FUSE
// cannot be used here (no /dev/fuse, no fusermount3, the mount refused).
fuse_session* StartPipeFileSession(const std::string& dir, const fuse_lowlevel_ops* ops, size_t opsSize, void* userdata,
                                   std::string* why);

// Below the mount, at `name`: a regular file written while no server ran
// (a shell's redirection made it) or a FIFO left by a server of the FIFO
// kind, with clients waiting in its open, is opened for reading (*fd, -1
// when there is none; `first` gets what a look at the FIFO read) and removed; the name then gets the link that makes
// an open fail at once while no server runs.
void TakeLeftAtName(int dirFd, const std::string& name, int* fd, bool* isFifo, std::string* first);

}  // namespace doscalls
