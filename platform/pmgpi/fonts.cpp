// The public font list: faces found through fontconfig, sized and measured
// with FreeType.
#include "pmgpi/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_TRUETYPE_TABLES_H

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "codepage437.h"
#include "pmgpi/device_scale.h"
#include "pmgpi/font_face.h"
#include "pmgpi/font_measure_cache.h"

namespace {

// The em heights each face is offered in, at 96 dpi; the faces are sized to
// em x the device scale in pixels. The first fixed entry is the console's
// font (em 10: a cell of about 6 x 13 with DejaVu Sans Mono at scale 1).
const int kFixedSizes[] = {10, 12, 14, 16, 20, 24};
const int kProportionalSizes[] = {10, 12, 14, 16};
// Load picks the proportional entry of this nominal em for SystemFont, or the nearest entry if
// there is none.
const int kSystemFontEm = 12;

struct FaceFile {
  std::string path;
  int index = 0;
  std::string family;
  std::string style;
};

struct Registry {
  bool loaded = false;
  double scale = 1.0;  // the device scale the list was made for
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<FontFace>> fonts;
  // The bold and italic faces of the fixed fonts, reached through them, and
  // the files they come from (looked for once, when first needed).
  std::vector<std::unique_ptr<FontFace>> variants;
  std::string monoFamily;
  FaceFile variantFiles[4];
  bool variantSearched[4] = {};
  bool variantFound[4] = {};
  // Faces of an earlier scale: presentation spaces may still hold them.
  std::vector<std::unique_ptr<FontFace>> retired;
  const FontFace* system = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> faces;  // by file and index
  FontMeasureCache measures;                             // open once the library has started
};

Registry& Fonts() {
  static Registry registry;
  return registry;
}

// Returns a copy, because the string fontconfig hands out belongs to the pattern and goes when
// FindFace destroys the font set.
std::string PatternString(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return reinterpret_cast<const char*>(value);
}

// The best face fontconfig offers for `families` whose spacing is (or is not)
// monospace, among scalable fonts FreeType can size freely; upright and of
// regular weight unless `variant` asks for bold or italic, which the face
// found must then really be (no regular face stands in for them).
bool FindFace(const char* families, bool monospace, FaceFile* out, int variant = 0) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(families));
  if (!pattern) return false;
  const bool bold = variant & FONT_VARIANT_BOLD, italic = variant & FONT_VARIANT_ITALIC;
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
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
    if ((slant != FC_SLANT_ROMAN) != italic) continue;
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    if (bold && weight < FC_WEIGHT_BOLD) continue;
    if (!bold && variant && weight >= FC_WEIGHT_BOLD) continue;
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

// The destination must hold FACESIZE bytes. A longer name is cut to FACESIZE - 1, which leaves the
// terminating NUL in place.
void CopyName(char* dst, const std::string& name) {
  std::memset(dst, 0, FACESIZE);
  std::strncpy(dst, name.c_str(), FACESIZE - 1);
}

// Rounds a FreeType 26.6 value (64 units to a pixel) up to whole pixels: 64 gives 1 and 65 gives
// 2.
int Ceil26(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

struct Extent {
  int top = 0;     // rows above the baseline
  int bottom = 0;  // rows below it
  bool ink = false;
};

// The rows a glyph's rendered bitmap covers. An outline glyph is measured
// from its hinted outline's control box, grid-fitted the way the renderer
// sizes its bitmap, which spares rendering every glyph of every size at
// start; other glyphs are rendered.
Extent MeasureGlyph(FT_Face face, uint32_t codepoint) {
  Extent extent;
  FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (!index || FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT)) return extent;
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    FT_Pos left = box.xMin >> 6, right = (box.xMax + 63) >> 6;
    FT_Pos bottom = box.yMin >> 6, top = (box.yMax + 63) >> 6;
    if (right <= left || top <= bottom) return extent;
    extent.top = static_cast<int>(top);
    extent.bottom = static_cast<int>(-bottom);
    extent.ink = true;
    return extent;
  }
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_LIGHT)) return extent;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  if (bitmap.rows == 0 || bitmap.width == 0) return extent;
  extent.top = face->glyph->bitmap_top;
  extent.bottom = static_cast<int>(bitmap.rows) - face->glyph->bitmap_top;
  extent.ink = true;
  return extent;
}

// Adding 32 rounds to the nearest pixel: an advance of 6.5 pixels is 416 units, and 448 >> 6 is 7.
// A missing character gives the advance of the missing-glyph box.
int AdvanceOf(FT_Face face, uint32_t codepoint) {
  FT_UInt index = FT_Get_Char_Index(face, codepoint);
  if (FT_Load_Glyph(face, index, FT_LOAD_TARGET_LIGHT)) return 0;
  return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

// What sizing a font needs from its glyphs, at the size active on `face`.
FontMeasures Measure(FT_Face face, int em, bool fixed) {
  FontMeasures m;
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
  m.ascent = ascent;
  m.descent = std::max(descent, 0);

  m.zeroAdvance = AdvanceOf(face, '0');
  m.average = m.zeroAdvance;
  if (!fixed) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0 && face->units_per_EM) {
      m.average = (os2->xAvgCharWidth * em + face->units_per_EM / 2) / face->units_per_EM;
    } else {
      int sum = 0;
      for (char c = 'a'; c <= 'z'; ++c) sum += AdvanceOf(face, c);
      m.average = (sum + 13) / 26;
    }
  }
  m.xTop = MeasureGlyph(face, 'x').top;
  m.dTop = MeasureGlyph(face, 'd').top;
  m.pBottom = MeasureGlyph(face, 'p').bottom;
  return m;
}

