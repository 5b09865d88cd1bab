// libfuse3, loaded when the pipe file is first mounted rather than linked:
// a program that never mounts one (the FIFO asked for, or FUSE missing)
// carries none of it, and its memory is what it was without the pipe file.
#pragma once

#define FUSE_USE_VERSION 35
#include <fuse3/fuse_lowlevel.h>

#include <string>

namespace doscalls {

#define VELLIX_FUSE_CALLS(X)                                                                                          \
  X(fuse_add_direntry)                                                                                                \
  X(fuse_opt_free_args) X(fuse_reply_attr) X(fuse_reply_buf) X(fuse_reply_entry) X(fuse_reply_err) X(fuse_reply_none) \
      X(fuse_reply_open) X(fuse_reply_write) X(fuse_req_interrupt_func) X(fuse_req_interrupted) X(fuse_req_userdata)  \
          X(fuse_session_destroy) X(fuse_session_exited) X(fuse_session_fd) X(fuse_session_mount) X(fuse_session_new) \
              X(fuse_session_process_buf) X(fuse_session_receive_buf) X(fuse_session_unmount) X(fuse_set_log_func)

struct FuseLibrary {
#define VELLIX_FUSE_POINTER(name) decltype(&::name) name = nullptr;
  VELLIX_FUSE_CALLS(VELLIX_FUSE_POINTER)
#undef VELLIX_FUSE_POINTER
};

// Loads the library once; false, with the reason, when it cannot be had.
bool LoadFuse(std::string* why);
// The calls, once LoadFuse has succeeded.
const FuseLibrary& Fuse();

}  // namespace doscalls
