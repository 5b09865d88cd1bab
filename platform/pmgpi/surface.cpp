// Window surfaces, recorded: each pixel row (line) holds either pixels or a
// solid colour, plus a short list of drawing commands not yet rasterised.
// Lines are reached through a ring, so a whole-width vertical scroll only
// turns the ring (or moves line indexes), and a fill across a whole line
// drops what it hides. Pixels are made only when an area is read (or when a
// rare operation needs them: partial-width scrolls, blits, a full list), so a
// row that is drawn and scrolled away before it is shown costs almost nothing.
#include "pmgpi/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codepage437.h"
#include "pmgpi/font_face.h"
#include "pmgpi/raster.h"

namespace {

const int kMaxEntries = 6;  // a line with more commands is rasterised first

struct Command {
  enum class Kind : uint8_t { Fill, Text } kind = Kind::Fill;
  uint32_t rgb = 0;
  int x0 = 0, x1 = 0;  // the columns it may touch, within the surface and its clip
  // Text. In a fixed font the bytes are kept and laid out only if a line of
  // them is ever rasterised; proportional text is laid out at once.
  const FontFace* font = nullptr;
  int penX = 0;
  std::string bytes;
  bool laidOut = false;
  std::vector<PlacedGlyph> glyphs;  // pen x absolute in the surface
  // Fixed-font text drawn in several colours, one after another on the same
  // rows, is one command: from each x on, the colour given (rgb before the
  // first). The cells its bytes take, and the rows it was added to.
  std::vector<std::pair<int, uint32_t>> colours;
  int cells = 0;
  int y0 = 0, y1 = 0;
};

struct Entry {
  uint32_t command;
  int sub;  // text: the row of the font cell this line shows
};

// One cache line each: the scroll and fill paths touch many of them.
struct alignas(64) Line {
  uint32_t base = 0;       // the line's colour while it has no pixels
  bool hasPixels = false;  // pixels hold the line under its entries
  uint8_t count = 0;
  Entry entries[kMaxEntries];
  std::unique_ptr<uint32_t[]> pixels;  // kept once made
};

}  // namespace

struct Surface {
  int width = 0;
  int height = 0;
  std::vector<Line> lines;
  std::vector<uint32_t> ring;  // line index at (origin + y) mod height
  int origin = 0;
  std::vector<Command> commands;
  // Commands no line holds any more. Dropping an entry costs nothing: when
  // no command is free, the lines are swept for the ones still held, once
  // per many new commands (a line holds at most kMaxEntries).
  std::vector<uint32_t> freeCommands;
  std::vector<uint8_t> held;        // sweep scratch
  size_t sweepAt = 0;               // pool size from which a sweep comes before growth
  std::vector<PlacedGlyph> layout;  // reused between text calls
  std::vector<uint32_t> moved;      // scratch for partial scrolls
  // The fixed-font text command made last, and the clip it was made in: text
  // that goes on from its end, in the same font and rows, joins it while
  // nothing else has changed the lines since (`changes` counts every entry
  // added or cleared and every scroll of lines).
  uint32_t lastText = UINT32_MAX;
  SurfaceRect lastClip{};
  uint64_t changes = 0;
  uint64_t changesAtLastText = 0;

  Line& LineAt(int y) {
    int index = origin + y;
    if (index >= height) index -= height;
    return lines[ring[index]];
  }
  uint32_t& RingAt(int y) {
    int index = origin + y;
    if (index >= height) index -= height;
    return ring[index];
  }

  void Sweep() {
    held.assign(commands.size(), 0);
    for (const Line& line : lines) {
      for (int i = 0; i < line.count; ++i) held[line.entries[i].command] = 1;
    }
    freeCommands.clear();
    for (uint32_t i = 0; i < commands.size(); ++i) {
      if (!held[i]) freeCommands.push_back(i);
    }
    // Mostly held: let the pool grow before the next sweep.
    if (freeCommands.size() < commands.size() / 4) sweepAt = commands.size() * 2;
  }

  uint32_t NewCommand(Command::Kind kind, uint32_t rgb, int x0, int x1) {
    uint32_t index;
    if (freeCommands.empty() && commands.size() >= sweepAt) Sweep();
    if (!freeCommands.empty()) {
      index = freeCommands.back();
      freeCommands.pop_back();
    } else {
      index = static_cast<uint32_t>(commands.size());
      commands.emplace_back();
    }
    Command& c = commands[index];
    c.kind = kind;
    c.rgb = rgb;
    c.x0 = x0;
    c.x1 = x1;
    // Long layouts are not kept for reuse: a pool of them would hold a lot.
    if (c.glyphs.capacity() > 64) {
      std::vector<PlacedGlyph>().swap(c.glyphs);
    } else {
      c.glyphs.clear();
    }
    c.laidOut = true;
    c.colours.clear();
    return index;
  }

