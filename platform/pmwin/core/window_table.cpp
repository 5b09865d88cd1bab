// The window table: handles, classes, creation and destruction, the tree of
// parents, owners and z-order, window words, style bits and texts.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "pmwin/core/core.h"
#include "pmwin/core/display_state.h"

namespace {

// A handle is the slot index in the low 16 bits and the slot's use count in
// the high 16 bits, so a stale handle never names a newer window.
constexpr unsigned kFirstSlot = 5;  // 1 desktop, 2 object, 3/4 are HWND_TOP/BOTTOM

// Owns the windows and classes. slots and uses run in parallel, indexed by the low half of a
// handle. A destroyed window moves from slots to dead, while its slot number goes to freeSlots.
struct Table {
  std::vector<std::unique_ptr<Window>> slots;
  // Outlives the window in the slot, so the next handle made from that slot differs from the last
  // one.
  std::vector<uint16_t> uses;
  std::vector<unsigned> freeSlots;
  std::vector<std::unique_ptr<Window>> dead;  // freed when no message is in flight
  // Holds built-in and named classes alike. Each class is allocated on its own, so pointers kept
  // in builtin and in windows stay valid when the vector grows.
  std::vector<std::unique_ptr<WindowClass>> classes;
  const WindowClass* builtin[32] = {};
};

Table gTable;
inline Table& TheTable() { return gTable; }

unsigned SlotOf(HWND h) { return h & 0xffff; }

// A predefined class is named by a number in the form of a pointer: 0xffff0004 stands for index 4.
// Such a name must never be dereferenced.
bool IsBuiltinName(PCSZ name) { return ((uintptr_t)name >> 16) == 0xffff; }

// Reserves a slot number and builds the handle; the caller puts the window in. The second use of
// slot 7 gives 0x00020007. Returns 0 when no slot number fits into 16 bits.
HWND NewHandle() {
  Table& t = TheTable();
  unsigned slot;
  if (!t.freeSlots.empty()) {
    slot = t.freeSlots.back();
    t.freeSlots.pop_back();
  } else {
    if (t.slots.size() < kFirstSlot) {
      t.slots.resize(kFirstSlot);
      t.uses.resize(kFirstSlot, 0);
    }
    slot = (unsigned)t.slots.size();
    if (slot > 0xffff) return 0;
    t.slots.emplace_back();
    t.uses.push_back(0);
  }
  uint16_t use = (uint16_t)(t.uses[slot] + 1);
  // The count skips 0 when it wraps after 65535. Every handle made here is thus at least 0x10000
  // and cannot equal a small reserved value such as HWND_TOP.
  if (use == 0) use = 1;
  t.uses[slot] = use;
  return (HWND)(slot | ((ULONG)use << 16));
}

// Takes the window off its parent's list but leaves w->parent as it is; WinSetParent overwrites it
// afterwards.
void Unlink(Window* w) {
  if (Window* p = WinPtr(w->parent)) {
    auto& c = p->children;
    c.erase(std::remove(c.begin(), c.end(), w->handle), c.end());
  }
}

}  // namespace

// An alias of the table's vector, not a copy. Adding a window may move the vector's elements, so
// keep a Window pointer rather than a reference to a slot.
std::vector<std::unique_ptr<Window>>& gWindowSlots = gTable.slots;

Window* DesktopWindow() { return WinPtr(HWND_DESKTOP); }

// A window counts as its own descendant. WinSetParent relies on this to refuse a window as its own
// parent.
bool IsDescendant(HWND hwnd, HWND ancestor) {
  for (Window* w = WinPtr(hwnd); w; w = WinPtr(w->parent))
    if (w->handle == ancestor) return true;
  return false;
}

// Climbs until the parent is the desktop. The desktop itself, a dead handle or a broken chain of
// parents gives 0.
HWND TopLevelOf(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  if (!w || hwnd == HWND_DESKTOP) return 0;
  while (w->parent != HWND_DESKTOP) {
    Window* p = WinPtr(w->parent);
    if (!p) return 0;
    w = p;
  }
  return w->handle;
}

