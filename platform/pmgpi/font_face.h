// Inside the font layer: a public font entry, its cached glyphs and the
// layout of bytes into placed glyphs, shared by the surfaces that draw text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "os2gpi.h"

// A glyph as an alpha mask cut to the font's cell: rows count from the top of
// the cell (the ascent above the baseline), so a glyph never draws outside
// the lines the font's metrics name.
struct Glyph {
  int left = 0;  // x of the mask's first column from the pen position
  int top = 0;   // first mask row, from the top of the cell
  int width = 0;
  int rows = 0;
  int advance = 0;             // pen advance in pixels (proportional fonts)
  std::vector<uint8_t> alpha;  // width x rows coverage, 0 to 255
  bool Empty() const { return width == 0 || rows == 0; }
};

struct FontFace {
  FONTMETRICS metrics{};
  int em = 0;
  int ascent = 0;   // rows above the baseline
  int descent = 0;  // rows from the baseline down
  int cellWidth = 0;
  bool fixed = false;
  // FT_Face, shared by the sizes of one file (the face's glyph analysis is
  // then done once), and this font's FT_Size on it: activate it before
  // loading a glyph (FontActivateSize).
  void* ftFace = nullptr;
  void* ftSize = nullptr;
  std::array<const Glyph*, 256> byteGlyphs{};  // code page 437, filled on use
  // The same for all bytes at once, null where the glyph has no ink: what
  // the layout of plain bytes reads.
  bool inkTableReady = false;
  std::array<const Glyph*, 256> byteInk{};
  // Where the ink of bytes below 0x80 can reach, around a cell at pen x:
  // columns [x + asciiLeft, x + cellWidth + asciiRight), cell rows
  // [asciiTop, asciiBottom).
  int asciiLeft = 0, asciiRight = 0, asciiTop = 0, asciiBottom = 0;
  std::unordered_map<uint32_t, std::unique_ptr<Glyph>> glyphs;  // by character
  // The bold, italic and bold italic faces of the same family at the same
  // size, with this face's cell (index FONT_VARIANT_BOLD | FONT_VARIANT_ITALIC),
  // made when first asked for (FontVariant); not in the public list.
  mutable std::array<const FontFace*, 4> variants{};
  mutable std::array<bool, 4> variantTried{};
};

enum : int { FONT_VARIANT_BOLD = 1, FONT_VARIANT_ITALIC = 2 };

// The variant of a fixed face (FONT_VARIANT_ bits), or the face itself where
// its family has none.
const FontFace* FontVariant(const FontFace* font, int variant);

// The glyph that shows a character (from the face, a fallback face that has
// it, or the face's missing-glyph box); cached, never null.
const Glyph* FontGlyph(const FontFace* font, uint32_t codepoint);
const Glyph* FontByteGlyph(const FontFace* font, unsigned char byte);
// Makes the font's size the one its shared face loads glyphs at.
void FontActivateSize(const FontFace* font);
// Fills the byte tables (byteInk and the ascii extents) once.
void FontPrepareBytes(const FontFace* font);

struct PlacedGlyph {
  const Glyph* glyph;
  int x;  // pen position relative to the start of the text
};

// Lays bytes out by the text rule: a well-formed UTF-8 sequence is one
// character, any other byte its code page 437 glyph. In a fixed font a
// character takes its cells (CharacterCells; one for a byte), a combining
// mark none: it is centred on the character before it. In a proportional
// font a character has its own advance. Glyphs without ink
// are left out. Returns the advance of the whole text.
int LayoutText(const FontFace* font, const char* bytes, int count, std::vector<PlacedGlyph>* out);