  void ClearEntries(Line& line) {
    line.count = 0;
    ++changes;
  }

  uint32_t* Pixels(Line& line) {
    if (!line.pixels) line.pixels = std::make_unique<uint32_t[]>(width);
    return line.pixels.get();
  }

  void Apply(uint32_t* row, const Entry& entry) {
    Command& c = commands[entry.command];
    if (c.kind == Command::Kind::Fill) {
      FillSpan(row, c.x0, c.x1, c.rgb);
      return;
    }
    if (!c.laidOut) {
      c.glyphs.clear();
      LayoutText(c.font, c.bytes.data(), static_cast<int>(c.bytes.size()), &c.glyphs);
      for (PlacedGlyph& placed : c.glyphs) placed.x += c.penX;
      c.laidOut = true;
    }
    uint32_t rgb = c.rgb;
    size_t next = 0;
    for (const PlacedGlyph& placed : c.glyphs) {
      while (next < c.colours.size() && placed.x >= c.colours[next].first) rgb = c.colours[next++].second;
      const Glyph* glyph = placed.glyph;
      int maskRow = entry.sub - glyph->top;
      if (maskRow < 0 || maskRow >= glyph->rows) continue;
      BlendGlyphRow(row, glyph, placed.x, maskRow, rgb, c.x0, c.x1);
    }
  }

  // Makes the line's pixels and clears its list.
  uint32_t* Rasterise(Line& line) {
    uint32_t* row = Pixels(line);
    if (!line.hasPixels) {
      FillSpan(row, 0, width, line.base);
      line.hasPixels = true;
    }
    for (int i = 0; i < line.count; ++i) Apply(row, line.entries[i]);
    ClearEntries(line);
    return row;
  }

  void Add(Line& line, uint32_t command, int sub) {
    if (line.count == kMaxEntries) Rasterise(line);
    line.entries[line.count++] = {command, sub};
    ++changes;
  }

  // Adds a command to rows [y0, y1); `sub` of row y is y - subOrigin.
  void AddRows(uint32_t command, int y0, int y1, int subOrigin) {
    if (y0 >= y1) return;
    int index = origin + y0;  // walks the ring instead of mapping every row
    if (index >= height) index -= height;
    for (int y = y0; y < y1; ++y) {
      Add(lines[ring[index]], command, y - subOrigin);
      if (++index == height) index = 0;
    }
  }

  void Reset(int w, int h, uint32_t fill) {
    width = std::max(0, w);
    height = std::max(0, h);
    lines.clear();
    lines.resize(height);
    for (Line& line : lines) line.base = fill;
    ring.resize(height);
    for (int y = 0; y < height; ++y) ring[y] = static_cast<uint32_t>(y);
    origin = 0;
    commands.clear();
    freeCommands.clear();
    lastText = UINT32_MAX;
    ++changes;
    sweepAt = 64 + 2 * static_cast<size_t>(height);
  }
};

