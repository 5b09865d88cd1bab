// The public font list: faces found through fontconfig, sized and measured
// with FreeType, and the glyph cache with its fallback faces.
#include "pmgpi/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "pmgpi/codepage437.h"
#include "pmgpi/font_face.h"

namespace {

// The em heights each face is offered in. The first fixed entry is the
// console's font (em 10: a cell of about 6 x 13 with DejaVu Sans Mono).
const int kFixedSizes[] = {10, 12, 14, 16, 20, 24};
const int kProportionalSizes[] = {10, 12, 14, 16};
const int kSystemFontEm = 12;

struct FaceFile {
  std::string path;
  int index = 0;
  std::string family;
  std::string style;
};

struct Registry {
  bool loaded = false;
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<FontFace>> fonts;
  const FontFace* system = nullptr;
  // Faces that supply characters the chosen faces lack: fontconfig's list
  // for each family, best first, with the characters each one has; opened
  // per em on first use.
  struct Fallback {
    std::string path;
    int index = 0;
    FcCharSet* charset = nullptr;
  };
  std::map<std::string, std::vector<Fallback>> fallbacks;  // by family
  std::map<std::tuple<std::string, int, int>, FT_Face> fallbackFaces;
  size_t extraGlyphs = 0;  // cached glyphs of characters outside code page 437
};

// Past this many cached glyphs of other characters, new ones show as the
// missing-glyph box: a stream of ever new characters must not grow the
// cache without end (drawn glyphs are referenced until their rows go).
const size_t kMaxExtraGlyphs = 65536;

Registry& Fonts() {
  static Registry registry;
  return registry;
}

std::string PatternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// The best face fontconfig offers for `families` whose spacing is (or is not)
// monospace, among scalable fonts FreeType can size freely.
bool FindFace(const char* families, bool monospace, FaceFile* out) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(families));
  if (!pattern) return false;
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
  bool found = false;
  for (int i = 0; set && i < set->nfont && !found; ++i) {
    FcPattern* font = set->fonts[i];
    FcBool scalable = FcFalse;
    if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) != FcResultMatch || !scalable) continue;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(font, FC_SPACING, 0, &spacing);
    if ((spacing == FC_MONO) != monospace) continue;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    if (slant != FC_SLANT_ROMAN) continue;
    out->path = PatternString(font, FC_FILE);
    if (out->path.empty()) continue;
    out->index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &out->index);
    out->family = PatternString(font, FC_FAMILY);
    out->style = PatternString(font, FC_STYLE);
    found = true;
  }
  if (set) FcFontSetDestroy(set);
  FcPatternDestroy(pattern);
  return found;
}

void CopyName(char* dst, const std::string& name) {
  std::memset(dst, 0, FACESIZE);
  std::strncpy(dst, name.c_str(), FACESIZE - 1);
}

int Ceil26(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

struct Extent {
  int top = 0;     // rows above the baseline
  int bottom = 0;  // rows below it
  bool ink = false;
};

Extent MeasureGlyph(FT_Face face, uint32_t codepoint) {
  Extent extent;
  FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) return extent;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.rows == 0 || bitmap.width == 0) return extent;
  extent.top = face->glyph->bitmap_top;
  extent.bottom = static_cast<int>(bitmap.rows) - face->glyph->bitmap_top;
  extent.ink = true;
  return extent;
}

int AdvanceOf(FT_Face face, uint32_t codepoint) {
  FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT)) return 0;
  return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

