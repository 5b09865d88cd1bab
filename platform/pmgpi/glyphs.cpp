// Glyphs: rendered by FreeType on first use and cached per font, taken from
// fallback faces (fontconfig's list for the family) for characters the
// face lacks; and the layout of bytes into placed glyphs.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "codepage437.h"
#include "pmgpi/font_face.h"

namespace {

// Faces that supply characters the chosen faces lack: fontconfig's list for
// each family, best first, with the characters each one has; opened per em
// on first use.
struct Fallback {
  std::string path;
  int index = 0;
  FcCharSet* charset = nullptr;
};

struct GlyphState {
  std::map<std::string, std::vector<Fallback>> fallbacks;  // by family
  std::map<std::tuple<std::string, int, int>, FT_Face> fallbackFaces;
  size_t extraGlyphs = 0;  // cached glyphs of characters outside code page 437
};

GlyphState& State() {
  static GlyphState state;
  return state;
}

// Past this many cached glyphs of other characters, new ones show as the
// missing-glyph box: a stream of ever new characters must not grow the
// cache without end (drawn glyphs are referenced until their rows go).
const size_t kMaxExtraGlyphs = 65536;

std::string PatternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

const std::vector<Fallback>& FallbacksOf(const char* family) {
  GlyphState& r = State();
  auto known = r.fallbacks.find(family);
  if (known != r.fallbacks.end()) return known->second;
  std::vector<Fallback>& list = r.fallbacks[family];
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcCharSet* charset = nullptr;
    FcBool scalable = FcFalse;
    if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch || !charset) continue;
    if (FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    Fallback fallback;
    fallback.path = PatternString(set->fonts[i], FC_FILE);
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &fallback.index);
    fallback.charset = FcCharSetCopy(charset);
    if (!fallback.path.empty()) list.push_back(std::move(fallback));
  }
  if (set) FcFontSetDestroy(set);
  FcPatternDestroy(pattern);
  return list;
}

// A face of the same em that has the character, from fontconfig's list.
FT_Face FallbackFace(const FontFace* font, uint32_t codepoint) {
  GlyphState& r = State();
  FT_Library library = static_cast<FT_Face>(font->ftFace)->glyph->library;
  for (const Fallback& fallback : FallbacksOf(font->metrics.szFamilyname)) {
    if (!FcCharSetHasChar(fallback.charset, codepoint)) continue;
    auto key = std::make_tuple(fallback.path, fallback.index, font->em);
    auto open = r.fallbackFaces.find(key);
    if (open == r.fallbackFaces.end()) {
      FT_Face face = nullptr;
      if (FT_New_Face(library, fallback.path.c_str(), fallback.index, &face) == 0 &&
          FT_Set_Pixel_Sizes(face, 0, font->em) != 0) {
        FT_Done_Face(face);
        face = nullptr;
      }
      open = r.fallbackFaces.emplace(key, face).first;
    }
    if (open->second && FT_Get_Char_Index(open->second, codepoint)) return open->second;
  }
  return nullptr;
}

