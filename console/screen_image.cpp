// The screen image's block, its blanking, and scrolling the ring.
#include "console/screen_image.h"

#include <algorithm>
#include <cstring>

#include "console/memory.h"

namespace {

// A row gets another's characters and styles; rows without colours (the
// most) copy nothing of their styles but the mark. Past the bytes where
// both rows are spaces the two are the same already.
void CopyImageRow(ScreenImage* image, LONG to, LONG from) {
  const LONG targetSlot = ImageSlot(image, to);
  const LONG sourceSlot = ImageSlot(image, from);
  char* target = ImageSlotBytes(image, targetSlot);
  const char* source = ImageSlotBytes(image, sourceSlot);
  LONG* spacesFrom = image->spacesFrom;
  const LONG differ = std::max(spacesFrom[targetSlot], spacesFrom[sourceSlot]);
  std::memcpy(target, source, static_cast<size_t>(differ));
  spacesFrom[targetSlot] = spacesFrom[sourceSlot];
  auto* styles = reinterpret_cast<RowStyles*>(target + image->styleOffset);
  const auto* sourceStyles = reinterpret_cast<const RowStyles*>(source + image->styleOffset);
  if (sourceStyles->styled || styles->styled)
    std::memcpy(styles->cells, sourceStyles->cells, sizeof(TextStyle) * static_cast<size_t>(image->columns));
  styles->styled = sourceStyles->styled;
}

// Row 1 becomes the row that was row 1 + k (|k| below rows, as the
// callers have it: no division for the output's scroll by one).
void TurnRing(ScreenImage* image, LONG k) {
  LONG zero = image->zero + k;
  if (zero >= image->rows) zero -= image->rows;
  if (zero < 0) zero += image->rows;
  image->zero = zero;
}

}  // namespace

size_t RowStylesBytes(LONG columns) {
  const size_t bytes = sizeof(RowStyles) + sizeof(TextStyle) * static_cast<size_t>(columns);
  return (bytes + alignof(RowStyles) - 1) / alignof(RowStyles) * alignof(RowStyles);
}

void AllocateScreenImage(ScreenImage* image, LONG columns, LONG rows) {
  FreeScreenImage(image);
  const size_t stride = static_cast<size_t>(IMAGE_BYTES_PER_CELL) * static_cast<size_t>(columns);
  const size_t styleOffset = (stride + alignof(RowStyles) - 1) / alignof(RowStyles) * alignof(RowStyles);
  const size_t pitch = styleOffset + RowStylesBytes(columns);
  // Zeroed: every row's styles start default.
  image->block = static_cast<char*>(ConsoleAlloc(pitch * static_cast<size_t>(rows)));
  image->rows = rows;
  image->columns = columns;
  image->stride = static_cast<LONG>(stride);
  image->styleOffset = static_cast<LONG>(styleOffset);
  image->pitch = static_cast<LONG>(pitch);
  image->zero = 0;
  image->spacesFrom = static_cast<LONG*>(ConsoleAlloc(sizeof(LONG) * static_cast<size_t>(rows)));
  for (LONG r = 0; r < rows; ++r) {
    std::memset(image->block + pitch * static_cast<size_t>(r), ' ', stride);
    image->spacesFrom[r] = 0;
  }
}

void FreeScreenImage(ScreenImage* image) {
  ConsoleFree(image->block);
  ConsoleFree(image->spacesFrom);
  *image = ScreenImage{};
}

void ClearImageRowStyles(ScreenImage* image, LONG row) {
  RowStyles* styles = ImageRowStyles(image, row);
  if (!styles->styled) return;
  std::memset(styles->cells, 0, sizeof(TextStyle) * static_cast<size_t>(image->columns));
  styles->styled = 0;
}

void BlankScreenImage(ScreenImage* image) {
  for (LONG row = 1; row <= image->rows; ++row) {
    std::memset(ImageRow(image, row), ' ', static_cast<size_t>(image->stride));
    SetImageRowSpaces(image, row, 0, 0, static_cast<size_t>(image->stride));
    ClearImageRowStyles(image, row);
  }
}

void ScrollScreenImage(ScreenImage* image, LONG n) {
  const LONG rows = image->rows;
  const LONG k = n > 0 ? n : -n;
  if (!image->block || n == 0 || k >= rows) return;
  if (2 * k <= rows) {
    // The ring turns, and the k rows that receive nothing get their old
    // bytes back from where those went.
    TurnRing(image, n);
    if (n > 0) {
      for (LONG r = rows - k + 1; r <= rows; ++r) CopyImageRow(image, r, r - k);
    } else {
      for (LONG r = 1; r <= k; ++r) CopyImageRow(image, r, r + k);
    }
  } else if (n > 0) {
    // More rows keep their bytes than move: the moving ones are copied.
    for (LONG r = 1; r <= rows - k; ++r) CopyImageRow(image, r, r + k);
  } else {
    for (LONG r = rows; r > k; --r) CopyImageRow(image, r, r - k);
  }
}