std::unique_ptr<FontFace> MakeFont(FT_Library library, const FaceFile& file, int em, bool fixed,
                                   LONG match) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face)) return nullptr;
  if (FT_Set_Pixel_Sizes(face, 0, em)) {
    FT_Done_Face(face);
    return nullptr;
  }
  auto font = std::make_unique<FontFace>();
  font->ftFace = face;
  font->em = em;
  font->fixed = fixed;

  // The cell is the ink of the code page 437 glyphs as rendered (box
  // drawing and block glyphs reach the face's full height), so that text
  // lands exactly where the metrics say; the face's own rounded ascender
  // and descender only when no glyph has ink.
  int ascent = 0, descent = 0;
  bool ink = false;
  for (int byte = 1; byte < 256; ++byte) {
    Extent extent = MeasureGlyph(face, Cp437ToUnicode(static_cast<unsigned char>(byte)));
    if (!extent.ink) continue;
    ascent = ink ? std::max(ascent, extent.top) : extent.top;
    descent = ink ? std::max(descent, extent.bottom) : extent.bottom;
    ink = true;
  }
  if (!ink) {
    ascent = Ceil26(face->size->metrics.ascender);
    descent = Ceil26(-face->size->metrics.descender);
  }
  descent = std::max(descent, 0);
  font->ascent = ascent;
  font->descent = descent;

  int zeroAdvance = AdvanceOf(face, '0');
  int maxAdvance = Ceil26(face->size->metrics.max_advance);
  int average = zeroAdvance;
  if (!fixed) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0 && face->units_per_EM) {
      average = (os2->xAvgCharWidth * em + face->units_per_EM / 2) / face->units_per_EM;
    } else {
      int sum = 0;
      for (char c = 'a'; c <= 'z'; ++c) sum += AdvanceOf(face, c);
      average = (sum + 13) / 26;
    }
  }
  font->cellWidth = fixed ? zeroAdvance : average;

  FONTMETRICS& m = font->metrics;
  std::string facename = file.family;
  if (!file.style.empty() && file.style != "Regular" && file.style != "Book") {
    facename += " " + file.style;
  }
  CopyName(m.szFamilyname, file.family);
  CopyName(m.szFacename, facename);
  m.idRegistry = 0;
  m.usCodePage = 437;
  m.lEmHeight = em;
  Extent x = MeasureGlyph(face, 'x');
  Extent d = MeasureGlyph(face, 'd');
  Extent p = MeasureGlyph(face, 'p');
  m.lXHeight = x.top;
  m.lMaxAscender = ascent;
  m.lMaxDescender = descent;
  m.lLowerCaseAscent = d.top;
  m.lLowerCaseDescent = p.bottom;
  m.lMaxBaselineExt = ascent + descent;
  m.lInternalLeading = std::max(0, ascent + descent - em);
  m.lExternalLeading = std::max(0, Ceil26(face->size->metrics.height) - (ascent + descent));
  m.lAveCharWidth = font->cellWidth;
  m.lMaxCharInc = fixed ? zeroAdvance : std::max(maxAdvance, average);
  m.lEmInc = em;
  m.usWeightClass = 5;  // medium
  m.usWidthClass = 5;   // normal
  m.sXDeviceRes = 96;
  m.sYDeviceRes = 96;
  m.sFirstChar = 0;
  m.sLastChar = 255;
  m.sDefaultChar = 32;
  m.sBreakChar = 32;
  m.sNominalPointSize = static_cast<SHORT>(em * 720 / 96);  // decipoints at 96 dpi
  m.sMinimumPointSize = m.sNominalPointSize;
  m.sMaximumPointSize = m.sNominalPointSize;
  m.fsType = fixed ? FM_TYPE_FIXED : 0;
  m.fsDefn = 0;  // each entry is one fixed size
  int underline = std::max(1, static_cast<int>(FT_MulFix(face->underline_thickness,
                                                         face->size->metrics.y_scale) >> 6));
  m.lUnderscoreSize = underline;
  m.lUnderscorePosition = std::max(1, Ceil26(-FT_MulFix(face->underline_position,
                                                        face->size->metrics.y_scale)));
  m.lStrikeoutSize = underline;
  m.lStrikeoutPosition = std::max(1, x.top / 2);
  m.lSubscriptXSize = m.lSuperscriptXSize = em * 2 / 3;
  m.lSubscriptYSize = m.lSuperscriptYSize = em * 2 / 3;
  m.lSubscriptYOffset = descent;
  m.lSuperscriptYOffset = x.top;
  m.lMatch = match;
  return font;
}

void Load() {
  Registry& r = Fonts();
  if (r.loaded) return;
  r.loaded = true;
  if (!FcInit() || FT_Init_FreeType(&r.library)) {
    std::fprintf(stderr, "pmgpi: fontconfig or FreeType could not start; no fonts\n");
    return;
  }
  FaceFile mono, proportional;
  bool haveMono = FindFace("DejaVu Sans Mono,monospace", true, &mono);
  bool haveProportional = FindFace("DejaVu Sans,sans-serif", false, &proportional);
  LONG match = 1;
  if (haveMono) {
    for (int em : kFixedSizes) {
      if (auto font = MakeFont(r.library, mono, em, true, match)) {
        r.fonts.push_back(std::move(font));
        ++match;
      }
    }
  }
  if (haveProportional) {
    for (int em : kProportionalSizes) {
      if (auto font = MakeFont(r.library, proportional, em, false, match)) {
        if (em == kSystemFontEm) r.system = font.get();
        r.fonts.push_back(std::move(font));
        ++match;
      }
    }
  }
  if (!r.system) {
    for (auto& font : r.fonts) {
      if (!r.system || std::abs(font->em - kSystemFontEm) < std::abs(r.system->em - kSystemFontEm)) {
        r.system = font.get();
      }
    }
  }
  if (r.fonts.empty()) {
    std::fprintf(stderr, "pmgpi: fontconfig found no usable font; text cannot be drawn\n");
  } else if (!haveMono) {
    std::fprintf(stderr, "pmgpi: fontconfig found no monospace font; no fixed-pitch font listed\n");
  }
}