// The search begins with the window itself, so a frame yields its own handle and the nearest frame
// wins.
HWND FrameOf(HWND hwnd) {
  for (Window* w = WinPtr(hwnd); w && w->handle != HWND_DESKTOP; w = WinPtr(w->parent))
    if (w->isFrame) return w->handle;
  return 0;
}

// Each window up to and including the desktop must be visible. A chain that ends before the
// desktop counts as not shown.
bool IsShownTree(const Window* w) {
  for (; w; w = WinPtr(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (w->handle == HWND_DESKTOP) return true;
  }
  return false;
}

// One disabled ancestor disables everything below it. The desktop's own bit is not looked at, and
// a broken chain gives false.
bool IsEnabledTree(const Window* w) {
  for (; w && w->handle != HWND_DESKTOP; w = WinPtr(w->parent))
    if (w->style & WS_DISABLED) return false;
  return w != nullptr;
}

// Turns PM coordinates, with y growing upwards from the bottom, into screen coordinates with y
// growing downwards. On a screen 600 high, a window with its bottom at 100 and a height of 200
// covers y 300 to 500.
IRect ScreenRect(const Window* w) {
  int H = CoreScreenHeight();
  LONG ax = 0, ay = 0;
  for (const Window* p = w; p && p->handle != HWND_DESKTOP; p = WinPtr(p->parent)) {
    ax += p->x;
    ay += p->y;
  }
  if (w->handle == HWND_DESKTOP) return {0, 0, (int)w->cx, (int)w->cy};
  return {(int)ax, (int)(H - (ay + w->cy)), (int)(ax + w->cx), (int)(H - ay)};
}

// Clips the window to each ancestor up to the desktop. Siblings lying in front are not taken off.
// A window that is not shown gives an empty rectangle.
IRect VisibleScreenRect(const Window* w) {
  if (!IsShownTree(w)) return {};
  IRect r = ScreenRect(w);
  for (const Window* p = WinPtr(w->parent); p; p = WinPtr(p->parent)) {
    r = Intersect(r, ScreenRect(p));
    if (p->handle == HWND_DESKTOP) break;
  }
  return r;
}

// Flips y within the window: with a height of 100, yTop 90 and yBottom 20 become y 10 to 80.
// RectlFromLocal is the inverse.
IRect LocalFromRectl(const Window* w, const RECTL& r) {
  return {(int)r.xLeft, (int)(w->cy - r.yTop), (int)r.xRight, (int)(w->cy - r.yBottom)};
}

RECTL RectlFromLocal(const Window* w, const IRect& r) {
  return {r.x0, (LONG)(w->cy - r.y1), r.x1, (LONG)(w->cy - r.y0)};
}

// The built-in form is tested first, because such a name is no readable string.
const WindowClass* FindClass(PCSZ name) {
  Table& t = TheTable();
  if (!name) return nullptr;
  if (IsBuiltinName(name)) {
    unsigned index = (uintptr_t)name & 0xffff;
    return index < 32 ? t.builtin[index] : nullptr;
  }
  // Built-in classes share this list but have a nonzero index, so a search by name passes over
  // them.
  for (auto& c : t.classes)
    if (c->builtinIndex == 0 && c->name == name) return c.get();
  return nullptr;
}

bool PmRegisterBuiltinClass(USHORT classIndex, PFNWP proc, ULONG classStyle, ULONG windowDataBytes) {
  Table& t = TheTable();
  // Index 0 is refused because it marks the classes registered by name.
  if (classIndex == 0 || classIndex >= 32 || !proc) return false;
  auto c = std::make_unique<WindowClass>();
  c->builtinIndex = classIndex;
  c->proc = proc;
  c->style = classStyle;
  c->windowDataBytes = windowDataBytes;
  // Registering an index again redirects the entry; the earlier class stays in the list, so
  // windows that point to it remain valid.
  t.builtin[classIndex] = c.get();
  t.classes.push_back(std::move(c));
  return true;
}

PFNWP PmClassProc(PCSZ className) {
  const WindowClass* c = FindClass(className);
  return c ? c->proc : nullptr;
}

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
  if (!CoreInitialized() || hab == 0 || !pszClassName || !pfnWndProc)
    return CoreFail(__func__, PMERR_INVALID_PARAMETER), FALSE;
  // The order matters: the test for a built-in name must come before the first character is read.
  if (IsBuiltinName(pszClassName) || !*pszClassName) return CoreFail(__func__, PMERR_INVALID_PARAMETER), FALSE;
  Table& t = TheTable();
  for (auto& c : t.classes) {
    if (c->builtinIndex == 0 && c->name == pszClassName) {
      // Registering again replaces the procedure and style, as PM allows.
      c->proc = pfnWndProc;
      // Windows that exist already keep the procedure and the window words they were created with,
      // as both are set up per window.
      c->style = flStyle;
      c->windowDataBytes = cbWindowData;
      return TRUE;
    }
  }
  auto c = std::make_unique<WindowClass>();
  c->name = pszClassName;
  c->proc = pfnWndProc;
  c->style = flStyle;
  c->windowDataBytes = cbWindowData;
  t.classes.push_back(std::move(c));
  return TRUE;
}

