// What the pipe file's request handlers and its reader share: the clients
// in the order of their opens, the served client's queue, the device and the
// standby, and the program's own part; and the handlers.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "doscalls/pipe_file_standby.h"
#include "doscalls/pipe_fuse_library.h"

namespace doscalls {

// Large, so that stdio clients write in big pieces; also the most one
// request carries.
constexpr blksize_t kPipeFileBlockSize = 128 * 1024;

// The standby thread takes no memory through operator new for a write:
// under memory pressure the program's new-handler (its out-of-memory stop)
// would run on that thread. The queue is made once at its full size, and so
// is the room for the served client's one held write, so the client whose
// text the program is taking never fails for want of memory; a waiting
// client's held write comes from malloc, and one that cannot be held gets
// ENOMEM.
struct PipeFileHeldBytes {
  char* bytes = nullptr;
  size_t size = 0;
  bool own = false;  // malloc'd, else in the served client's room
  void Clear() {
    if (own) std::free(bytes);
    bytes = nullptr;
    size = 0;
    own = false;
  }
};

struct PipeFileClient {
  bool released = false;           // its last close has come
  bool cutOff = false;             // its turn was ended while it was still open
  fuse_req_t heldWrite = nullptr;  // its one write waiting for its turn, or for room
  PipeFileHeldBytes held;
};

struct PipeFileSystem {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  fuse_session* session = nullptr;
  PipeFileDevice device;
  PipeFileStandby standby;
  int wakeFd = -1;                       // the standby's news for the idle wait
  std::atomic<uint64_t> standbyNews{0};  // counted before each write to wakeFd

  // The program's thread's own: its receiving buffer, the idle wait's
  // sources, news of its own requests, and when the device was last found
  // empty: until the idle wait's next sleep, its poll is what tells of a new
  // request.
  fuse_buf buffer = {};
  int deviceSource = 0;
  int wakeSource = 0;
  int leftSource = 0;
  bool news = false;
  uint64_t standbyNewsRead = 0;  // the standby's news taken from the eventfd
  uint64_t emptyAtSleep = UINT64_MAX;
  uint64_t emptyAtPass = 0;

  std::mutex mutex;  // guards what follows, up to the program's own part
  fuse_ino_t nextInode = FUSE_ROOT_ID + 1;
  std::unordered_set<fuse_ino_t> inodes;  // the file's inodes the kernel still knows
  uint64_t nextClient = 1;
  std::unordered_map<uint64_t, PipeFileClient> clients;
  std::deque<uint64_t> waiting;  // in the order of their opens
  uint64_t served = 0;           // 0: none
  std::vector<char> queued;      // the served client's bytes the program has not taken
  std::vector<char> servedRoom;  // the served client's held write
  bool servedGone = false;

  // The program's own part.
  bool listening = false;
  int leftFd = -1;  // a file or FIFO found at the name below the mount: the first client
  bool leftIsFifo = false;
  bool servingLeft = false;
  bool leftEnded = false;
  std::vector<char> taken;  // bytes taken from the queue, read 80 at a time
  size_t start = 0;
};

// The handlers of the kernel's requests, run on whichever thread takes them.
const fuse_lowlevel_ops& PipeFileOperations();

}  // namespace doscalls
