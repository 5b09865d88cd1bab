// The console layer's memory: zero-filled blocks that never come back
// empty-handed, and a softer resize for work that can give up instead.
#pragma once

#include <cstddef>

// ConsoleAlloc gives a zero-filled block; ConsoleResize keeps the contents up
// to the smaller size (none: a new block). Neither returns empty-handed: on
// failure (also for zero bytes) they have the window report "Out Of Memory!"
// and end the program once the main window is closed, with exit status 1.
void* ConsoleAlloc(size_t bytes);
void* ConsoleResize(void* block, size_t bytes);
void ConsoleFree(void* block);
// For work that can give up instead: like ConsoleResize (none: a new block),
// but when memory is short it gives none and leaves the block as it was.
void* ConsoleTryResize(void* block, size_t bytes);

// Tests only: make the allocation that comes `countdown` calls from now fail
// (0 disarms). Also set from the environment variable VELLIX_FAIL_ALLOC_AFTER.
void ConsoleFailAllocationAfter(unsigned long countdown);