// Returns the procedure replaced, so that the new one can pass messages on to it. Null means that
// nothing was changed.
PFNWP PmSetWindowProc(HWND hwnd, PFNWP proc) {
  Window* w = WinPtr(hwnd);
  if (!w || !proc) return nullptr;
  PFNWP old = w->proc;
  w->proc = proc;
  return old;
}

// The release function is called by DestroyTree when the window goes. Setting new data does not
// call it for the data held before.
void PmSetControlData(HWND hwnd, void* data, void (*release)(void*)) {
  if (Window* w = WinPtr(hwnd)) {
    w->controlData = data;
    w->releaseControl = release;
  }
}

void* PmControlData(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  return w ? w->controlData : nullptr;
}

// The release function doubles as a type tag: the data comes back only if it was stored with the
// same function, so a control can check before it casts.
void* PmControlData(HWND hwnd, void (*release)(void*)) {
  Window* w = WinPtr(hwnd);
  return w && w->releaseControl == release ? w->controlData : nullptr;
}

bool PmIsOfBuiltinClass(HWND hwnd, USHORT classIndex) {
  Window* w = WinPtr(hwnd);
  return w && w->cls && w->cls->builtinIndex == classIndex;
}

// Stores the text without sending a message, unlike WinSetWindowText.
void PmStoreWindowText(HWND hwnd, const char* text) {
  if (Window* w = WinPtr(hwnd)) w->text = text ? text : "";
}

bool PmIsFrame(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  return w && w->isFrame;
}

// Places the desktop straight into its reserved slot, with no WM_CREATE. The built-in classes have
// to be registered before this, or the desktop falls back to WinDefWindowProc.
void CoreCreateDesktop(int width, int height) {
  Table& t = TheTable();
  if (t.slots.size() < kFirstSlot) {
    t.slots.resize(kFirstSlot);
    t.uses.resize(kFirstSlot, 0);
  }
  auto w = std::make_unique<Window>();
  w->handle = HWND_DESKTOP;
  w->cls = t.builtin[PM_CLASS_DESKTOP];
  w->proc = w->cls ? w->cls->proc : WinDefWindowProc;
  w->style = WS_VISIBLE | WS_CLIPCHILDREN;
  w->cx = width;
  w->cy = height;
  w->created = true;
  t.slots[1] = std::move(w);
  Window* d = t.slots[1].get();
  CoreResizeSurface(d);
  CoreInvalidateAll(d);
}