std::unique_ptr<Glyph> Render(const FontFace* font, FT_Face face, FT_UInt index) {
  auto glyph = std::make_unique<Glyph>();
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) return glyph;
  FT_GlyphSlot slot = face->glyph;
  glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bitmap = slot->bitmap;
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
    return glyph;
  }
  int cellRows = font->ascent + font->descent;
  int firstRow = font->ascent - slot->bitmap_top;  // cell row of the bitmap's row 0
  int from = std::max(0, -firstRow);
  int to = std::min<int>(bitmap.rows, cellRows - firstRow);
  if (to <= from || bitmap.width == 0) return glyph;
  glyph->left = slot->bitmap_left;
  glyph->top = firstRow + from;
  glyph->width = static_cast<int>(bitmap.width);
  glyph->rows = to - from;
  glyph->alpha.resize(static_cast<size_t>(glyph->width) * glyph->rows);
  for (int row = from; row < to; ++row) {
    const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    uint8_t* dst = glyph->alpha.data() + static_cast<size_t>(row - from) * glyph->width;
    for (int col = 0; col < glyph->width; ++col) {
      if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        dst[col] = src[col];
      } else {
        dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
      }
    }
  }
  // Trim empty rows at either end so that drawing visits only ink.
  int begin = 0, end = glyph->rows;
  auto rowEmpty = [&](int row) {
    const uint8_t* p = glyph->alpha.data() + static_cast<size_t>(row) * glyph->width;
    return std::all_of(p, p + glyph->width, [](uint8_t a) { return a == 0; });
  };
  while (begin < end && rowEmpty(begin)) ++begin;
  while (end > begin && rowEmpty(end - 1)) --end;
  if (begin == end) {
    glyph->width = glyph->rows = 0;
    glyph->alpha.clear();
    return glyph;
  }
  if (begin > 0 || end < glyph->rows) {
    std::vector<uint8_t> kept(glyph->alpha.begin() + static_cast<ptrdiff_t>(begin) * glyph->width,
                              glyph->alpha.begin() + static_cast<ptrdiff_t>(end) * glyph->width);
    glyph->alpha = std::move(kept);
    glyph->top += begin;
    glyph->rows = end - begin;
  }
  return glyph;
}

// A character from a fallback face, fitted into the cells it takes in a
// fixed font: rendered smaller when the face's glyph is wider than those
// cells or reaches above or below the cell, and centred across them.
std::unique_ptr<Glyph> RenderFallback(const FontFace* font, FT_Face face, FT_UInt index, uint32_t codepoint) {
  const int cells = CharacterCells(codepoint);
  if (!font->fixed || cells == 0) return Render(font, face, index);
  int size = font->em;
  if (!FT_Load_Glyph(face, index, FT_LOAD_DEFAULT)) {
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const double wide = m.width / 64.0, top = m.horiBearingY / 64.0;
    const double bottom = (m.height - m.horiBearingY) / 64.0;
    const double room = cells * font->cellWidth;
    double scale = 1.0;
    if (wide > room) scale = std::min(scale, room / wide);
    if (top > font->ascent) scale = std::min(scale, font->ascent / top);
    if (bottom > font->descent) scale = std::min(scale, std::max(1, font->descent) / bottom);
    size = std::max(1, static_cast<int>(font->em * scale));
  }
  if (size != font->em) FT_Set_Pixel_Sizes(face, 0, size);
  std::unique_ptr<Glyph> glyph = Render(font, face, index);
  if (size != font->em) FT_Set_Pixel_Sizes(face, 0, font->em);
  if (!glyph->Empty()) glyph->left = (cells * font->cellWidth - glyph->width) / 2;
  return glyph;
}

}  // namespace

namespace {

const Glyph* CachedGlyph(const FontFace* font, uint32_t codepoint, bool codePage437) {
  auto* mutableFont = const_cast<FontFace*>(font);
  auto cached = mutableFont->glyphs.find(codepoint);
  if (cached != mutableFont->glyphs.end()) return cached->second.get();
  GlyphState& r = State();
  auto face = static_cast<FT_Face>(font->ftFace);
  FontActivateSize(font);
  if (!codePage437 && r.extraGlyphs >= kMaxExtraGlyphs) {
    // The cache is full: the missing-glyph box, itself cached once.
    auto box = mutableFont->glyphs.find(0xFFFFFFFF);
    if (box == mutableFont->glyphs.end()) {
      box = mutableFont->glyphs.emplace(0xFFFFFFFF, Render(font, face, 0)).first;
    }
    return box->second.get();
  }
  std::unique_ptr<Glyph> glyph;
  if (codepoint == 0) {
    glyph = std::make_unique<Glyph>();
    glyph->advance = font->cellWidth;
  } else if (FT_UInt index = FT_Get_Char_Index(face, codepoint)) {
    glyph = Render(font, face, index);
  } else if (FT_Face fallback = FallbackFace(font, codepoint)) {
    glyph = RenderFallback(font, fallback, FT_Get_Char_Index(fallback, codepoint), codepoint);
  } else {
    glyph = Render(font, face, 0);  // the face's missing-glyph box
  }
  const Glyph* result = glyph.get();
  mutableFont->glyphs.emplace(codepoint, std::move(glyph));
  if (!codePage437) ++r.extraGlyphs;
  return result;
}

}  // namespace

