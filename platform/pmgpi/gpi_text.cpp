// Font query and selection in presentation spaces, and text output.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "pmgpi/font_face.h"
#include "pmgpi/fonts.h"
#include "pmgpi/ps_state.h"

namespace {

// Longer strings are refused: no window is that wide, and pixel positions
// of longer ones could overflow.
const LONG kMaxStringLength = 65535;

const FontFace* CurrentFont(const PresentationSpace* ps) { return ps->font ? ps->font : SystemFont(); }

// A null or empty name accepts every font, which is how GpiQueryFonts lists them all. Otherwise
// the face name or the family name must agree, ignoring case. At most FACESIZE characters are
// compared, so a name that fills its field needs no terminator.
bool NameMatches(const FontFace* font, const char* facename) {
  if (!facename || !*facename) return true;
  if (std::strncmp(font->metrics.szFacename, facename, FACESIZE) == 0) return true;
  return strncasecmp(font->metrics.szFacename, facename, FACESIZE) == 0 ||
         strncasecmp(font->metrics.szFamilyname, facename, FACESIZE) == 0;
}

// The face a set of attributes selects. The font list never changes once
// loaded, so the answer for the attributes asked last is kept: a console
// selects the same font for every row it draws.
// With FATTR_SEL_BOLD or FATTR_SEL_ITALIC the face's bold or italic
// variant is taken where its family has one (else the face itself).
bool ChooseLogFont(const FATTRS* pfat, const FontFace** chosen, LONG* match) {
  // The first four values after valid are the key of a remembered request; font and result are its
  // answer, with the variant already applied.
  struct Choice {
    bool valid = false;
    LONG lMatch = 0, lMaxBaselineExt = 0;
    USHORT selection = 0;
    char name[FACESIZE] = {};
    const FontFace* font = nullptr;
    LONG result = FONT_MATCH;
  };
  // One per variant a console draws with.
  static Choice choices[4];
  static int nextChoice = 0, lastHit = 0;
  // Other selection bits are masked off, so they neither affect the choice nor split the
  // remembered answers.
  const USHORT selection = pfat->fsSelection & (FATTR_SEL_BOLD | FATTR_SEL_ITALIC);
  for (int k = 0; k < 4; ++k) {
    // With lastHit at 2 the slots are tried in the order 2, 3, 0, 1.
    const int i = (lastHit + k) % 4;  // the one asked for last first
    const Choice& last = choices[i];
    if (last.valid && last.lMatch == pfat->lMatch && last.lMaxBaselineExt == pfat->lMaxBaselineExt &&
        last.selection == selection && std::memcmp(last.name, pfat->szFacename, FACESIZE) == 0) {
      lastHit = i;
      *chosen = last.font;
      *match = last.result;
      return true;
    }
  }
  // One byte longer than the field, so the copy stays terminated even when szFacename uses all
  // FACESIZE bytes.
  char name[FACESIZE + 1] = {};
  std::memcpy(name, pfat->szFacename, FACESIZE);
  const FontFace* font = nullptr;
  LONG result = FONT_MATCH;
  // A positive lMatch picks a face directly, but it counts only if the requested name agrees with
  // it; otherwise the search goes on by name and height.
  if (pfat->lMatch > 0) {
    font = FontByMatch(pfat->lMatch);
    if (font && !NameMatches(font, name)) font = nullptr;
  }
  if (!font && name[0]) font = FontByName(name, pfat->lMaxBaselineExt);
  if (!font) {
    font = SystemFont();
    result = FONT_DEFAULT;
  }
  // A failure is not remembered, so the next call searches again.
  if (!font) return false;
  const int variant =
      (selection & FATTR_SEL_BOLD ? FONT_VARIANT_BOLD : 0) | (selection & FATTR_SEL_ITALIC ? FONT_VARIANT_ITALIC : 0);
  if (variant) font = FontVariant(font, variant);
  // Slots are replaced in turn, however recently they were hit: a fifth distinct request
  // overwrites slot 0.
  Choice& last = choices[nextChoice];
  lastHit = nextChoice;
  nextChoice = (nextChoice + 1) % 4;
  last.valid = true;
  last.lMatch = pfat->lMatch;
  last.lMaxBaselineExt = pfat->lMaxBaselineExt;
  last.selection = selection;
  std::memcpy(last.name, pfat->szFacename, FACESIZE);
  last.font = font;
  last.result = result;
  *chosen = font;
  *match = result;
  return true;
}

// Draws with the baseline at the given point, then leaves the current position at the end of the
// text. The advance counts even where the clip hides the text, so a following GpiCharString still
// lines up.
LONG DrawString(PresentationSpace* ps, POINTL at, LONG count, PCSZ bytes) {
  const FontFace* font = CurrentFont(ps);
  Surface* surface = ps->target.surface;
  // Without a surface nothing can be measured here, so the position becomes the start point with
  // no advance added.
  if (!surface || !font) {
    ps->position = at;
    return font ? GPI_OK : GPI_ERROR;
  }
  int baseline = SurfaceYOf(ps, at.y);
  SurfaceRect clip = IntersectRect(ps->target.clip, {0, 0, SurfaceWidth(surface), SurfaceHeight(surface)});
  int advance = SurfaceDrawText(surface, font, at.x, baseline, bytes, count, ColourOf(ps, ps->colour), clip);
  // The damage is the full cell height over the advance: with baseline row 100, ascent 12 and
  // descent 4 it covers rows 88 to 103. An empty string has no width and reports nothing.
  ReportDamage(ps, IntersectRect(clip, {at.x, baseline - font->ascent, advance, font->ascent + font->descent}));
  ps->position = {at.x + advance, at.y};
  return GPI_OK;
}

}  // namespace