// Builds the window, enters it in the table and its parent's list, then sends WM_CREATE and
// WM_SIZE. Either message can destroy the window, so it is looked up after each, and 0 is returned
// if it has gone.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y, LONG cx, LONG cy,
                     HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams) {
  if (!CoreInitialized() || !CoreHasQueue()) return CoreFail(__func__, PMERR_NO_MSG_QUEUE), 0;
  if (!PmDisplayAvailable()) return CoreFail(__func__, PMERR_NO_DISPLAY), 0;
  // Both HWND_OBJECT and a zero parent place the window under the desktop.
  if (hwndParent == HWND_OBJECT || hwndParent == 0) hwndParent = HWND_DESKTOP;
  Window* parent = CoreWindowArgument(hwndParent, __func__);
  if (!parent) return 0;
  const WindowClass* cls = FindClass(pszClass);
  if (!cls) return CoreFail(__func__, PMERR_INVALID_CLASS), 0;
  HWND handle = NewHandle();
  if (!handle) return 0;
  // Memory that runs out while the window is put together fails the call,
  // as on a system without the memory: nothing of the window stays.
  Window* w = nullptr;
  try {
    auto owned = std::make_unique<Window>();
    w = owned.get();
    w->handle = handle;
    w->cls = cls;
    w->proc = cls->proc;
    w->parent = hwndParent;
    // A handle that names no window is dropped here instead of failing the call.
    w->owner = WinPtr(hwndOwner) ? hwndOwner : 0;
    w->style =
        flStyle | (cls->style & (CS_CLIPCHILDREN | CS_CLIPSIBLINGS | CS_PARENTCLIP | CS_SAVEBITS | CS_SYNCPAINT));
    w->id = (USHORT)id;
    w->text = pszName ? pszName : "";
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    // Window data is kept in 4-byte words, rounded up: 5 bytes take 2 words. All start at 0.
    w->words.assign((cls->windowDataBytes + 3) / 4, 0);
    w->isFrame = cls->builtinIndex == BUILTIN_FRAME_CLASS;
    // The window must be in its slot before any message is sent, since the lookups after WM_CREATE
    // go by handle.
    TheTable().slots[SlotOf(handle)] = std::move(owned);

    auto& siblings = parent->children;
    if (hwndInsertBehind == HWND_BOTTOM) {
      siblings.push_back(handle);
    } else {
      // A handle that is not a sibling puts the window on top, as HWND_TOP does; otherwise it goes
      // directly after that sibling, which means just below it.
      auto it = std::find(siblings.begin(), siblings.end(), hwndInsertBehind);
      if (hwndInsertBehind == HWND_TOP || it == siblings.end())
        siblings.insert(siblings.begin(), handle);
      else
        siblings.insert(it + 1, handle);
    }
    CoreResizeSurface(w);
    CoreInvalidateAll(w);
  } catch (const std::bad_alloc&) {
    std::erase(parent->children, handle);
    TheTable().slots[SlotOf(handle)].reset();
    return 0;
  }

  PmCreateInfo info{hwndParent, w->owner, x, y, w->cx, w->cy, id, flStyle, pszName, pPresParams};
  MRESULT r = WinSendMsg(handle, WM_CREATE, pCtlData, &info);
  w = WinPtr(handle);
  if (!w) return 0;
  // A nonzero answer to WM_CREATE refuses the window, which is then destroyed in the usual way.
  if (r) {
    WinDestroyWindow(handle);
    return 0;
  }
  // From here on CoreSetWindowPos sends WM_ADJUSTWINDOWPOS to this window.
  w->created = true;
  if (w->cx || w->cy) WinSendMsg(handle, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(w->cx, w->cy));
  w = WinPtr(handle);
  if (!w) return 0;
  if (w->style & WS_VISIBLE) CoreDamageWindowArea(w);
  if (w->parent == HWND_DESKTOP) CoreSyncTopWindow(handle);
  return handle;
}