const Glyph* FontGlyph(const FontFace* font, uint32_t codepoint) { return CachedGlyph(font, codepoint, false); }

const Glyph* FontByteGlyph(const FontFace* font, unsigned char byte) {
  const Glyph* glyph = font->byteGlyphs[byte];
  if (!glyph) {
    glyph = CachedGlyph(font, Cp437ToUnicode(byte), true);
    const_cast<FontFace*>(font)->byteGlyphs[byte] = glyph;
  }
  return glyph;
}

void FontPrepareBytes(const FontFace* font) {
  auto* f = const_cast<FontFace*>(font);
  if (f->inkTableReady) return;
  f->asciiTop = f->ascent + f->descent;
  for (int byte = 0; byte < 256; ++byte) {
    const Glyph* glyph = FontByteGlyph(font, static_cast<unsigned char>(byte));
    f->byteInk[byte] = glyph->Empty() ? nullptr : glyph;
    if (byte >= 0x80 || glyph->Empty()) continue;
    f->asciiLeft = std::min(f->asciiLeft, glyph->left);
    f->asciiRight = std::max(f->asciiRight, glyph->left + glyph->width - f->cellWidth);
    f->asciiTop = std::min(f->asciiTop, glyph->top);
    f->asciiBottom = std::max(f->asciiBottom, glyph->top + glyph->rows);
  }
  f->inkTableReady = true;
}

int LayoutText(const FontFace* font, const char* bytes, int count, std::vector<PlacedGlyph>* out) {
  FontPrepareBytes(font);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  int x = 0;
  int i = 0;
  if (font->fixed) {
    // Cell by cell: a character takes its cells, a combining mark none (it
    // is drawn in the cell of the character before it).
    const int cw = font->cellWidth;
    int lastX = 0, lastCells = 1;
    while (i < count) {
      unsigned char byte = b[i];
      if (byte >= 0x80) {
        uint32_t codepoint;
        int length = Utf8SequenceAt(bytes + i, count - i, &codepoint);
        if (length > 0) {
          const int cells = CharacterCells(codepoint);
          const Glyph* glyph = FontGlyph(font, codepoint);
          // A mark's ink is centred over the character it goes with, where
          // ever the font puts it relative to the pen.
          const int at = cells > 0 ? x : lastX + (cw * lastCells - glyph->width) / 2 - glyph->left;
          if (out && !glyph->Empty()) out->push_back({glyph, at});
          if (cells > 0) {
            lastX = x;
            lastCells = cells;
          }
          x += cw * cells;
          i += length;
          continue;
        }
      }
      if (const Glyph* glyph = font->byteInk[byte]; glyph && out) out->push_back({glyph, x});
      lastX = x;
      lastCells = 1;
      x += cw;
      ++i;
    }
    return x;
  }
  while (i < count) {
    unsigned char byte = b[i];
    const Glyph* glyph = nullptr;
    int length = 1;
    uint32_t codepoint;
    if (byte >= 0x80 && (length = Utf8SequenceAt(bytes + i, count - i, &codepoint)) > 0) {
      glyph = FontGlyph(font, codepoint);
    } else {
      length = 1;
      glyph = FontByteGlyph(font, byte);
    }
    if (out && !glyph->Empty()) out->push_back({glyph, x});
    x += glyph->advance;
    i += length;
  }
  return x;
}
