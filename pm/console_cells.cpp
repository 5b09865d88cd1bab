// Colour cells: the palette, the style of each cell of a drawn row taken
// from the line's sequences, and drawing the row in runs of one style.
#include "pm/console_cells.h"

#include <cstring>

#include "codepage437.h"
#include "console/control_sequence.h"
#include "pm/console_view.h"

namespace {

// The 16 colours on white: each of 1 to 6 and 9 to 14 keeps a contrast of at
// least 2.5:1 against the white background (by WCAG's relative luminance),
// which the usual dark-background yellows and cyans do not; 7 and 15 are the
// light greys and white that programs use as backgrounds.
constexpr uint32_t BASE_PALETTE[16] = {
    0x000000, 0xC0161B, 0x1E7F12, 0x8A6200, 0x1C3FD6, 0xA0279F, 0x007C80, 0xBFBFBF,
    0x686868, 0xE0473A, 0x2E9A20, 0xA67C00, 0x4A6CF0, 0xC23FC0, 0x00929A, 0xFFFFFF,
};
constexpr uint32_t DEFAULT_FOREGROUND = 0x000000;
constexpr uint32_t DEFAULT_BACKGROUND = 0xFFFFFF;

// Local ids of the console font's faces in a presentation space: SelectFont
// makes 1 the regular one.
constexpr LONG FACE_LCID_BASE = 1;

uint32_t ColourValue(uint32_t colour, uint32_t otherwise) {
  switch (colour & COLOUR_KIND) {
    case COLOUR_INDEXED: return PaletteColour(static_cast<int>(colour & 0xFF));
    case COLOUR_RGB: return colour & 0xFFFFFF;
    default: return otherwise;
  }
}

uint32_t Halfway(uint32_t a, uint32_t b) {
  return (((a >> 16 & 0xFF) + (b >> 16 & 0xFF)) / 2) << 16 | (((a >> 8 & 0xFF) + (b >> 8 & 0xFF)) / 2) << 8 |
         ((a & 0xFF) + (b & 0xFF)) / 2;
}

// Selects the face (FATTR_SEL_ bits) in the presentation space, making its
// logical font the first time this presentation space needs it; *current
// is the face selected now.
void SelectFace(HPS hps, USHORT face, unsigned* made, int* current) {
  const int variant = (face & FATTR_SEL_BOLD ? 1 : 0) | (face & FATTR_SEL_ITALIC ? 2 : 0);
  if (variant == *current) return;
  *current = variant;
  const LONG lcid = FACE_LCID_BASE + variant;
  if (variant && !(*made & (1u << variant))) {
    FATTRS attributes = ConsoleFont;
    attributes.fsSelection = face;
    GpiCreateLogFont(hps, nullptr, lcid, &attributes);
    *made |= 1u << variant;
  }
  GpiSetCharSet(hps, lcid);
}

}  // namespace

uint32_t PaletteColour(int index) {
  if (index < 16) return BASE_PALETTE[index];
  if (index < 232) {
    // The 6 x 6 x 6 cube: levels 0, 95, 135, 175, 215, 255.
    const int i = index - 16;
    auto level = [](int n) { return n == 0 ? 0u : static_cast<uint32_t>(55 + 40 * n); };
    return level(i / 36) << 16 | level(i / 6 % 6) << 8 | level(i % 6);
  }
  const uint32_t grey = static_cast<uint32_t>(8 + 10 * (index - 232));
  return grey << 16 | grey << 8 | grey;
}

CellLook LookOf(const TextStyle& style) {
  uint32_t foreground = style.foreground;
  // Bold makes the first eight colours bright, as xterm shows them.
  if ((style.flags & STYLE_BOLD) && (foreground & COLOUR_KIND) == COLOUR_INDEXED && (foreground & 0xFF) < 8)
    foreground += 8;
  CellLook look{};
  look.foreground = ColourValue(foreground, DEFAULT_FOREGROUND);
  look.background = ColourValue(style.background, DEFAULT_BACKGROUND);
  look.ownBackground = style.background == COLOUR_DEFAULT;
  if (style.flags & STYLE_INVERSE) {
    const uint32_t swap = look.foreground;
    look.foreground = look.background;
    look.background = swap;
    look.ownBackground = false;
  }
  if (style.flags & STYLE_FAINT) look.foreground = Halfway(look.foreground, look.background);
  if (style.flags & STYLE_CONCEAL) look.foreground = look.background;
  look.face = static_cast<USHORT>((style.flags & STYLE_BOLD ? FATTR_SEL_BOLD : 0) |
                                  (style.flags & STYLE_ITALIC ? FATTR_SEL_ITALIC : 0));
  look.underline = style.flags & STYLE_UNDERLINE;
  look.doubleUnderline = style.flags & STYLE_DOUBLE_UNDERLINE;
  look.strike = style.flags & STYLE_STRIKE;
  return look;
}

