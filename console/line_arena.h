// Where a console's LineNodes live: laid end to end in large blocks taken
// through ConsoleAlloc, instead of one heap block each, and released all at
// once when the lines are cleared; with an index of every LINE_INDEX_SPACING-th
// node, so that finding line n walks at most half that far.
#pragma once

#include <cstddef>

#include "console/console_record.h"

constexpr unsigned long LINE_INDEX_SPACING = 4096;

// A zero-filled node with room for `textBytes` bytes of text and the terminator.
LineNode* NewLineNode(ConsoleRecord* console, size_t textBytes);
// Gives a node's room back: at once when it is the last one made, otherwise
// when the lines are cleared.
void ReleaseLineNode(ConsoleRecord* console, LineNode* node);
// Releases every node, the blocks and the index.
void ReleaseAllLineNodes(ConsoleRecord* console);

// The index follows the list. A node linked at its end: every
// LINE_INDEX_SPACING-th one, from the first, is added to the index.
void IndexAppendedNode(ConsoleRecord* console, LineNode* node);
// The last node replaced by another: the new one takes the old one's entry,
// if it had one.
void IndexReplacedNode(ConsoleRecord* console, const LineNode* old, LineNode* node);
// The indexed node nearest to line `wanted` (1 to the node count) and its
// number, or none while nothing is indexed.
LineNode* IndexedNodeNear(const ConsoleRecord* console, unsigned long wanted, unsigned long* number);
