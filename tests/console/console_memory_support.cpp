// Stand-in for the console layer's memory operations while the hook module's
// own are not in the build: plain calloc/realloc/free, and an immediate abort
// where the real ones would show "Out Of Memory!" and end the program.
#include <cstdio>
#include <cstdlib>

#include "hooks/console_hooks.h"

void* ConsoleAlloc(size_t bytes) {
  void* block = bytes ? std::calloc(1, bytes) : nullptr;
  if (!block) {
    std::fprintf(stderr, "ConsoleAlloc(%zu) failed\n", bytes);
    std::abort();
  }
  return block;
}

void* ConsoleResize(void* block, size_t bytes) {
  void* moved = bytes ? std::realloc(block, bytes) : nullptr;
  if (!moved) {
    std::fprintf(stderr, "ConsoleResize(%zu) failed\n", bytes);
    std::abort();
  }
  return moved;
}

void ConsoleFree(void* block) { std::free(block); }