namespace {

// WM_DESTROY reaches a parent before its children, while they still exist; the clean-up then runs
// from the children upwards. The handler or a child may destroy this window too, hence the
// repeated lookups.
void DestroyTree(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  if (!w) return;
  WinSendMsg(hwnd, WM_DESTROY, 0, 0);
  w = WinPtr(hwnd);
  if (!w) return;
  // A copy is needed, because each child takes itself off the parent's list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) DestroyTree(c);
  w = WinPtr(hwnd);
  if (!w) return;
  // Owned windows lose their owner rather than hold a stale handle.
  for (auto& s : TheTable().slots)
    if (s && !s->dead && s->owner == hwnd) s->owner = 0;
  // Released after WM_DESTROY and after the children are gone, so handlers of both could still use
  // the data.
  if (w->releaseControl && w->controlData) w->releaseControl(w->controlData);
  w->controlData = nullptr;
  if (w->parent == HWND_DESKTOP) CoreTopWindowGone(hwnd);
  CoreRemoveWindowMessages(hwnd);
  CoreInputWindowGone(hwnd);
  CoreCaretWindowGone(hwnd);
  MenuModeWindowGone(hwnd);
  Unlink(w);
  w->dead = true;
  ++gGeometryGeneration;
  if (w->surface) SurfaceDestroy(w->surface);
  w->surface = nullptr;
  unsigned slot = SlotOf(hwnd);
  // The object is kept rather than freed, because callers further up the stack may still hold its
  // pointer. The slot itself becomes empty at once.
  TheTable().dead.push_back(std::move(TheTable().slots[slot]));
  // The slot can be reused immediately; the raised use count gives the new window a different
  // handle.
  TheTable().freeSlots.push_back(slot);
}

}  // namespace

// Hides the window, moves the focus away and then takes the tree down. The desktop is refused with
// an error.
BOOL WinDestroyWindow(HWND hwnd) try {
  Window* w = hwnd == HWND_DESKTOP ? nullptr : CoreWindowArgument(hwnd, __func__);
  if (!w) return hwnd == HWND_DESKTOP ? (CoreFail(__func__, PMERR_INVALID_HWND), FALSE) : FALSE;
  if (w->style & WS_VISIBLE) {
    // Damaged while the visible bit is still set, before the window is marked hidden.
    CoreDamageWindowArea(w);
    w->style &= ~WS_VISIBLE;
  }
  CoreFocusForDestroy(w);
  ++gGeometryGeneration;
  DestroyTree(hwnd);
  // During a send, a procedure further up may still be working on a dead window, so freeing waits
  // for a later call.
  if (CoreSendDepth() == 0) CoreCollectDeadWindows();
  return TRUE;
} catch (const std::bad_alloc&) {
  return FALSE;
}

// Frees the objects for good; no pointer to a destroyed window may be in use when this is called.
void CoreCollectDeadWindows() { TheTable().dead.clear(); }

// The desktop window keeps its slot and loses only its surface.
void CoreDestroyAllWindows() {
  Window* d = DesktopWindow();
  if (!d) return;
  // A window can take other top-level windows with it (a menu its
  // pull-downs): those are gone by their turn and are not destroyed again.
  std::vector<HWND> kids = d->children;
  for (HWND c : kids)
    if (WinPtr(c)) WinDestroyWindow(c);
  if ((d = DesktopWindow())) {
    if (d->surface) SurfaceDestroy(d->surface);
    d->surface = nullptr;
  }
}

// Drops everything without sending messages. Windows are cleared before the classes they point to,
// and builtin is emptied because its pointers would dangle. The use counts restart as well, so
// handles from before the reset can occur again.
void CoreResetWindowTable() {
  Table& t = TheTable();
  for (auto& s : t.slots)
    if (s && s->surface) SurfaceDestroy(s->surface);
  t.slots.clear();
  t.uses.clear();
  t.freeSlots.clear();
  t.dead.clear();
  t.classes.clear();
  std::fill(std::begin(t.builtin), std::end(t.builtin), nullptr);
}

namespace {
// The tables of predefined classes from the tiers above the core. Constant
// initialised, so they are there before any static object adds to them.
struct ProvidedClasses {
  // Borrowed, not copied: the array must live as long as classes may be registered from it.
  const PmBuiltinClass* classes;
  size_t count;
};
ProvidedClasses provided[4];
size_t providedCount = 0;
}  // namespace

// Only notes the table; the classes come into being when CoreRegisterCoreClasses runs. The notes
// survive CoreResetWindowTable, so registration can be repeated.
void PmProvideBuiltinClasses(const PmBuiltinClass* classes, size_t count) {
  if (providedCount == std::size(provided)) std::abort();  // a fifth tier of classes: make room
  provided[providedCount++] = {classes, count};
}