namespace {

SurfaceRect Intersect(SurfaceRect a, SurfaceRect b) {
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
  return {x0, y0, x1 - x0, y1 - y0};
}

SurfaceRect Bounds(const Surface* s) { return {0, 0, s->width, s->height}; }

uint64_t Load8(const unsigned char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// True when no byte has its top bit set (word by word: rows are long).
bool PlainBytes(const unsigned char* b, int count) {
  uint64_t high = 0;
  int i = 0;
  for (; i + 8 <= count; i += 8) high |= Load8(b + i);
  for (; i < count; ++i) high |= b[i];
  return (high & 0x8080808080808080ull) == 0;
}

// Where the run of spaces that ends the bytes starts.
int TrailingBlanksStart(const unsigned char* b, int count) {
  int end = count;
  while (end >= 8 && Load8(b + end - 8) == 0x2020202020202020ull) end -= 8;
  while (end > 0 && b[end - 1] == ' ') --end;
  return end;
}

// Moves whole lines of rows [top, top + rows) by dy: only indexes move.
void ScrollLines(Surface* s, int top, int rows, int dy) {
  if (top == 0 && rows == s->height) {
    // The whole ring turns; rows uncovered show lines that left the other end.
    s->origin = ((s->origin - dy) % s->height + s->height) % s->height;
    return;
  }
  s->moved.resize(rows);
  for (int i = 0; i < rows; ++i) s->moved[i] = s->RingAt(top + i);
  for (int i = 0; i < rows; ++i) {
    int from = ((i - dy) % rows + rows) % rows;
    s->RingAt(top + i) = s->moved[from];
  }
}

}  // namespace

Surface* SurfaceCreate(int width, int height, uint32_t fill) {
  auto* surface = new Surface;
  surface->Reset(width, height, fill);
  return surface;
}

void SurfaceDestroy(Surface* surface) { delete surface; }

void SurfaceResize(Surface* surface, int width, int height, uint32_t fill) { surface->Reset(width, height, fill); }

int SurfaceWidth(const Surface* surface) { return surface->width; }
int SurfaceHeight(const Surface* surface) { return surface->height; }

void SurfaceFillRect(Surface* surface, SurfaceRect rect, uint32_t rgb) {
  SurfaceRect r = Intersect(rect, Bounds(surface));
  if (r.width == 0) return;
  int x0 = r.x, x1 = r.x + r.width;
  if (x0 == 0 && x1 == surface->width) {
    int index = surface->origin + r.y;
    if (index >= surface->height) index -= surface->height;
    for (int y = r.y; y < r.y + r.height; ++y) {
      Line& line = surface->lines[surface->ring[index]];
      surface->ClearEntries(line);
      line.base = rgb;
      line.hasPixels = false;
      if (++index == surface->height) index = 0;
    }
    return;
  }
  uint32_t command = surface->NewCommand(Command::Kind::Fill, rgb, x0, x1);
  for (int y = r.y; y < r.y + r.height; ++y) {
    Line& line = surface->LineAt(y);
    // Commands the fill covers completely are dropped.
    int kept = 0;
    for (int i = 0; i < line.count; ++i) {
      const Command& c = surface->commands[line.entries[i].command];
      if (c.x0 < x0 || c.x1 > x1) line.entries[kept++] = line.entries[i];
    }
    line.count = kept;
    surface->Add(line, command, 0);
  }
}

void SurfaceScroll(Surface* surface, SurfaceRect area, int dx, int dy) {
  ++surface->changes;
  SurfaceRect a = Intersect(area, Bounds(surface));
  if (a.width == 0 || std::abs(dx) >= a.width || std::abs(dy) >= a.height) return;
  if (dx == 0 && a.x == 0 && a.width == surface->width) {
    if (dy != 0) ScrollLines(surface, a.y, a.height, dy);
    return;
  }
  // Any other scroll moves pixels: the lines involved are rasterised first.
  for (int y = a.y; y < a.y + a.height; ++y) surface->Rasterise(surface->LineAt(y));
  int width = a.width - std::abs(dx);
  int srcX = a.x + std::max(0, -dx), dstX = a.x + std::max(0, dx);
  int rows = a.height - std::abs(dy);
  auto move = [&](int y) {
    std::memmove(surface->LineAt(y + dy).pixels.get() + dstX, surface->LineAt(y).pixels.get() + srcX,
                 width * sizeof(uint32_t));
  };
  if (dy > 0) {
    for (int y = a.y + rows - 1; y >= a.y; --y) move(y);
  } else {
    for (int y = a.y - dy; y < a.y - dy + rows; ++y) move(y);
  }
}

int SurfaceDrawText(Surface* surface, const FontFace* font, int x, int baselineY, const char* bytes, int count,
                    uint32_t rgb, SurfaceRect clip) {
  if (!font || !bytes || count <= 0) return 0;
  count = std::min(count, 65535);  // wider than any window; keeps positions in range
  FontPrepareBytes(font);
  const int cellTop = baselineY - font->ascent;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  if (font->fixed) {
    // Console rows: the bytes are kept, from the first to the last that
    // may show ink (blank bytes below 0x80 and 0xFF can be dropped at
    // either end, as they are never part of a multi-byte sequence), and
    // laid out only if they are ever rasterised. Plain bytes reach as far as their glyphs can; other
    // characters (fallback faces) are given an em of room on either side.
    const int cw = font->cellWidth;
    int advance = count * cw;
    auto blank = [&](unsigned char byte) { return (byte < 0x80 || byte == 0xFF) && !font->byteInk[byte]; };
    int first = 0, last = TrailingBlanksStart(b, count) - 1;
    while (first <= last && blank(b[first])) ++first;
    while (last >= first && blank(b[last])) --last;
    if (first > last) return advance;
    SurfaceRect ink;
    int cells = last + 1 - first;  // the cells of the bytes kept
    if (PlainBytes(b + first, last + 1 - first)) {
      ink = {x + first * cw + font->asciiLeft, cellTop + font->asciiTop,
             (last + 1 - first) * cw - font->asciiLeft + font->asciiRight, font->asciiBottom - font->asciiTop};
    } else {
      // Characters of several bytes take their cells, not their bytes; the
      // bytes dropped at either end are one cell each.
      cells = static_cast<int>(TextCells(bytes + first, static_cast<size_t>(last + 1 - first)));
      advance = (first + cells + (count - 1 - last)) * cw;
      int left = std::min(font->asciiLeft, -font->em), right = std::max(font->asciiRight, font->em);
      ink = {x + first * cw + left, cellTop, cells * cw - left + right, font->ascent + font->descent};
    }
    SurfaceRect r = Intersect(Intersect(ink, clip), Bounds(surface));
    if (r.width == 0) return advance;
    const int penX = x + first * cw;
    // Going on from the end of the last text, in its font, rows and clip:
    // joined to it (a row of text in many colours stays one command).
    if (surface->lastText < surface->commands.size()) {
      Command& c = surface->commands[surface->lastText];
      const int end = c.penX + c.cells * cw;
      const SurfaceRect& lc = surface->lastClip;
      if (c.kind == Command::Kind::Text && c.font == font && !c.laidOut && penX >= end && (penX - end) % cw == 0 &&
          penX - end <= 64 * cw && r.y >= c.y0 && r.y + r.height <= c.y1 && lc.x == clip.x && lc.y == clip.y &&
          lc.width == clip.width && lc.height == clip.height && surface->changes == surface->changesAtLastText) {
        c.bytes.append(static_cast<size_t>((penX - end) / cw), ' ');
        if (rgb != (c.colours.empty() ? c.rgb : c.colours.back().second)) c.colours.emplace_back(penX, rgb);
        c.bytes.append(bytes + first, last + 1 - first);
        c.cells += (penX - end) / cw + cells;
        c.x0 = std::min(c.x0, r.x);
        c.x1 = std::max(c.x1, r.x + r.width);
        return advance;
      }
    }
    uint32_t command = surface->NewCommand(Command::Kind::Text, rgb, r.x, r.x + r.width);
    Command& c = surface->commands[command];
    c.font = font;
    c.penX = penX;
    c.bytes.assign(bytes + first, last + 1 - first);
    c.laidOut = false;
    c.cells = cells;
    c.y0 = r.y;
    c.y1 = r.y + r.height;
    surface->AddRows(command, r.y, r.y + r.height, cellTop);
    surface->lastText = command;
    surface->lastClip = clip;
    surface->changesAtLastText = surface->changes;
    return advance;
  }
  surface->layout.clear();
  int advance = LayoutText(font, bytes, count, &surface->layout);
  if (surface->layout.empty()) return advance;
  int inkTop = font->ascent + font->descent, inkBottom = 0;
  int inkLeft = INT32_MAX, inkRight = INT32_MIN;
  for (PlacedGlyph& placed : surface->layout) {
    placed.x += x;
    const Glyph* g = placed.glyph;
    inkTop = std::min(inkTop, g->top);
    inkBottom = std::max(inkBottom, g->top + g->rows);
    inkLeft = std::min(inkLeft, placed.x + g->left);
    inkRight = std::max(inkRight, placed.x + g->left + g->width);
  }
  SurfaceRect ink{inkLeft, cellTop + inkTop, inkRight - inkLeft, inkBottom - inkTop};
  SurfaceRect r = Intersect(Intersect(ink, clip), Bounds(surface));
  if (r.width == 0) return advance;
  uint32_t command = surface->NewCommand(Command::Kind::Text, rgb, r.x, r.x + r.width);
  surface->commands[command].glyphs.swap(surface->layout);
  surface->AddRows(command, r.y, r.y + r.height, cellTop);
  return advance;
}

void SurfaceRead(Surface* surface, SurfaceRect area, uint32_t* dst, int dstStride) {
  SurfaceRect a = Intersect(area, Bounds(surface));
  for (int y = a.y; y < a.y + a.height; ++y) {
    uint32_t* out = dst + static_cast<ptrdiff_t>(y - area.y) * dstStride + (a.x - area.x);
    Line& line = surface->LineAt(y);
    if (line.count == 0 && !line.hasPixels) {
      std::fill(out, out + a.width, line.base);
      continue;
    }
    const uint32_t* row = surface->Rasterise(line);
    std::memcpy(out, row + a.x, a.width * sizeof(uint32_t));
  }
}

void SurfaceBlit(Surface* surface, int x, int y, const uint32_t* pixels, int width, int height, int stride,
                 SurfaceRect clip) {
  SurfaceRect r = Intersect(Intersect({x, y, width, height}, clip), Bounds(surface));
  for (int row = r.y; row < r.y + r.height; ++row) {
    uint32_t* line = surface->Rasterise(surface->LineAt(row));
    std::memcpy(line + r.x, pixels + static_cast<ptrdiff_t>(row - y) * stride + (r.x - x), r.width * sizeof(uint32_t));
  }
}