const std::vector<Registry::Fallback>& FallbacksOf(const char* family) {
  Registry& r = Fonts();
  auto known = r.fallbacks.find(family);
  if (known != r.fallbacks.end()) return known->second;
  std::vector<Registry::Fallback>& list = r.fallbacks[family];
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
    Registry::Fallback fallback;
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
  Registry& r = Fonts();
  for (const Registry::Fallback& fallback : FallbacksOf(font->metrics.szFamilyname)) {
    if (!FcCharSetHasChar(fallback.charset, codepoint)) continue;
    auto key = std::make_tuple(fallback.path, fallback.index, font->em);
    auto open = r.fallbackFaces.find(key);
    if (open == r.fallbackFaces.end()) {
      FT_Face face = nullptr;
      if (FT_New_Face(r.library, fallback.path.c_str(), fallback.index, &face) == 0 &&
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

}  // namespace

namespace {

const Glyph* CachedGlyph(const FontFace* font, uint32_t codepoint, bool codePage437) {
  auto* mutableFont = const_cast<FontFace*>(font);
  auto cached = mutableFont->glyphs.find(codepoint);
  if (cached != mutableFont->glyphs.end()) return cached->second.get();
  Registry& r = Fonts();
  auto face = static_cast<FT_Face>(font->ftFace);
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
    glyph = Render(font, fallback, FT_Get_Char_Index(fallback, codepoint));
  } else {
    glyph = Render(font, face, 0);  // the face's missing-glyph box
  }
  const Glyph* result = glyph.get();
  mutableFont->glyphs.emplace(codepoint, std::move(glyph));
  if (!codePage437) ++r.extraGlyphs;
  return result;
}

}  // namespace

const Glyph* FontGlyph(const FontFace* font, uint32_t codepoint) {
  return CachedGlyph(font, codepoint, false);
}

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
    const int cw = font->cellWidth;
    while (i < count) {
      unsigned char byte = b[i];
      if (byte >= 0x80) {
        uint32_t codepoint;
        int length = Utf8SequenceAt(bytes + i, count - i, &codepoint);
        if (length > 0) {
          const Glyph* glyph = FontGlyph(font, codepoint);
          if (out && !glyph->Empty()) out->push_back({glyph, x});
          x += cw * length;
          i += length;
          continue;
        }
      }
      if (const Glyph* glyph = font->byteInk[byte]; glyph && out) out->push_back({glyph, x});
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

int FontCount() {
  Load();
  return static_cast<int>(Fonts().fonts.size());
}

const FontFace* FontAt(int index) {
  Load();
  auto& fonts = Fonts().fonts;
  if (index < 0 || index >= static_cast<int>(fonts.size())) return nullptr;
  return fonts[index].get();
}

const FontFace* FontByMatch(LONG match) {
  Load();
  for (auto& font : Fonts().fonts) {
    if (font->metrics.lMatch == match) return font.get();
  }
  return nullptr;
}

const FontFace* FontByName(const char* facename, LONG maxBaselineExt) {
  Load();
  if (!facename) return nullptr;
  const FontFace* first = nullptr;
  for (auto& font : Fonts().fonts) {
    if (strcasecmp(font->metrics.szFacename, facename) != 0 &&
        strcasecmp(font->metrics.szFamilyname, facename) != 0) {
      continue;
    }
    if (maxBaselineExt == 0 || font->metrics.lMaxBaselineExt == maxBaselineExt) return font.get();
    // Otherwise the size nearest to the one asked for.
    if (!first || std::abs(font->metrics.lMaxBaselineExt - maxBaselineExt) <
                      std::abs(first->metrics.lMaxBaselineExt - maxBaselineExt)) {
      first = font.get();
    }
  }
  return first;
}

const FontFace* SystemFont() {
  Load();
  return Fonts().system;
}

void FontMetrics(const FontFace* font, FONTMETRICS* metrics) {
  if (!metrics) return;
  if (font) {
    *metrics = font->metrics;
  } else {
    *metrics = FONTMETRICS{};
  }
}

int FontAscent(const FontFace* font) { return font ? font->ascent : 0; }
int FontDescent(const FontFace* font) { return font ? font->descent : 0; }
int FontHeight(const FontFace* font) { return font ? font->ascent + font->descent : 0; }

int FontTextWidth(const FontFace* font, const char* bytes, int count) {
  if (!font || !bytes || count <= 0) return 0;
  return LayoutText(font, bytes, count, nullptr);
}