void CoreRegisterCoreClasses() {
  RegisterFrameClasses();
  RegisterMenuClass();
  RegisterScrollBarClass();
  // Provided classes come after the core's own, so one with the same index takes that entry over.
  for (size_t t = 0; t < providedCount; ++t)
    for (size_t i = 0; i < provided[t].count; ++i) {
      const PmBuiltinClass& c = provided[t].classes[i];
      PmRegisterBuiltinClass(c.classIndex, c.proc, c.classStyle, c.windowDataBytes);
    }
}

BOOL WinIsWindow(HAB, HWND hwnd) { return WinPtr(hwnd) != nullptr; }

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  Window* p = WinPtr(w->parent);
  // Finds the neighbour in the parent's list, where a step of 1 goes down and -1 goes up in
  // z-order. Past either end, or without a parent, the answer is 0.
  auto sibling = [&](int step) -> HWND {
    if (!p) return 0;
    auto& c = p->children;
    auto it = std::find(c.begin(), c.end(), hwnd);
    if (it == c.end()) return 0;
    long i = (it - c.begin()) + step;
    return (i >= 0 && i < (long)c.size()) ? c[i] : 0;
  };
  switch (cmd) {
    case QW_NEXT: return sibling(1);
    case QW_PREV: return sibling(-1);
    case QW_TOP: return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM: return w->children.empty() ? 0 : w->children.back();
    case QW_OWNER: return w->owner;
    case QW_PARENT: return w->parent;
    // Climbs from the owner to the nearest frame. If there is none on the way, the top-level
    // window reached is the answer.
    case QW_FRAMEOWNER: {
      HWND o = w->owner;
      Window* ow = WinPtr(o);
      while (ow && !ow->isFrame && ow->parent != HWND_DESKTOP) ow = WinPtr(ow->parent);
      return ow ? ow->handle : 0;
    }
    default: return 0;
  }
}

// Looks at direct children only. If several share an id, the topmost one is returned. The id is
// compared in its low 16 bits, as it is stored.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  Window* p = WinPtr(hwndParent);
  if (!p) return 0;
  for (HWND c : p->children)
    if (Window* w = WinPtr(c); w && w->id == (USHORT)id) return c;
  return 0;
}

// A zero owner is allowed and detaches the window from its owner.
BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner) {
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (!w) return FALSE;
  if (hwndNewOwner && !CoreWindowArgument(hwndNewOwner, __func__)) return FALSE;
  w->owner = hwndNewOwner;
  return TRUE;
}

// The window becomes the topmost child of its new parent. Its x and y are kept and from then on
// count from that parent.
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL fRedraw) {
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (hwndNewParent == HWND_OBJECT || hwndNewParent == 0) hwndNewParent = HWND_DESKTOP;
  Window* np = w ? CoreWindowArgument(hwndNewParent, __func__) : nullptr;
  // Refusing a parent from the window's own subtree keeps the tree free of cycles, which the
  // upward loops need in order to end.
  if (!w || !np || hwnd == HWND_DESKTOP || IsDescendant(hwndNewParent, hwnd)) return FALSE;
  if (w->parent == hwndNewParent) return TRUE;
  ++gGeometryGeneration;
  if (fRedraw) CoreDamageWindowArea(w);
  // Done while the window is still a child of the desktop; the matching sync follows once it has
  // been linked to its new parent.
  if (w->parent == HWND_DESKTOP) CoreTopWindowGone(hwnd);
  Unlink(w);
  w->parent = hwndNewParent;
  np->children.insert(np->children.begin(), hwnd);
  if (fRedraw) CoreDamageWindowArea(w);
  if (hwndNewParent == HWND_DESKTOP) CoreSyncTopWindow(hwnd);
  return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  if (index == QWL_STYLE) return w->style;
  // The index is a byte offset and must be a multiple of 4: offset 8 reads word 2. Anything else
  // gives 0.
  if (index >= 0 && (size_t)index / 4 < w->words.size() && index % 4 == 0) return w->words[index / 4];
  return 0;
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (!w) return FALSE;
  // Goes through WinSetWindowBits with a full mask, so a new style gets the same redrawing as a
  // change of single bits.
  if (index == QWL_STYLE) return WinSetWindowBits(hwnd, QWL_STYLE, ul, 0xffffffffUL);
  if (index >= 0 && (size_t)index / 4 < w->words.size() && index % 4 == 0) {
    w->words[index / 4] = ul;
    return TRUE;
  }
  return FALSE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  Window* w = WinPtr(hwnd);
  if (!w) return 0;
  if (index == QWS_ID) return w->id;
  // Offset 4 reads the low half of word 1, offset 6 its high half, shifted down by 16.
  if (index >= 0 && (size_t)index / 4 < w->words.size()) return (USHORT)(w->words[index / 4] >> ((index % 4) * 8));
  return 0;
}

