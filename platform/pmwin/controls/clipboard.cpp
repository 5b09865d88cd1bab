// The clipboard: one store for the whole layer, opened and closed around each
// use, holding at most one item per format. A CF_TEXT block handed over with
// CFI_POINTER belongs to the clipboard from then on and is freed when it is
// replaced or the clipboard is emptied; its text is also handed to the
// display driver, which exports it to the desktop; when another program
// takes the desktop's clipboard the store lets its text go. The desktop's
// selection of the moment goes straight to the driver.
#include <cstring>
#include <map>
#include <new>

#include "pmwin/controls/clipboard_state.h"
#include "pmwin/core/display_state.h"
#include "os2dos.h"
#include "os2win.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

struct ClipboardItem {
  uintptr_t data = 0;
  ULONG info = 0;
};

struct ClipboardStore {
  HAB openedBy = NULLHANDLE;
  std::map<ULONG, ClipboardItem> items;
};

ClipboardStore& Store() {
  static ClipboardStore store;
  return store;
}

void Release(const ClipboardItem& item) {
  if ((item.info & CFI_POINTER) && item.data) DosFreeMem(reinterpret_cast<PVOID>(item.data));
}

bool IsOpenFor(HAB hab) { return hab != NULLHANDLE && Store().openedBy == hab; }

// The text of a CF_TEXT block: up to its first NUL, never past its end.
bool TextOfBlock(uintptr_t data, const char** text, size_t* length) {
  ULONG size = 0, flags = 0;
  if (DosQueryMem(reinterpret_cast<PVOID>(data), &size, &flags) != NO_ERROR) return false;
  if (!(flags & PAG_COMMIT)) return false;
  *text = reinterpret_cast<const char*>(data);
  *length = strnlen(*text, size);
  return true;
}

// Another program took the desktop's clipboard: what this layer holds is no
// longer what the user copied last, so it is let go.
void ClipboardLost() {
  for (auto& [format, item] : Store().items) Release(item);
  Store().items.clear();
}

void ExportText(const char* text, size_t length) {
  PmClipboardLostHandler = ClipboardLost;
  const DisplayDriver* driver = PmDisplayDriver();
  if (driver) driver->clipboardSet(text, length);
}

}  // namespace

BOOL WinOpenClipbrd(HAB hab) {
  if (hab == NULLHANDLE || Store().openedBy != NULLHANDLE) return FALSE;
  Store().openedBy = hab;
  return TRUE;
}

BOOL WinCloseClipbrd(HAB hab) {
  if (!IsOpenFor(hab)) return FALSE;
  Store().openedBy = NULLHANDLE;
  return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab) {
  if (!IsOpenFor(hab)) return FALSE;
  bool hadText = Store().items.count(CF_TEXT) != 0;
  for (auto& [format, item] : Store().items) Release(item);
  Store().items.clear();
  if (hadText) ExportText("", 0);
  return TRUE;
}

BOOL WinSetClipbrdData(HAB hab, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo) try {
  if (!IsOpenFor(hab)) return FALSE;
  const char* text = nullptr;
  size_t length = 0;
  if (ulData != 0 && (rgfFmtInfo & CFI_POINTER)) {
    // Only a live shared block can be taken over (and later freed).
    ULONG size = 0, flags = 0;
    if (DosQueryMem(reinterpret_cast<PVOID>(ulData), &size, &flags) != NO_ERROR || !(flags & OBJ_GIVEABLE))
      return FALSE;
    if (fmt == CF_TEXT && !TextOfBlock(ulData, &text, &length)) return FALSE;
  }
  auto& items = Store().items;
  auto found = items.find(fmt);
  if (found != items.end()) {
    if (found->second.data != ulData) Release(found->second);
    items.erase(found);
  }
  if (ulData != 0) items[fmt] = ClipboardItem{ulData, rgfFmtInfo};
  if (fmt == CF_TEXT) ExportText(text ? text : "", length);
  return TRUE;
} catch (const std::bad_alloc&) {
  return FALSE;
}

BOOL WinSetPrimarySelection(HAB hab, PCSZ pchText, ULONG cbText) {
  if (hab == NULLHANDLE || (cbText && !pchText)) return FALSE;
  const DisplayDriver* driver = PmDisplayDriver();
  if (!driver || !driver->primarySet) return FALSE;
  driver->primarySet(pchText, cbText);
  return TRUE;
}

uintptr_t WinQueryClipbrdData(HAB hab, ULONG fmt) {
  if (!IsOpenFor(hab)) return 0;
  auto found = Store().items.find(fmt);
  return found == Store().items.end() ? 0 : found->second.data;
}

bool ClipboardText(std::string* text) {
  auto found = Store().items.find(CF_TEXT);
  if (found == Store().items.end() || !(found->second.info & CFI_POINTER)) return false;
  const char* bytes = nullptr;
  size_t length = 0;
  if (!TextOfBlock(found->second.data, &bytes, &length)) return false;
  text->assign(bytes, length);
  return true;
}

bool ClipboardSetText(const std::string& text) {
  // The layer's own controls open the clipboard under an anchor of their own.
  const HAB hab = static_cast<HAB>(0xFFFFFFFFu);
  PVOID block = nullptr;
  if (DosAllocSharedMem(&block, nullptr, static_cast<ULONG>(text.size() + 1), PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE) !=
      NO_ERROR)
    return false;
  std::memcpy(block, text.data(), text.size());
  static_cast<char*>(block)[text.size()] = '\0';
  bool opened = WinOpenClipbrd(hab);
  if (!opened) {
    DosFreeMem(block);
    return false;
  }
  WinEmptyClipbrd(hab);
  bool taken = WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(block), CF_TEXT, CFI_POINTER);
  WinCloseClipbrd(hab);
  if (!taken) DosFreeMem(block);
  return taken;
}

void ClipboardResetForTests() {
  for (auto& [format, item] : Store().items) Release(item);
  Store().items.clear();
  Store().openedBy = NULLHANDLE;
}