size_t BuildImageRow(ConsoleRecord* console, LONG row, const char* text, TextStyle start) {
  const LONG columns = console->columns;
  const size_t room = static_cast<size_t>(console->screenImage.stride);
  char* out = ImageRow(&console->screenImage, row);
  RowStyles* styles = ImageRowStyles(&console->screenImage, row);
  const size_t length = std::strlen(text);
  TextStyle style = start;
  size_t kept = 0, i = 0;
  LONG used = 0;
  bool styled = false;
  while (i < length) {
    // A run of one-byte characters at once, as many as fit with room for
    // the spaces after them.
    size_t run = 0;
    while (i + run < length && static_cast<unsigned char>(text[i + run]) < 0x80 && text[i + run] != ESCAPE &&
           used + static_cast<LONG>(run) < columns &&
           kept + run + 1 + static_cast<size_t>(columns - used - static_cast<LONG>(run) - 1) <= room)
      ++run;
    if (run > 0) {
      std::memcpy(out + kept, text + i, run);
      if (!style.IsDefault()) styled = true;
      for (size_t c = 0; c < run; ++c) styles->cells[used + static_cast<LONG>(c)] = style;
      kept += run;
      i += run;
      used += static_cast<LONG>(run);
      continue;
    }
    int width;
    bool sequence;
    const size_t next = static_cast<size_t>(NextTextUnit(text + i, length - i, &width, &sequence));
    if (sequence) {
      ApplySequenceStyle(&style, text + i, next);
      i += next;
      continue;
    }
    if (used + width > columns) break;
    if (kept + next + static_cast<size_t>(columns - used - width) > room) break;
    std::memcpy(out + kept, text + i, next);
    kept += next;
    i += next;
    if (!style.IsDefault()) styled = true;
    for (int c = 0; c < width; ++c) styles->cells[used + c] = style;
    used += width;
  }
  for (LONG c = used; c < columns; ++c) styles->cells[c] = TextStyle{};
  styles->styled = styled ? 1 : 0;
  const size_t shown = kept + static_cast<size_t>(columns - used);
  // A space after the row's cells ends the walks over it.
  std::memset(out + kept, ' ', (shown < room ? shown + 1 : room) - kept);
  return shown;
}

void DrawStyledCells(ConsoleRecord* console, HPS hps, LONG row, size_t start, size_t end, LONG startCell) {
  const char* text = ImageRowText(&console->screenImage, row);
  const RowStyles* styles = ImageRowStyles(&console->screenImage, row);
  const LONG cw = console->charWidth, lh = console->lineHeight;
  const LONG bottom = RowBottom(console, row);
  const LONG baseline = bottom + console->descender;
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  unsigned made = 0;
  int face = 0;  // SelectFont made the regular face current
  size_t i = start;
  LONG cell = startCell;
  while (i < end && cell < console->columns) {
    // A run: the characters whose first cells have the same style.
    const TextStyle& style = styles->cells[cell];
    const size_t runStart = i;
    const LONG runCell = cell;
    while (i < end && cell < console->columns) {
      int width;
      const size_t next = static_cast<size_t>(NextCharacter(text + i, end - i, &width));
      if (width > 0 && !(styles->cells[cell] == style)) break;
      i += next;
      cell += width;
    }
    const CellLook look = LookOf(style);
    const LONG left = console->textLeft + runCell * cw, right = console->textLeft + cell * cw;
    if (!look.ownBackground) {
      RECTL band = {left, bottom, right, bottom + lh};
      WinFillRect(hps, &band, static_cast<LONG>(look.background));
    }
    SelectFace(hps, look.face, &made, &face);
    GpiSetColor(hps, static_cast<LONG>(look.foreground));
    POINTL at = {left, baseline};
    GpiCharStringAt(hps, &at, static_cast<LONG>(i - runStart), text + runStart);
    auto line = [&](LONG y) {
      RECTL stroke = {left, y, right, y + 1};
      WinFillRect(hps, &stroke, static_cast<LONG>(look.foreground));
    };
    if (look.underline) line(baseline - 2);
    if (look.doubleUnderline) line(baseline - 4 >= bottom ? baseline - 4 : bottom);
    if (look.strike) line(baseline + (lh - console->descender) * 3 / 8);
  }
  GpiCreateLogColorTable(hps, 0, LCOLF_DEFAULT, 0, 0, nullptr);
  GpiSetCharSet(hps, FACE_LCID_BASE);
  GpiSetColor(hps, console->textColour);
}
