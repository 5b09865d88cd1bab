// The pipe file's handlers of the kernel's requests: the one file and its
// directory, an open for writing as a client in the order of the opens, a
// write taken into the served client's queue up to its bound or held until
// its turn, an interrupt ending a held write. They run on the program's
// thread or on the standby, under the one mutex for what they share.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "doscalls/pipe_file_state.h"
#include "doscalls/pipe_file_system.h"

namespace doscalls {

namespace {

PipeFileSystem& Of(fuse_req_t req) { return *static_cast<PipeFileSystem*>(Fuse().fuse_req_userdata(req)); }

// News for the program (a client, bytes, a release): found directly when
// its own thread took the request; from the standby, counted and then
// written to the eventfd, in that order, so that the eventfd never holds
// news the count does not show (the program reads it only then).
void Wake(PipeFileSystem& fs) {
  if (!OnPipeFileStandby()) {
    fs.news = true;
    return;
  }
  fs.standbyNews.fetch_add(1, std::memory_order_release);
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fs.wakeFd, &one, sizeof one);
}

// Everything the file system shows belongs to the user who mounted it.
struct stat OwnedAttributes(const PipeFileSystem& fs, fuse_ino_t inode, mode_t mode, nlink_t links) {
  struct stat st = {};
  st.st_ino = inode;
  st.st_mode = mode;
  st.st_nlink = links;
  st.st_uid = fs.uid;
  st.st_gid = fs.gid;
  return st;
}

struct stat RootAttributes(const PipeFileSystem& fs) {
  return OwnedAttributes(fs, FUSE_ROOT_ID, S_IFDIR | 0700, 2);
}

struct stat FileAttributes(const PipeFileSystem& fs, fuse_ino_t inode) {
  struct stat st = OwnedAttributes(fs, inode, S_IFREG | 0600, 1);
  st.st_blksize = kPipeFileBlockSize;
  return st;
}

void OnLookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
  PipeFileSystem& fs = Of(req);
  if (parent != FUSE_ROOT_ID || fs.name != name) {
    Fuse().fuse_reply_err(req, ENOENT);
    return;
  }
  fuse_entry_param entry = {};
  {
    std::lock_guard<std::mutex> hold(fs.mutex);
    entry.ino = fs.nextInode++;
    fs.inodes.insert(entry.ino);
  }
  // No caching: the next lookup of the name asks again and gets a new inode.
  entry.generation = 1;
  entry.attr = FileAttributes(fs, entry.ino);
  Fuse().fuse_reply_entry(req, &entry);
}

void OnForget(fuse_req_t req, fuse_ino_t inode, uint64_t) {
  PipeFileSystem& fs = Of(req);
  {
    std::lock_guard<std::mutex> hold(fs.mutex);
    fs.inodes.erase(inode);
  }
  Fuse().fuse_reply_none(req);
}

void OnGetattr(fuse_req_t req, fuse_ino_t inode, fuse_file_info*) {
  PipeFileSystem& fs = Of(req);
  const struct stat st = inode == FUSE_ROOT_ID ? RootAttributes(fs) : FileAttributes(fs, inode);
  Fuse().fuse_reply_attr(req, &st, 0);
}

// A shell's `>` truncates: there is nothing to truncate, and that is fine.
void OnSetattr(fuse_req_t req, fuse_ino_t inode, struct stat*, int, fuse_file_info*) {
  if (inode == FUSE_ROOT_ID) {
    Fuse().fuse_reply_err(req, EPERM);
    return;
  }
  const struct stat st = FileAttributes(Of(req), inode);
  Fuse().fuse_reply_attr(req, &st, 0);
}

void OnOpen(fuse_req_t req, fuse_ino_t inode, fuse_file_info* fi) {
  PipeFileSystem& fs = Of(req);
  if (inode == FUSE_ROOT_ID || (fi->flags & O_ACCMODE) == O_RDONLY) {
    Fuse().fuse_reply_err(req, EACCES);  // the pipe is written to, never read
    return;
  }
  std::lock_guard<std::mutex> hold(fs.mutex);
  if (fs.waiting.size() >= kPipeFileWaitingBound) {
    Fuse().fuse_reply_err(req, EBUSY);
    return;
  }
  const uint64_t id = fs.nextClient++;
  fs.clients.emplace(id, PipeFileClient{});
  fs.waiting.push_back(id);
  fi->fh = id;
  fi->direct_io = 1;
  fi->nonseekable = 1;
  fi->keep_cache = 0;
  if (Fuse().fuse_reply_open(req, fi) != 0) {  // the opener was interrupted: no client after all
    fs.clients.erase(id);
    fs.waiting.pop_back();
    return;
  }
  Wake(fs);
}

// An open for reading and writing is a client too; its reads see the end.
void OnRead(fuse_req_t req, fuse_ino_t, size_t, off_t, fuse_file_info*) { Fuse().fuse_reply_buf(req, nullptr, 0); }

void OnInterrupt(fuse_req_t req, void* data) {
  PipeFileSystem& fs = Of(req);
  std::lock_guard<std::mutex> hold(fs.mutex);
  auto found = fs.clients.find(reinterpret_cast<uintptr_t>(data));
  if (found == fs.clients.end() || found->second.heldWrite != req) return;
  found->second.heldWrite = nullptr;
  found->second.held.Clear();
  Fuse().fuse_reply_err(req, EINTR);  // nothing of it was taken
}

