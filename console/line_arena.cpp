// The arena of a console's LineNodes and the index of every
// LINE_INDEX_SPACING-th node. The list only grows at its end, and its last
// node is the one replaced, so the node made last is nearly always the one
// released next: its room is reused at once. Any other node released keeps
// its room until the lines are cleared.
#include "console/line_arena.h"

#include <cstdint>
#include <cstring>

#include "console/memory.h"

// The marks of a LineNode share one byte with nothing else, so a node costs
// its two links, that byte and its text.
static_assert(offsetof(LineNode, text) == 2 * sizeof(void*) + 1);

namespace {

// Blocks are small enough that running out of memory is seen within a few
// hundred lines, large enough that their own cost is lost in them.
constexpr size_t BLOCK_BYTES = 4096;
constexpr size_t NODE_ALIGN = alignof(LineNode);

struct ArenaBlock {
  ArenaBlock* previous;  // the block filled before this one
  size_t size;           // bytes of room in `room`
  size_t used;
  alignas(LineNode) unsigned char room[];
};

size_t NodeBytes(size_t textBytes) {
  size_t bytes = offsetof(LineNode, text) + textBytes + 1;
  return (bytes + NODE_ALIGN - 1) & ~(NODE_ALIGN - 1);
}

}  // namespace

struct LineArena {
  ArenaBlock* current;
  LineNode* newest;  // the node made last, while it is still in use
  size_t newestBytes;
  LineNode** index;  // index[i] is node i * LINE_INDEX_SPACING + 1
  unsigned long indexCount;
  unsigned long indexRoom;
  unsigned long nodes;  // nodes appended since the last clear
};

namespace {

LineArena* ArenaOf(ConsoleRecord* console) {
  if (!console->lineArena) console->lineArena = static_cast<LineArena*>(ConsoleAlloc(sizeof(LineArena)));
  return console->lineArena;
}

}  // namespace

LineNode* NewLineNode(ConsoleRecord* console, size_t textBytes) {
  LineArena* arena = ArenaOf(console);
  const size_t bytes = NodeBytes(textBytes);
  ArenaBlock* block = arena->current;
  if (!block || block->size - block->used < bytes) {
    const size_t size = bytes > BLOCK_BYTES ? bytes : BLOCK_BYTES;
    auto* fresh = static_cast<ArenaBlock*>(ConsoleAlloc(offsetof(ArenaBlock, room) + size));
    fresh->previous = block;
    fresh->size = size;
    arena->current = block = fresh;
  }
  auto* node = reinterpret_cast<LineNode*>(block->room + block->used);
  std::memset(node, 0, bytes);  // room given back and taken again is not zero any more
  block->used += bytes;
  arena->newest = node;
  arena->newestBytes = bytes;
  return node;
}

void ReleaseLineNode(ConsoleRecord* console, LineNode* node) {
  LineArena* arena = console->lineArena;
  if (!arena || node != arena->newest) return;
  arena->current->used -= arena->newestBytes;
  arena->newest = nullptr;
}

void ReleaseAllLineNodes(ConsoleRecord* console) {
  LineArena* arena = console->lineArena;
  if (!arena) return;
  for (ArenaBlock* block = arena->current; block;) {
    ArenaBlock* previous = block->previous;
    ConsoleFree(block);
    block = previous;
  }
  if (arena->index) ConsoleFree(arena->index);
  ConsoleFree(arena);
  console->lineArena = nullptr;
}

void IndexAppendedNode(ConsoleRecord* console, LineNode* node) {
  LineArena* arena = ArenaOf(console);
  if (arena->nodes++ % LINE_INDEX_SPACING != 0) return;
  if (arena->indexCount == arena->indexRoom) {
    const unsigned long room = arena->indexRoom ? arena->indexRoom * 2 : 64;
    arena->index = static_cast<LineNode**>(ConsoleResize(arena->index, room * sizeof(LineNode*)));
    arena->indexRoom = room;
  }
  arena->index[arena->indexCount++] = node;
}

void IndexReplacedNode(ConsoleRecord* console, const LineNode* old, LineNode* node) {
  LineArena* arena = console->lineArena;
  if (arena && arena->indexCount && arena->index[arena->indexCount - 1] == old)
    arena->index[arena->indexCount - 1] = node;
}

LineNode* IndexedNodeNear(const ConsoleRecord* console, unsigned long wanted, unsigned long* number) {
  const LineArena* arena = console->lineArena;
  if (!arena || !arena->indexCount || wanted < 1) return nullptr;
  unsigned long slot = (wanted - 1) / LINE_INDEX_SPACING;
  if (slot >= arena->indexCount) slot = arena->indexCount - 1;
  // The entry after is nearer when line `wanted` lies in the second half.
  if (slot + 1 < arena->indexCount && (wanted - 1) % LINE_INDEX_SPACING > LINE_INDEX_SPACING / 2) ++slot;
  *number = slot * LINE_INDEX_SPACING + 1;
  return arena->index[slot];
}
