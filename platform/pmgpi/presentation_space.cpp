// Presentation spaces: the handle table, the colour table, the current
// position and colours, and WinFillRect.
#include "pmgpi/presentation_space.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "os2win.h"
#include "pmgpi/ps_state.h"

namespace {

// Handles carry a slot number in the low 16 bits and the slot's reuse count
// above it, so that a released handle is not mistaken for the next one.
struct Slot {
  std::unique_ptr<PresentationSpace> ps;  // kept for reuse once made
  bool live = false;
  uint16_t generation = 1;
};

std::vector<Slot> slots;

std::vector<Slot>& Slots() { return slots; }

const uint32_t kPalette[16] = {
    0xFFFFFF,  // CLR_BACKGROUND: the window background
    0x0000FF,  // CLR_BLUE
    0xFF0000,  // CLR_RED
    0xFF00FF,  // CLR_PINK
    0x00FF00,  // CLR_GREEN
    0x00FFFF,  // CLR_CYAN
    0xFFFF00,  // CLR_YELLOW
    0x000000,  // CLR_NEUTRAL
    0x808080,  // CLR_DARKGRAY
    0x000080,  // CLR_DARKBLUE
    0x800000,  // CLR_DARKRED
    0x800080,  // CLR_DARKPINK
    0x008000,  // CLR_DARKGREEN
    0x008080,  // CLR_DARKCYAN
    0x808000,  // CLR_BROWN
    0xCCCCCC,  // CLR_PALEGRAY
};

}  // namespace

HPS PresentationSpaceCreate(const PaintTarget& target) {
  auto& slots = Slots();
  size_t index = 0;
  while (index < slots.size() && slots[index].live) ++index;
  if (index == slots.size()) {
    if (slots.size() >= 0xFFFF) return NULLHANDLE;
    slots.emplace_back();
  }
  Slot& slot = slots[index];
  if (!slot.ps) slot.ps = std::make_unique<PresentationSpace>();
  PresentationSpace& ps = *slot.ps;
  ps.target = target;
  ps.position = {0, 0};
  ps.colour = CLR_DEFAULT;
  ps.backColour = CLR_DEFAULT;
  ps.logicalFonts.clear();
  ps.charSet = LCID_DEFAULT;
  ps.font = nullptr;
  slot.live = true;
  return (static_cast<HPS>(slot.generation) << 16) | static_cast<HPS>(index + 1);
}

PresentationSpace* PresentationSpaceOf(HPS hps) {
  auto& slots = Slots();
  size_t index = (hps & 0xFFFF);
  if (index == 0 || index > slots.size()) return nullptr;
  Slot& slot = slots[index - 1];
  if (!slot.live || slot.generation != (hps >> 16)) return nullptr;
  return slot.ps.get();
}

void PresentationSpaceDestroy(HPS hps) {
  if (!PresentationSpaceOf(hps)) return;
  Slot& slot = Slots()[(hps & 0xFFFF) - 1];
  slot.live = false;
  if (++slot.generation == 0) slot.generation = 1;
}

uint32_t ColourOfIndex(LONG colour) {
  if (colour >= 0 && colour < 16) return kPalette[colour];
  switch (colour) {
    case CLR_WHITE:
    case CLR_TRUE: return 0xFFFFFF;
    case CLR_BLACK:
    case CLR_FALSE:
    case CLR_DEFAULT:  // the default foreground
      return 0x000000;
  }
  // Beyond the table a colour is taken as an RGB value.
  if (colour > 15 && colour <= 0xFFFFFF) return static_cast<uint32_t>(colour);
  return 0x000000;
}

void ReportDamage(const PresentationSpace* ps, SurfaceRect rect) {
  if (rect.width <= 0 || rect.height <= 0 || !ps->target.damaged) return;
  ps->target.damaged(ps->target.window, rect);
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor) try {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps || !prcl || !ps->target.surface) return FALSE;
  // PM rectangles exclude their right and top edges; rows flip to top-down.
  // Coordinates far outside any window are brought in first, so that
  // widths cannot overflow.
  auto near = [](LONG v) { return std::clamp<LONG>(v, -(1 << 24), 1 << 24); };
  LONG left = near(prcl->xLeft), right = near(prcl->xRight);
  LONG bottom = near(prcl->yBottom), top = near(prcl->yTop);
  SurfaceRect rect{left, SurfaceYOf(ps, top), right - left, top - bottom};
  if (rect.width <= 0 || rect.height <= 0) return TRUE;
  SurfaceRect surfaceBounds{0, 0, SurfaceWidth(ps->target.surface), SurfaceHeight(ps->target.surface)};
  rect = IntersectRect(IntersectRect(rect, ps->target.clip), surfaceBounds);
  if (rect.width <= 0) return TRUE;
  SurfaceFillRect(ps->target.surface, rect, ColourOf(ps, lColor));
  ReportDamage(ps, rect);
  return TRUE;
} catch (const std::bad_alloc&) {
  return FALSE;
}

// Only the two modes the program uses: the default indexes and direct RGB.
BOOL GpiCreateLogColorTable(HPS hps, ULONG, LONG lFormat, LONG, LONG, const LONG*) {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps || (lFormat != LCOLF_RGB && lFormat != LCOLF_DEFAULT)) return FALSE;
  ps->rgbColours = lFormat == LCOLF_RGB;
  return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG lColor) {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps) return FALSE;
  ps->colour = lColor;
  return TRUE;
}

BOOL GpiSetBackColor(HPS hps, LONG lColor) {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps) return FALSE;
  ps->backColour = lColor;
  return TRUE;
}

BOOL GpiMove(HPS hps, const POINTL* pptlPoint) {
  PresentationSpace* ps = PresentationSpaceOf(hps);
  if (!ps || !pptlPoint) return FALSE;
  ps->position = *pptlPoint;
  return TRUE;
}
