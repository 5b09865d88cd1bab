// Shared memory: DosAllocSharedMem, DosQueryMem and DosFreeMem. Blocks are
// whole pages mapped for the process; a giveable one may be handed to the
// clipboard, which frees it later with DosFreeMem.
#include <sys/mman.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "os2dos.h"

namespace {

struct Block {
  size_t size;  // whole pages
  ULONG flags;  // as DosQueryMem reports them
};

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

std::map<void*, Block>& Blocks() {
  static std::map<void*, Block> blocks;
  return blocks;
}

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

APIRET DosAllocSharedMem(PPVOID ppb, PCSZ pszName, ULONG cb, ULONG flag) {
  if (!ppb) return ERROR_INVALID_PARAMETER;
  *ppb = nullptr;
  // Named blocks (\SHAREMEM\...) are not offered: nothing here shares memory
  // with another process by name.
  if (pszName) return ERROR_INVALID_NAME;
  if (cb == 0 || !(flag & (PAG_READ | PAG_WRITE | PAG_EXECUTE))) return ERROR_INVALID_PARAMETER;
  if (flag & ~(PAG_READ | PAG_WRITE | PAG_EXECUTE | PAG_COMMIT | OBJ_GIVEABLE | OBJ_GETTABLE))
    return ERROR_INVALID_PARAMETER;
  const size_t size = (static_cast<size_t>(cb) + PageSize() - 1) / PageSize() * PageSize();
  // Every block is committed at once: a read or write never faults, and the
  // pages read as zero until written.
  int protection = PROT_READ;
  if (flag & PAG_WRITE) protection |= PROT_WRITE;
  if (flag & PAG_EXECUTE) protection |= PROT_EXEC;
  void* block = mmap(nullptr, size, protection, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return ERROR_NOT_ENOUGH_MEMORY;
  ULONG state = PAG_COMMIT | PAG_SHARED | PAG_BASE | PAG_READ;
  if (flag & PAG_WRITE) state |= PAG_WRITE;
  if (flag & PAG_EXECUTE) state |= PAG_EXECUTE;
  state |= flag & (OBJ_GIVEABLE | OBJ_GETTABLE);
  std::lock_guard<std::mutex> guard(Lock());
  Blocks()[block] = Block{size, state};
  *ppb = block;
  return NO_ERROR;
}

APIRET DosQueryMem(PVOID pb, PULONG pcb, PULONG pFlag) {
  std::lock_guard<std::mutex> guard(Lock());
  auto found = Blocks().find(pb);
  if (found == Blocks().end()) return ERROR_INVALID_ADDRESS;
  if (pcb) *pcb = static_cast<ULONG>(found->second.size);
  if (pFlag) *pFlag = found->second.flags;
  return NO_ERROR;
}

APIRET DosFreeMem(PVOID pb) {
  std::lock_guard<std::mutex> guard(Lock());
  auto found = Blocks().find(pb);
  if (found == Blocks().end()) return ERROR_INVALID_ADDRESS;
  munmap(found->first, found->second.size);
  Blocks().erase(found);
  return NO_ERROR;
}