// Bits outside the mask stay as they are: old 1100, data 0011 and mask 0110 give 1010 in binary.
// For window words, a bad index reads as 0 and then fails in WinSetWindowULong.
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask) {
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (!w) return FALSE;
  if (index != QWL_STYLE) {
    ULONG v = WinQueryWindowULong(hwnd, index);
    return WinSetWindowULong(hwnd, index, (v & ~flMask) | (flData & flMask));
  }
  ULONG old = w->style;
  w->style = (old & ~flMask) | (flData & flMask);
  ULONG changed = old ^ w->style;
  if (changed & WS_VISIBLE) ++gGeometryGeneration;
  if (changed & WS_VISIBLE) CoreDamageWindowArea(w);
  // The control styles (low 16 bits) change how a control draws itself.
  if (changed & 0xffff) CoreInvalidateAll(w);
  return TRUE;
}

// The text is stored before the message goes out. The pointer sent refers to the window's own
// string, so a receiver must copy it to keep it beyond the next change of text.
BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) try {
  Window* w = CoreWindowArgument(hwnd, __func__);
  if (!w) return FALSE;
  w->text = pszText ? pszText : "";
  WinSendMsg(hwnd, WM_SETWINDOWPARAMS, (MPARAM)w->text.c_str(), 0);
  return TRUE;
} catch (const std::bad_alloc&) {
  return FALSE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  Window* w = WinPtr(hwnd);
  if (!w || !pchBuffer || cchBufferMax <= 0) return 0;
  // One byte is set aside for the terminator: a buffer of 5 receives 4 characters of a longer
  // text, and 4 is returned.
  LONG n = std::min<LONG>((LONG)w->text.size(), cchBufferMax - 1);
  memcpy(pchBuffer, w->text.data(), n);
  pchBuffer[n] = 0;
  return n;
}

// The terminator is not counted, so a buffer for the whole text needs one more byte.
LONG WinQueryWindowTextLength(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  return w ? (LONG)w->text.size() : 0;
}

// Takes the ancestors into account: a window with its own visible bit set is still reported as
// hidden inside a hidden parent.
BOOL WinIsWindowVisible(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  return w && IsShownTree(w);
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
  Window* w = WinPtr(hwnd);
  if (!w) return FALSE;
  bool enabled = !(w->style & WS_DISABLED);
  // No message and no repaint if the state is already as asked.
  if (enabled == (bool)fEnable) return TRUE;
  if (fEnable)
    w->style &= ~WS_DISABLED;
  else
    w->style |= WS_DISABLED;
  // The style has been changed by now, so the handler sees the new state. It may destroy the
  // window, which is why it is looked up before the repaint.
  WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(fEnable ? TRUE : FALSE), 0);
  if ((w = WinPtr(hwnd))) CoreInvalidateAll(w);
  return TRUE;
}

// Tests the window's own bit alone; IsEnabledTree also takes the ancestors into account.
BOOL WinIsWindowEnabled(HWND hwnd) {
  Window* w = WinPtr(hwnd);
  return w && !(w->style & WS_DISABLED);
}
