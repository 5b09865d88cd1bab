// What the files of platform/doscalls share: the errno mapping and the hooks
// by which the plain handle calls reach the named pipes.
#pragma once

#include "os2dos.h"

namespace doscalls {

// The Control Program's error for a failed system call's errno.
APIRET ErrorFromErrno(int error);

// Pipe handles live in a range of their own, above any descriptor in use.
constexpr HFILE kPipeHandleBase = 0x40000000u;
inline bool IsPipeHandle(HFILE handle) { return handle >= kPipeHandleBase; }

// The handle calls on a pipe handle (named_pipes.cpp).
APIRET PipeRead(HPIPE pipe, PVOID buffer, ULONG count, PULONG actual);
APIRET PipeClose(HPIPE pipe);
// Unmounts every pipe file (the process is ending).
void EndPipeFilesAtExit();

}  // namespace doscalls