// The open face of a font file, opened on first use and kept for the
// program's life: every size of the file is a size object on it, so the
// face's glyph analysis (the auto-hinter's, done per face) is done once.
FT_Face SharedFace(FT_Library library, const FaceFile& file) {
  auto key = std::make_pair(file.path, file.index);
  auto& faces = Fonts().faces;
  auto open = faces.find(key);
  if (open != faces.end()) return open->second;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.path.c_str(), file.index, &face)) face = nullptr;
  faces.emplace(key, face);
  return face;
}

// A face at the nominal em height `nominalEm` rasterised at `em` pixels: the
// metrics are the device's, the em height and point size the nominal ones.
std::unique_ptr<FontFace> MakeFont(FT_Library library, const FaceFile& file, int nominalEm, int em, bool fixed,
                                   LONG match) {
  FT_Face face = SharedFace(library, file);
  FT_Size size = nullptr;
  if (!face || FT_New_Size(face, &size)) return nullptr;
  FT_Activate_Size(size);
  if (FT_Set_Pixel_Sizes(face, 0, em)) {
    FT_Done_Size(size);
    return nullptr;
  }
  auto font = std::make_unique<FontFace>();
  font->ftFace = face;
  font->ftSize = size;
  font->em = em;
  font->fixed = fixed;

  const FontMeasureKey key{file.path, file.index, em, fixed};
  FontMeasures measured;
  if (!Fonts().measures.Find(key, &measured)) {
    measured = Measure(face, em, fixed);
    Fonts().measures.Put(key, measured);
  }
  const int ascent = measured.ascent, descent = measured.descent;
  const int zeroAdvance = measured.zeroAdvance, average = measured.average;
  font->ascent = ascent;
  font->descent = descent;
  int maxAdvance = Ceil26(face->size->metrics.max_advance);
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
  m.lEmHeight = nominalEm;
  m.lXHeight = measured.xTop;
  m.lMaxAscender = ascent;
  m.lMaxDescender = descent;
  m.lLowerCaseAscent = measured.dTop;
  m.lLowerCaseDescent = measured.pBottom;
  m.lMaxBaselineExt = ascent + descent;
  m.lInternalLeading = std::max(0, ascent + descent - em);
  m.lExternalLeading = std::max(0, Ceil26(face->size->metrics.height) - (ascent + descent));
  m.lAveCharWidth = font->cellWidth;
  m.lMaxCharInc = fixed ? zeroAdvance : std::max(maxAdvance, average);
  m.lEmInc = em;
  m.usWeightClass = 5;  // medium
  m.usWidthClass = 5;   // normal
  m.sXDeviceRes = static_cast<SHORT>(std::lround(96 * static_cast<double>(em) / nominalEm));
  m.sYDeviceRes = m.sXDeviceRes;
  m.sFirstChar = 0;
  m.sLastChar = 255;
  m.sDefaultChar = 32;
  m.sBreakChar = 32;
  m.sNominalPointSize = static_cast<SHORT>(nominalEm * 720 / 96);  // decipoints
  m.sMinimumPointSize = m.sNominalPointSize;
  m.sMaximumPointSize = m.sNominalPointSize;
  m.fsType = fixed ? FM_TYPE_FIXED : 0;
  m.fsDefn = 0;  // each entry is one fixed size
  int underline = std::max(1, static_cast<int>(FT_MulFix(face->underline_thickness, face->size->metrics.y_scale) >> 6));
  m.lUnderscoreSize = underline;
  m.lUnderscorePosition = std::max(1, Ceil26(-FT_MulFix(face->underline_position, face->size->metrics.y_scale)));
  m.lStrikeoutSize = underline;
  m.lStrikeoutPosition = std::max(1, measured.xTop / 2);
  m.lSubscriptXSize = m.lSuperscriptXSize = em * 2 / 3;
  m.lSubscriptYSize = m.lSuperscriptYSize = em * 2 / 3;
  m.lSubscriptYOffset = descent;
  m.lSuperscriptYOffset = measured.xTop;
  m.lMatch = match;
  return font;
}

// What the measures depend on besides the font file: how FreeType hints.
std::string MeasureVersion(FT_Library library) {
  FT_Int major = 0, minor = 0, patch = 0;
  FT_Library_Version(library, &major, &minor, &patch);
  const char* properties = std::getenv("FREETYPE_PROPERTIES");
  return "freetype " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
         " properties " + (properties ? properties : "");
}

// Halves round away from zero: 10 at a scale of 1.25 is 12.5 and becomes 13.
int PixelsFor(int nominalEm, double scale) { return static_cast<int>(std::lround(nominalEm * scale)); }