void OnWrite(fuse_req_t req, fuse_ino_t, const char* bytes, size_t size, off_t, fuse_file_info* fi) {
  PipeFileSystem& fs = Of(req);
  const uint64_t id = fi->fh;
  // An interrupt taken before the write is held below finds nothing to end;
  // the write then sees it as interrupted (both under the mutex).
  Fuse().fuse_req_interrupt_func(req, OnInterrupt, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
  std::lock_guard<std::mutex> hold(fs.mutex);
  auto found = fs.clients.find(id);
  if (found == fs.clients.end() || found->second.cutOff) {
    Fuse().fuse_reply_err(req, EPIPE);
    return;
  }
  if (id == fs.served && fs.queued.size() < kPipeFileQueuedAhead) {
    const bool wasEmpty = fs.queued.empty();
    fs.queued.insert(fs.queued.end(), bytes, bytes + size);
    Fuse().fuse_reply_write(req, size);
    if (wasEmpty) Wake(fs);
    return;
  }
  if (Fuse().fuse_req_interrupted(req)) {
    Fuse().fuse_reply_err(req, EINTR);
    return;
  }
  const bool served = id == fs.served && size <= fs.servedRoom.size();
  char* copy = served ? fs.servedRoom.data() : static_cast<char*>(std::malloc(size ? size : 1));
  if (!copy) {
    Fuse().fuse_reply_err(req, ENOMEM);
    return;
  }
  std::memcpy(copy, bytes, size);
  found->second.heldWrite = req;
  found->second.held = {copy, size, !served};
}

void OnFlush(fuse_req_t req, fuse_ino_t, fuse_file_info*) { Fuse().fuse_reply_err(req, 0); }

void OnRelease(fuse_req_t req, fuse_ino_t, fuse_file_info* fi) {
  PipeFileSystem& fs = Of(req);
  {
    std::lock_guard<std::mutex> hold(fs.mutex);
    auto found = fs.clients.find(fi->fh);
    if (found != fs.clients.end()) {
      if (found->second.cutOff)
        fs.clients.erase(found);
      else
        found->second.released = true;  // a waiting one still gets its turn: its line break
      if (fi->fh == fs.served) Wake(fs);
    }
  }
  Fuse().fuse_reply_err(req, 0);
}

void OnReaddir(fuse_req_t req, fuse_ino_t inode, size_t size, off_t offset, fuse_file_info*) {
  PipeFileSystem& fs = Of(req);
  if (inode != FUSE_ROOT_ID) {
    Fuse().fuse_reply_err(req, ENOTDIR);
    return;
  }
  const struct stat root = RootAttributes(fs), file = FileAttributes(fs, FUSE_ROOT_ID + 1);
  const struct {
    const char* name;
    const struct stat* st;
  } entries[] = {{".", &root}, {"..", &root}, {fs.name.c_str(), &file}};
  std::vector<char> buffer(size);
  size_t used = 0;
  for (off_t at = offset; at < static_cast<off_t>(std::size(entries)); ++at) {
    const size_t need =
        Fuse().fuse_add_direntry(req, buffer.data() + used, size - used, entries[at].name, entries[at].st, at + 1);
    if (need > size - used) break;
    used += need;
  }
  Fuse().fuse_reply_buf(req, buffer.data(), used);
}

void Refuse(fuse_req_t req) { Fuse().fuse_reply_err(req, EPERM); }
void OnMknod(fuse_req_t req, fuse_ino_t, const char*, mode_t, dev_t) { Refuse(req); }
void OnMkdir(fuse_req_t req, fuse_ino_t, const char*, mode_t) { Refuse(req); }
void OnUnlink(fuse_req_t req, fuse_ino_t, const char*) { Refuse(req); }
void OnSymlink(fuse_req_t req, const char*, fuse_ino_t, const char*) { Refuse(req); }
void OnRename(fuse_req_t req, fuse_ino_t, const char*, fuse_ino_t, const char*, unsigned) { Refuse(req); }
void OnLink(fuse_req_t req, fuse_ino_t, fuse_ino_t, const char*) { Refuse(req); }
void OnCreate(fuse_req_t req, fuse_ino_t, const char*, mode_t, fuse_file_info*) { Refuse(req); }

void OnInit(void*, fuse_conn_info* conn) {
  conn->want &= ~(FUSE_CAP_WRITEBACK_CACHE | FUSE_CAP_ASYNC_DIO);
  conn->max_write = kPipeFileBlockSize;  // what the queue has room for past its bound
}

}  // namespace

const fuse_lowlevel_ops& PipeFileOperations() {
  static const fuse_lowlevel_ops ops = [] {
    fuse_lowlevel_ops o = {};
    o.init = OnInit;
    o.lookup = OnLookup;
    o.forget = OnForget;
    o.getattr = OnGetattr;
    o.setattr = OnSetattr;
    o.mknod = OnMknod;
    o.mkdir = OnMkdir;
    o.unlink = OnUnlink;
    o.rmdir = OnUnlink;
    o.symlink = OnSymlink;
    o.rename = OnRename;
    o.link = OnLink;
    o.open = OnOpen;
    o.read = OnRead;
    o.write = OnWrite;
    o.flush = OnFlush;
    o.release = OnRelease;
    o.readdir = OnReaddir;
    o.create = OnCreate;
    return o;
  }();
  return ops;
}

}  // namespace doscalls
