// The screen image: what each row of a console's view shows, kept so that a
// paint is served without walking the line store. A ring of rows: scrolling
// by one row turns the ring (row 1 is the slot after the old row 1) and
// copies one row, so following the output moves no other row's bytes.
//
// Rows count from 1 at the top, as the view's do. Each row is one stretch of
// the block: its characters (UTF-8, with room for combining marks), then
// spaces up to `stride` bytes, then at `styleOffset` the styles of its cells
// (RowStyles), so that the colours move with the row.
//
// Each slot also knows from which byte on its characters are all spaces, so
// that a copied row moves only the bytes before that (a short line is a few
// bytes of a row's stride). Whoever takes a row to change it through
// ImageRow makes that unknown, until SetImageRowSpaces says it again.
#pragma once

#include <cstddef>

#include "console/text_style.h"
#include "os2.h"

// The styles of one row, one per column (cell), all default while `styled`
// is 0.
struct RowStyles {
  UCHAR styled;  // 1 when some cell is not in the default style
  TextStyle cells[];
};

// Bytes of a RowStyles for a row of `columns` cells, rounded for alignment.
size_t RowStylesBytes(LONG columns);

// Bytes of character room per cell: any character, and combining marks on it.
constexpr LONG IMAGE_BYTES_PER_CELL = 8;

struct ScreenImage {
  char* block;       // rows × pitch bytes (ConsoleAlloc'd); none until the view's first size
  LONG rows;         // rows held: the console's rows when the image was made
  LONG columns;      // cells per row: the console's columns then
  LONG stride;       // bytes of characters per row: IMAGE_BYTES_PER_CELL × columns
  LONG styleOffset;  // bytes from a row's first character to its RowStyles
  LONG pitch;        // bytes from one row's start in the block to the next's
  LONG zero;         // the slot (0-based, from the block's start) that holds row 1
  LONG* spacesFrom;  // per slot: its characters from this byte on are spaces
                     // (stride: not known)
};

// Makes the image `rows` rows of `columns` cells, every one a space in the
// default style, in place of what it held.
void AllocateScreenImage(ScreenImage* image, LONG columns, LONG rows);
void FreeScreenImage(ScreenImage* image);

// The slot (0-based) that holds row `row` (1 to rows).
inline LONG ImageSlot(const ScreenImage* image, LONG row) {
  LONG slot = image->zero + row - 1;
  if (slot >= image->rows) slot -= image->rows;
  return slot;
}

inline char* ImageSlotBytes(const ScreenImage* image, LONG slot) {
  return image->block + static_cast<size_t>(slot) * static_cast<size_t>(image->pitch);
}

// The characters of row `row` (1 to rows), to read: `stride` bytes.
inline const char* ImageRowText(const ScreenImage* image, LONG row) {
  return ImageSlotBytes(image, ImageSlot(image, row));
}

// The characters of row `row` (1 to rows), to change: `stride` bytes. Where
// its spaces start is not known any more.
inline char* ImageRow(const ScreenImage* image, LONG row) {
  const LONG slot = ImageSlot(image, row);
  if (image->spacesFrom) image->spacesFrom[slot] = image->stride;
  return ImageSlotBytes(image, slot);
}

// From which byte on row `row`'s characters are known to be spaces.
inline LONG ImageRowSpacesFrom(const ScreenImage* image, LONG row) {
  return image->spacesFrom ? image->spacesFrom[ImageSlot(image, row)] : image->stride;
}

// Row `row` has been written: its text before byte `text`, spaces from there
// up to byte `spaces`, and nothing after that. `before` is what
// ImageRowSpacesFrom said before the write.
inline void SetImageRowSpaces(ScreenImage* image, LONG row, LONG before, size_t text, size_t spaces) {
  if (!image->spacesFrom) return;
  image->spacesFrom[ImageSlot(image, row)] = static_cast<size_t>(before) <= spaces ? static_cast<LONG>(text) : before;
}

// The cell styles of row `row` (1 to rows).
inline RowStyles* ImageRowStyles(const ScreenImage* image, LONG row) {
  return reinterpret_cast<RowStyles*>(ImageSlotBytes(image, ImageSlot(image, row)) + image->styleOffset);
}

// The row's styles all back to the default (a row drawn without colours).
void ClearImageRowStyles(ScreenImage* image, LONG row);

// Every row spaces in the default style.
void BlankScreenImage(ScreenImage* image);

// Moves the rows by n (positive: up, towards later lines), as the window's
// pixels move: for n > 0 row r gets row r + n's bytes, for n < 0 row r gets
// row r + n's, each row whose source lies inside the image. Rows that receive
// nothing keep their bytes; n of rows or more moves nothing.
void ScrollScreenImage(ScreenImage* image, LONG n);
