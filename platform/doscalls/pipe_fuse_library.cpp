// Loading libfuse3 by its soname, each call looked up once.
#include "doscalls/pipe_fuse_library.h"

#include <dlfcn.h>

namespace doscalls {

namespace {

// Holds the single table of libfuse3 calls: its pointers stay null until LoadFuse copies in a
// complete set, and Fuse then hands it out read-only.
FuseLibrary& Library() {
  static FuseLibrary library;
  return library;
}

}  // namespace

// Only success is remembered, so a call after a failure tries the load again.
bool LoadFuse(std::string* why) {
  static bool loaded = false;
  if (loaded) return true;
  void* handle = dlopen("libfuse3.so.3", RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* error = dlerror();
    *why = error ? error : "libfuse3.so.3 cannot be loaded";
    return false;
  }
  // Filled locally first, so a library lacking a call leaves the shared table untouched.
  FuseLibrary found;
  bool complete = true;
// The lookups go on past a missing call, so *why names the last one missing.
#define VELLIX_FUSE_LOOKUP(name)                                             \
  found.name = reinterpret_cast<decltype(found.name)>(dlsym(handle, #name)); \
  if (!found.name) {                                                         \
    *why = "libfuse3.so.3 has no " #name;                                    \
    complete = false;                                                        \
  }
  VELLIX_FUSE_CALLS(VELLIX_FUSE_LOOKUP)
#undef VELLIX_FUSE_LOOKUP
  if (!complete) {
    dlclose(handle);
    return false;
  }
  // The handle is never closed from here on, since the pointers lead into the library.
  Library() = found;
  loaded = true;
  return true;
}

const FuseLibrary& Fuse() { return Library(); }

}  // namespace doscalls
