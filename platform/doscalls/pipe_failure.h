// Why a named pipe could not be made, told in words: the place is looked at
// once the creation has failed, so the creation itself stays as it is.
#pragma once

namespace doscalls {

// Writes our process id into the lock we hold, so that a server refused
// because of us can say who holds the pipe.
void WriteLockOwner(int lockFd);

}  // namespace doscalls