void Load() {
  Registry& r = Fonts();
  double scale = DeviceScale();
  if (r.loaded && r.scale == scale) return;
  if (r.loaded) {
    for (auto& font : r.fonts) r.retired.push_back(std::move(font));
    for (auto& font : r.variants) r.retired.push_back(std::move(font));
    r.fonts.clear();
    r.variants.clear();
    for (bool& searched : r.variantSearched) searched = false;
    r.system = nullptr;
  }
  bool first = !r.loaded;
  r.loaded = true;
  r.scale = scale;
  if (first && (!FcInit() || FT_Init_FreeType(&r.library))) {
    std::fprintf(stderr, "pmgpi: fontconfig or FreeType could not start; no fonts\n");
    r.library = nullptr;
  }
  if (!r.library) return;
  r.measures.Open(MeasureVersion(r.library));
  FaceFile mono, proportional;
  bool haveMono = FindFace("DejaVu Sans Mono,monospace", true, &mono);
  bool haveProportional = FindFace("DejaVu Sans,sans-serif", false, &proportional);
  LONG match = 1;
  if (haveMono) {
    r.monoFamily = mono.family;
    for (int em : kFixedSizes) {
      if (auto font = MakeFont(r.library, mono, em, PixelsFor(em, scale), true, match)) {
        r.fonts.push_back(std::move(font));
        ++match;
      }
    }
  }
  if (haveProportional) {
    for (int em : kProportionalSizes) {
      if (auto font = MakeFont(r.library, proportional, em, PixelsFor(em, scale), false, match)) {
        if (em == kSystemFontEm) r.system = font.get();
        r.fonts.push_back(std::move(font));
        ++match;
      }
    }
  }
  if (!r.system) {
    for (auto& font : r.fonts) {
      if (!r.system ||
          std::abs(font->metrics.lEmHeight - kSystemFontEm) < std::abs(r.system->metrics.lEmHeight - kSystemFontEm)) {
        r.system = font.get();
      }
    }
  }
  r.measures.Save();
  if (r.fonts.empty()) {
    std::fprintf(stderr, "pmgpi: fontconfig found no usable font; text cannot be drawn\n");
  } else if (!haveMono) {
    std::fprintf(stderr, "pmgpi: fontconfig found no monospace font; no fixed-pitch font listed\n");
  }
}

}  // namespace

const FontFace* FontVariant(const FontFace* font, int variant) {
  if (!font || !font->fixed || variant <= 0 || variant > 3) return font;
  if (!font->variantTried[variant]) {
    font->variantTried[variant] = true;
    Registry& r = Fonts();
    if (!r.variantSearched[variant]) {
      r.variantSearched[variant] = true;
      r.variantFound[variant] =
          !r.monoFamily.empty() && FindFace(r.monoFamily.c_str(), true, &r.variantFiles[variant], variant);
    }
    if (r.variantFound[variant] && r.library) {
      auto face =
          MakeFont(r.library, r.variantFiles[variant], font->metrics.lEmHeight, font->em, true, font->metrics.lMatch);
      if (face) {
        // Drawn in the regular face's cells: same advance, same rows.
        face->cellWidth = font->cellWidth;
        face->ascent = font->ascent;
        face->descent = font->descent;
        face->metrics.lAveCharWidth = font->metrics.lAveCharWidth;
        face->metrics.lMaxCharInc = font->metrics.lMaxCharInc;
        font->variants[variant] = face.get();
        r.variants.push_back(std::move(face));
      }
      r.measures.Save();
    }
  }
  return font->variants[variant] ? font->variants[variant] : font;
}

int FontCount() {
  Load();
  return static_cast<int>(Fonts().fonts.size());
}

// The pointer outlives a change of scale, since replaced fonts are moved to the retired list and
// not freed.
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
    if (strcasecmp(font->metrics.szFacename, facename) != 0 && strcasecmp(font->metrics.szFamilyname, facename) != 0) {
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

// Null when no font could be loaded.
const FontFace* SystemFont() {
  Load();
  return Fonts().system;
}

// Without a font the caller's record is zeroed, so it does not keep old values.
void FontMetrics(const FontFace* font, FONTMETRICS* metrics) {
  if (!metrics) return;
  if (font) {
    *metrics = font->metrics;
  } else {
    *metrics = FONTMETRICS{};
  }
}

void FontActivateSize(const FontFace* font) {
  if (font && font->ftSize) FT_Activate_Size(static_cast<FT_Size>(font->ftSize));
}

int FontAscent(const FontFace* font) { return font ? font->ascent : 0; }
int FontHeight(const FontFace* font) { return font ? font->ascent + font->descent : 0; }

int FontTextWidth(const FontFace* font, const char* bytes, int count) {
  // LayoutText reads the font at once, so null has to be caught here.
  if (!font || !bytes || count <= 0) return 0;
  // With no output list LayoutText only measures. It takes the same steps as for drawing, so the
  // width agrees with where the glyphs are placed.
  return LayoutText(font, bytes, count, nullptr);
}