// Returns how many matching fonts did not fit in the caller's array, or -1 on bad arguments. A
// count of zero only asks for the total and leaves *pcFonts as it is.
LONG GpiQueryFonts(HPS, ULONG flOptions, PCSZ pszFacename, PLONG pcFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics) try {
  if (!pcFonts || *pcFonts < 0 || lMetricsLength < 0) return -1;
  // Every font is public; there are no private (loaded) ones.
  LONG available = 0;
  if (flOptions & QF_PUBLIC) {
    for (int i = 0; i < FontCount(); ++i) available += NameMatches(FontAt(i), pszFacename);
  }
  LONG wanted = *pcFonts;
  if (wanted == 0) return available;
  if (!afmMetrics) return -1;
  // Only the bytes copied are capped; records stay lMetricsLength apart, so a caller with a
  // shorter or longer structure still finds each one where it expects it.
  size_t length = std::min<size_t>(static_cast<size_t>(lMetricsLength), sizeof(FONTMETRICS));
  auto* out = reinterpret_cast<char*>(afmMetrics);
  LONG returned = 0;
  for (int i = 0; i < FontCount() && returned < wanted && (flOptions & QF_PUBLIC); ++i) {
    const FontFace* font = FontAt(i);
    if (!NameMatches(font, pszFacename)) continue;
    std::memcpy(out + static_cast<size_t>(returned) * lMetricsLength, &font->metrics, length);
    ++returned;
  }
  *pcFonts = returned;
  // With 5 matches and room for 3, *pcFonts becomes 3 and 2 is returned.
  return available - returned;
} catch (const std::bad_alloc&) {
  return -1;
}

// Binds a local id from 1 to 254 to a face, replacing any earlier binding. The result tells
// whether the request was met (FONT_MATCH) or the system font stands in (FONT_DEFAULT).
LONG GpiCreateLogFont(HPS hps, const STR8*, LONG lLcid, const FATTRS* pfat) try {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps || !pfat || lLcid < 1 || lLcid > 254) return GPI_ERROR;
  const FontFace* font = nullptr;
  LONG result = FONT_MATCH;
  if (!ChooseLogFont(pfat, &font, &result)) return GPI_ERROR;
  if (const FontFace** existing = ps->LogicalFont(lLcid)) {
    *existing = font;
    // ps->font is a copy of the table's pointer, so rebinding the id in use must refresh it too.
    if (ps->charSet == lLcid) ps->font = font;
  } else {
    ps->logicalFonts.emplace_back(lLcid, font);
  }
  return result;
} catch (const std::bad_alloc&) {
  return GPI_ERROR;
}

BOOL GpiSetCharSet(HPS hps, LONG llcid) {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps) return FALSE;
  const FontFace** font = nullptr;
  // The lookup comes before any change, so an unknown id leaves the old selection in force.
  if (llcid != LCID_DEFAULT && !(font = ps->LogicalFont(llcid))) return FALSE;
  ps->charSet = llcid;
  ps->font = font ? *font : nullptr;
  return TRUE;
}

BOOL GpiDeleteSetId(HPS hps, LONG lLcid) {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps) return FALSE;
  if (lLcid == -1) {  // every local id
    ps->logicalFonts.clear();
    ps->charSet = LCID_DEFAULT;
    ps->font = nullptr;
    return TRUE;
  }
  auto& fonts = ps->logicalFonts;
  auto found = std::find_if(fonts.begin(), fonts.end(), [&](auto& entry) { return entry.first == lLcid; });
  if (found == fonts.end()) return FALSE;
  fonts.erase(found);
  // Deleting the id in use falls back to the default font; otherwise charSet would name an entry
  // that is gone.
  if (ps->charSet == lLcid) {
    ps->charSet = LCID_DEFAULT;
    ps->font = nullptr;
  }
  return TRUE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps || !pfmMetrics || lMetricsLength < 0) return FALSE;
  const FontFace* font = CurrentFont(ps);
  if (!font) return FALSE;
  // A short length yields just the leading part of the metrics.
  std::memcpy(pfmMetrics, &font->metrics, std::min<size_t>(static_cast<size_t>(lMetricsLength), sizeof(FONTMETRICS)));
  return TRUE;
}

LONG GpiCharStringAt(HPS hps, const POINTL* pptlPoint, LONG lCount, PCSZ pchString) try {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  // A null string is accepted with a zero count; the call then just moves the current position to
  // the point.
  if (!ps || !pptlPoint || lCount < 0 || lCount > kMaxStringLength || (lCount > 0 && !pchString)) {
    return GPI_ERROR;
  }
  return DrawString(ps, *pptlPoint, lCount, pchString);
} catch (const std::bad_alloc&) {
  return GPI_ERROR;
}

LONG GpiCharString(HPS hps, LONG lCount, PCSZ pchString) try {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps || lCount < 0 || lCount > kMaxStringLength || (lCount > 0 && !pchString)) return GPI_ERROR;
  // Text starts where the last call ended: from x 10, a string 24 pixels wide leaves the next one
  // starting at 34.
  return DrawString(ps, ps->position, lCount, pchString);
} catch (const std::bad_alloc&) {
  return GPI_ERROR;
}
