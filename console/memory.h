// The console layer's memory: zero-filled blocks that never come back
// empty-handed, and a softer resize for work that can give up instead.
#pragma once

#include <cstddef>

// ConsoleAlloc and ConsoleResize never return empty-handed: on failure (also
// for zero bytes) they have the window report "Out Of Memory!" and end the
// program once the main window is closed, with exit status 1.
// A zero-filled block of the size.
void* ConsoleAlloc(size_t bytes);
// The block at the new size, its contents kept up to the smaller size; none
// given: a new zero-filled block.
void* ConsoleResize(void* block, size_t bytes);
// Gives the block back to the heap (none is allowed).
void ConsoleFree(void* block);
// For work that can give up instead: like ConsoleResize (none: a new block),
// but when memory is short it gives none and leaves the block as it was.
void* ConsoleTryResize(void* block, size_t bytes);

// Tests only: make the allocation that comes `countdown` calls from now fail
// (0 disarms). Also set from the environment variable VELLIX_FAIL_ALLOC_AFTER.
void ConsoleFailAllocationAfter(unsigned long countdown);
