// The dialog manager's inside, shared by the message box and the file dialog
// (which build their dialogs from item descriptions in pixels) and by the
// keyboard handling of dialogs.
#pragma once

#include <memory>
#include <vector>

#include "pmwin/controls/dialog_template.h"
#include "os2win.h"

struct DialogState {
  PFNWP baseProc = nullptr;        // the dialog window's class procedure
  std::vector<HWND> items;         // every item window, in template order
  HWND focusPending = NULLHANDLE;  // focus to give once the dialog is shown
  bool modal = false;
  bool dismissed = false;
  ULONG result = DID_ERROR;
  // The data of the dialog's own procedure (a message box's answers, the file
  // dialog's state): owned by whoever runs the dialog, and outliving it.
  void* procData = nullptr;
};

// The state of a dialog window, or null for any other window.
std::shared_ptr<DialogState> PmDialogState(HWND hwnd);

enum class DialogUnits { DialogUnits, Pixels };

// Creates a dialog from item descriptions (item 0 is the dialog frame):
// WinCreateDlg's work once the template is read. Positions are in dialog
// units, or already in pixels for dialogs laid out by the layer itself (the
// frame's size then being that of the area inside its border and title bar).
HWND PmCreateDialog(HWND parent, HWND owner, PFNWP proc, const DialogTemplateDesc& desc, PVOID createParams,
                    DialogUnits units);

// The keys a dialog handles for its items (Tab, Shift+Tab, arrows, Enter,
// Esc, mnemonics); true when the key was used.
bool PmDialogKey(HWND dialog, DialogState& state, USHORT flags, USHORT character, USHORT vk);

// The frame's borders: where the item area starts and how much the title bar
// takes above it, in pixels.
struct DialogInsets {
  int left = 0, bottom = 0, right = 0, top = 0;
};
DialogInsets PmDialogInsets(HWND frame);

// Called by WinProcessDlg with the dialog just shown, before its modal loop
// takes the first message (tests use it to act inside the loop).
extern void (*PmDialogLoopHook)(HWND dialog);
