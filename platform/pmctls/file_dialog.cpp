// WinFileDlg: the standard Open / Save As dialog, built from the layer's own
// controls. It shows the current directory, a list of its sub-directories
// (Enter or a double click moves into one, ".." up), the files that match the
// pattern and a file-name field. OK takes what was typed: a pattern filters
// the list, a directory is moved into, a file name is the answer, fully
// qualified into szFullFile with lReturn DID_OK, after asking before an
// existing file is replaced. A name that does not fit szFullFile is refused
// with a message. Cancel and Esc give DID_CANCEL.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "crt.h"
#include "file_dialog_ids.h"
#include "file_dialog_logic.h"
#include "os2ctls.h"
#include "pmwin/controls/controls_internal.h"
#include "pmwin/controls/dialog_internal.h"
#include "pmwin/core/display_state.h"
#include "pmgpi/device_scale.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

enum : USHORT {
  ID_NAME_LABEL = FILEDLG_ID_NAME_LABEL,
  ID_NAME = FILEDLG_ID_NAME,
  ID_DIRECTORY = FILEDLG_ID_DIRECTORY,
  ID_DIRS_LABEL = FILEDLG_ID_DIRS_LABEL,
  ID_DIRS = FILEDLG_ID_DIRS,
  ID_FILES_LABEL = FILEDLG_ID_FILES_LABEL,
  ID_FILES = FILEDLG_ID_FILES,
};

// Lives in WinFileDlg's stack frame and is reached from the window through procData, so it must
// outlast the dialog window. The record belongs to the caller. Once the dialog is up, directory
// changes only after the new one has been listed, so it goes on naming what the lists show.
struct FileDialogState {
  PFILEDLG record;
  std::string directory;
  std::string pattern = "*.*";
  std::string title;
};

// Never returns an empty string: when getcwd fails, as it does for a removed directory or a path
// that does not fit the buffer, HOME is taken, and the root when HOME is unset or empty.
std::string CurrentDirectory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer)) return buffer;
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

// "Directory: /a/b/c", shortened at the left with "..." to fit the width.
std::string DirectoryLine(const std::string& directory, int width) {
  std::string line = "Directory: " + directory;
  if (PmTextWidth(line.c_str(), false) <= width) return line;
  // Drops one more leading byte each time until the line fits: "/home/docs" becomes
  // "...home/docs", then "...ome/docs". If nothing fits, the line with only the last byte left is
  // returned. For the root the loop does not run and the full line is used.
  for (size_t cut = 1; cut < directory.size(); ++cut) {
    line = "Directory: ..." + directory.substr(cut);
    if (PmTextWidth(line.c_str(), false) <= width) return line;
  }
  return line;
}

// Only draws a listing that was already read, so a caller can find out that a directory is
// unreadable before the old lists are cleared. Items are added at the end, which keeps the order
// ListDirectory gave them.
void Show(HWND dialog, const FileDialogState& state, const DirectoryListing& listing) {
  HWND dirs = WinWindowFromIDDlg(dialog, ID_DIRS), files = WinWindowFromIDDlg(dialog, ID_FILES);
  WinSendMsg(dirs, LM_DELETEALL, MPVOID, MPVOID);
  WinSendMsg(files, LM_DELETEALL, MPVOID, MPVOID);
  for (const std::string& name : listing.dirs)
    WinSendMsg(dirs, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(name.c_str()));
  for (const std::string& name : listing.files)
    WinSendMsg(files, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(name.c_str()));
  HWND label = WinWindowFromIDDlg(dialog, ID_DIRECTORY);
  RECTL rect;
  WinQueryWindowRect(label, &rect);
  WinSetWindowText(label, DirectoryLine(state.directory, rect.xRight - rect.xLeft).c_str());
}

// Moves to `directory` when it can be read; otherwise says why and stays.
bool ChangeDirectory(HWND dialog, FileDialogState& state, const std::string& directory) {
  std::string target = NormalizePath(directory);
  // Read before anything is changed, so a failure leaves both the state and the lists as they
  // were. The filter comes from state.pattern, so a caller with a new pattern must store it first.
  DirectoryListing listing = ListDirectory(target, state.pattern);
  if (!listing.ok) {
    std::string text = "The directory " + target + " cannot be read: " + listing.error + ".";
    WinMessageBox(HWND_DESKTOP, dialog, text.c_str(), state.title.c_str(), 0, MB_OK | MB_ERROR | MB_MOVEABLE);
    return false;
  }
  state.directory = target;
  Show(dialog, state, listing);
  return true;
}

void Notice(HWND dialog, const FileDialogState& state, const std::string& text) {
  WinMessageBox(HWND_DESKTOP, dialog, text.c_str(), state.title.c_str(), 0, MB_OK | MB_ERROR | MB_MOVEABLE);
  // The focus goes back to the name field so that the refused name can be corrected at once.
  WinSetFocus(HWND_DESKTOP, WinWindowFromIDDlg(dialog, ID_NAME));
}

std::string FieldText(HWND dialog) {
  // The same size as the text limit that Layout gives the name field.
  char buffer[CCHMAXPATH * 4];
  WinQueryDlgItemText(dialog, ID_NAME, sizeof buffer, buffer);
  return buffer;
}

// Only an entry of kind File gets past the switch; the other kinds return with the dialog still
// open. The record is filled in only after the checks on existing and missing files have passed.
void Accept(HWND dialog, FileDialogState& state) {
  FileEntry entry = InterpretFileEntry(state.directory, FieldText(dialog), sizeof state.record->szFullFile);
  switch (entry.kind) {
    case FileEntryKind::Empty: return;
    case FileEntryKind::Pattern: {
      // ChangeDirectory filters with state.pattern, so the new pattern has to be in place before
      // the call. If the directory cannot be read the old one is put back, because the lists still
      // show its matches.
      std::string previous = state.pattern;
      state.pattern = entry.pattern;
      if (!ChangeDirectory(dialog, state, entry.directory)) state.pattern = previous;
      WinSetDlgItemText(dialog, ID_NAME, state.pattern.c_str());
      return;
    }
    case FileEntryKind::Directory:
      ChangeDirectory(dialog, state, entry.directory);
      // Replaces the directory name just typed. If "src" stayed in the field, a second OK would
      // look for "src" inside src.
      WinSetDlgItemText(dialog, ID_NAME, state.pattern.c_str());
      return;
    case FileEntryKind::TooLong:
      // One less than the buffer, since the terminating NUL takes a byte of szFullFile.
      Notice(dialog, state,
             "The file name is too long. A full file name may have at most " +
                 std::to_string(sizeof state.record->szFullFile - 1) + " characters; this one has " +
                 std::to_string(entry.path.size()) + ".");
      return;
    case FileEntryKind::BadName:
      Notice(dialog, state,
             "\"" + FieldText(dialog) + "\" is not a file name that can be used here: its directory does not exist.");
      return;
    case FileEntryKind::File: break;
  }
  if (entry.exists && (state.record->fl & FDS_SAVEAS_DIALOG)) {
    // Asked before the replace question, so that the user is not invited to replace something that
    // is then refused. A null result means there is no objection.
    if (const char* what = CrtNotARegularFile(entry.path.c_str())) {
      Notice(dialog, state,
             entry.path + " is " + what + ", not a regular file: text can be saved only into a regular file.");
      return;
    }
    std::string question = entry.path + " already exists.\nDo you want to replace it?";
    // MB_DEFBUTTON2 makes No the default, so pressing Enter by habit does not replace the file.
    ULONG answer = WinMessageBox(HWND_DESKTOP, dialog, question.c_str(), state.title.c_str(), 0,
                                 MB_YESNO | MB_WARNING | MB_DEFBUTTON2 | MB_MOVEABLE);
    // Any answer but Yes, a failed message box included, keeps the dialog open.
    if (answer != MBID_YES) {
      WinSetFocus(HWND_DESKTOP, WinWindowFromIDDlg(dialog, ID_NAME));
      return;
    }
  } else if (!entry.exists && (state.record->fl & FDS_OPEN_DIALOG)) {
    Notice(dialog, state, entry.path + " does not exist.");
    return;
  }
  // Clearing the whole buffer first supplies the terminating NUL, as memcpy copies only the name's
  // bytes. It fits because a longer name came back as TooLong.
  std::memset(state.record->szFullFile, 0, sizeof state.record->szFullFile);
  std::memcpy(state.record->szFullFile, entry.path.data(), entry.path.size());
  // Set before the dialog is dismissed; WinFileDlg fills in lReturn itself only when it is still
  // 0.
  state.record->lReturn = DID_OK;
  state.record->ulFQFCount = 1;
  WinDismissDlg(dialog, DID_OK);
}

// What WinFileDlg hands to WM_INITDLG. Only the address of state is kept for later messages; shown
// is used once.
struct FileDialogStart {
  FileDialogState state;
  std::string shown;  // what the name field starts with
};

MRESULT EXPENTRY FileDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_INITDLG) {
    auto* start = static_cast<FileDialogStart*>(PVOIDFROMMP(mp2));
    std::shared_ptr<DialogState> dialog = PmDialogState(hwnd);
    if (!dialog || !start) return WinDefDlgProc(hwnd, msg, mp1, mp2);
    // Later messages find the state through this pointer. It points into WinFileDlg's local
    // variable, which stays alive until the dialog has been run and destroyed.
    dialog->procData = &start->state;
    FileDialogState& state = start->state;
    // A start directory that cannot be read leaves the lists empty; the
    // user can still type a name or move elsewhere.
    DirectoryListing listing = ListDirectory(state.directory, state.pattern);
    Show(hwnd, state, listing);
    WinSetDlgItemText(hwnd, ID_NAME, start->shown.c_str());
    // FALSE says that the focus was not set here, which leaves the choice to the dialog's default
    // handling.
    return MRFROMLONG(FALSE);
  }
  std::shared_ptr<DialogState> dialog = PmDialogState(hwnd);
  auto* known = dialog ? static_cast<FileDialogState*>(dialog->procData) : nullptr;
  // A message that arrives while no state is stored gets the default handling, since the code
  // below needs the record.
  if (!known) return WinDefDlgProc(hwnd, msg, mp1, mp2);
  FileDialogState& state = *known;
  switch (msg) {
    case WM_COMMAND:
      if (SHORT1FROMMP(mp1) == DID_OK) {
        Accept(hwnd, state);
      } else if (SHORT1FROMMP(mp1) == DID_CANCEL) {
        state.record->lReturn = DID_CANCEL;
        WinDismissDlg(hwnd, DID_CANCEL);
      }
      // Not passed on to WinDefDlgProc, whose standard answer to WM_COMMAND is to dismiss the
      // dialog; a refused file name would then close it.
      return MRFROMLONG(0);
    case WM_CONTROL: {
      USHORT id = SHORT1FROMMP(mp1), code = SHORT2FROMMP(mp1);
      HWND list = WinWindowFromIDDlg(hwnd, id);
      char name[CCHMAXPATH * 4] = "";
      // Copies the text of the selected item into name and returns true, or returns false when
      // nothing is selected. The index is cast to SHORT because "none" is a negative value, which
      // would look like a large index if left unsigned.
      auto selected = [&] {
        SHORT index =
            static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
        if (index < 0) return false;
        WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2SHORT(index, sizeof name), MPFROMP(name));
        return true;
      };
      // The id is tested first, so a list query is sent only when the control really is one of the
      // two lists.
      if (id == ID_DIRS && code == LN_ENTER && selected()) {
        // The ".." entry needs no case of its own: joined to "/a/b" it gives "/a/b/..", which
        // ChangeDirectory normalizes to "/a".
        ChangeDirectory(hwnd, state, JoinPath(state.directory, name));
      } else if (id == ID_FILES && (code == LN_SELECT || code == LN_ENTER) && selected()) {
        WinSetDlgItemText(hwnd, ID_NAME, name);
        // Accept reads the name from the field, so the field must be set before this call. A mere
        // selection stops at filling the field.
        if (code == LN_ENTER) Accept(hwnd, state);
      }
      return MRFROMLONG(0);
    }
    default: break;
  }
  return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

DialogItemDesc Item(unsigned cls, const std::string& text, USHORT id, int x, int y, int cx, int cy, ULONG style) {
  DialogItemDesc item;
  item.classIndex = cls;
  item.text = text;
  item.id = id;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.style = WS_VISIBLE | style;
  item.parent = 0;
  return item;
}

// Laid out in pixels: the gaps and widths are scaled as the chrome is, so a
// scaled desktop's larger text (the line height) still fits the lists and
// the fields.
DialogTemplateDesc Layout(const PFILEDLG record, const std::string& title) {
  const int line = PmTextHeight();
  auto scaled = [](int pixels) { return DevicePixels(pixels); };
  const int margin = scaled(10), width = scaled(480);
  // Ten text rows or 160 scaled pixels, whichever is more. At scale 1 a line height of 16 gives 10
  // * 18 + 4 = 184, while a height of 12 gives 144 and so 160 is used.
  const int listHeight = std::max(10 * (line + 2) + 4, scaled(160));
  const int buttonHeight = line + scaled(10), buttonWidth = scaled(88);
  // At scale 1 this is (480 - 20 - 12) / 2 = 224: the left list spans 10 to 234 and the right one
  // 246 to 470, which leaves the margin of 10 at the right.
  const int column = (width - 2 * margin - scaled(12)) / 2;
  // Window coordinates have their origin at the lower left, so adding to y moves up.
  int y = margin;  // laid out from the bottom up
  DialogTemplateDesc desc;
  DialogItemDesc frame;
  frame.classIndex = 1;
  frame.text = title;
  frame.style = WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER;
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU;
  frame.controlData.resize(4);
  std::memcpy(frame.controlData.data(), &flags, 4);
  desc.items.push_back(frame);

  std::vector<DialogItemDesc> items;
  const char* okText = record->pszOKButton && *record->pszOKButton ? record->pszOKButton : "~OK";
  DialogItemDesc ok =
      Item(3, okText, DID_OK, margin, y, buttonWidth, buttonHeight, WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT);
  DialogItemDesc cancel = Item(3, "Cancel", DID_CANCEL, margin + buttonWidth + scaled(8), y, buttonWidth, buttonHeight,
                               WS_TABSTOP | BS_PUSHBUTTON);
  y += buttonHeight + scaled(12);
  ULONG fileStyle = WS_TABSTOP;
  // For Save As the file list is disabled unless FDS_ENABLEFILELB is given. It is still filled, so
  // the existing names can be seen.
  bool fileListEnabled = !(record->fl & FDS_SAVEAS_DIALOG) || (record->fl & FDS_ENABLEFILELB);
  if (!fileListEnabled) fileStyle |= WS_DISABLED;
  DialogItemDesc dirs = Item(7, "", ID_DIRS, margin, y, column, listHeight, WS_TABSTOP);
  DialogItemDesc files = Item(7, "", ID_FILES, margin + column + scaled(12), y, column, listHeight, fileStyle);
  y += listHeight + scaled(2);
  DialogItemDesc dirsLabel = Item(5, "~Directories:", ID_DIRS_LABEL, margin, y, column, line, SS_TEXT | DT_MNEMONIC);
  DialogItemDesc filesLabel =
      Item(5, "~Files:", ID_FILES_LABEL, margin + column + scaled(12), y, column, line, SS_TEXT | DT_MNEMONIC);
  y += line + scaled(8);
  DialogItemDesc directory = Item(5, "", ID_DIRECTORY, margin, y, width - 2 * margin, line, SS_TEXT);
  y += line + scaled(10);
  DialogItemDesc name = Item(6, "", ID_NAME, margin + scaled(3), y + scaled(3), width - 2 * margin - scaled(6),
                             line + scaled(2), WS_TABSTOP | ES_MARGIN);
  // The entry field's control data: its own size of 8, the text limit, and an empty selection,
  // each a 16-bit number with the low byte first. If CCHMAXPATH is 260, the limit 1040 is 0x410
  // and is stored as 0x10, 0x04.
  name.controlData = {
      8, 0, static_cast<uint8_t>((CCHMAXPATH * 4) & 0xFF), static_cast<uint8_t>((CCHMAXPATH * 4) >> 8), 0, 0, 0, 0};
  y += line + scaled(10);
  const char* prompt = (record->fl & FDS_SAVEAS_DIALOG) ? "Save as file ~name:" : "Open file ~name:";
  DialogItemDesc nameLabel = Item(5, prompt, ID_NAME_LABEL, margin, y, width - 2 * margin, line, SS_TEXT | DT_MNEMONIC);
  y += line + margin;

  // Template order is tab order: name, directories, files, OK, Cancel.
  for (const DialogItemDesc& item : {nameLabel, name, directory, dirsLabel, dirs, filesLabel, files, ok, cancel})
    desc.items.push_back(item);
  // The height is known only now that the rows are stacked. The frame was copied into the list, so
  // its entry there is changed and not the local variable.
  desc.items[0].cx = width;
  desc.items[0].cy = y;
  return desc;
}

void Place(HWND dialog, HWND owner, const PFILEDLG record) {
  SWP pos, over;
  if (!WinQueryWindowPos(dialog, &pos)) return;
  LONG screenWidth = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG screenHeight = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  LONG x = record->x, y = record->y;
  // Centres on the owner's top-level window. A child's position is relative to its parent, so the
  // climb stops at the window directly below the desktop, whose position is in screen coordinates.
  if (record->fl & FDS_CENTER) {
    HWND top = owner;
    while (top && WinIsWindow(NULLHANDLE, top)) {
      HWND up = WinQueryWindow(top, QW_PARENT);
      if (!up || up == HWND_DESKTOP) break;
      top = up;
    }
    // The middle of the screen serves when there is no owner or its window is hidden.
    LONG cx = screenWidth / 2, cy = screenHeight / 2;
    if (top && WinIsWindowVisible(top) && WinQueryWindowPos(top, &over)) {
      cx = over.x + over.cx / 2;
      cy = over.y + over.cy / 2;
    }
    x = cx - pos.cx / 2;
    y = cy - pos.cy / 2;
  }
  // Keeps the dialog on the screen: with a screen of 1024 and a dialog 480 wide, x = 760 becomes
  // 544. The inner max covers a dialog larger than the screen, since std::clamp needs a lower
  // bound not above the upper one.
  x = std::clamp<LONG>(x, 0, std::max<LONG>(0, screenWidth - pos.cx));
  y = std::clamp<LONG>(y, 0, std::max<LONG>(0, screenHeight - pos.cy));
  WinSetWindowPos(dialog, NULLHANDLE, x, y, 0, 0, SWP_MOVE);
}

}  // namespace

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild) try {
  if (!pfild || pfild->cbSize != sizeof(FILEDLG)) return NULLHANDLE;
  // Zero marks "no answer yet" and is tested again after the dialog has run.
  pfild->lReturn = 0;
  pfild->lSRC = FDS_SUCCESSFUL;
  pfild->ulFQFCount = 0;
  if ((pfild->fl & FDS_MODELESS) || !PmDisplayAvailable()) {
    pfild->lSRC = FDS_ERR_INVALID_DIALOG;
    return NULLHANDLE;
  }

  std::string title = pfild->pszTitle && *pfild->pszTitle ? pfild->pszTitle
                      : (pfild->fl & FDS_SAVEAS_DIALOG)   ? "Save As"
                                                          : "Open";
  FileDialogStart start{{pfild, CurrentDirectory(), "*.*", title}, ""};
  FileDialogState& state = start.state;
  // szFullFile: a pattern to filter with, a directory to start in, or a
  // file name to offer; any directory part is taken from the current one.
  std::string initial(pfild->szFullFile, strnlen(pfild->szFullFile, sizeof pfild->szFullFile));
  std::string& shown = start.shown;
  // Stays as the caller gave it when the entry is empty, too long or a bad name; the dialog then
  // opens in the current directory.
  shown = initial;
  FileEntry entry = InterpretFileEntry(state.directory, initial, sizeof pfild->szFullFile);
  if (entry.kind == FileEntryKind::Pattern) {
    state.directory = entry.directory;
    state.pattern = entry.pattern;
    shown = entry.pattern;
  } else if (entry.kind == FileEntryKind::Directory) {
    state.directory = entry.directory;
    shown = state.pattern;
  } else if (entry.kind == FileEntryKind::File) {
    // "/home/docs/a.txt" opens /home/docs and offers "a.txt" in the field.
    state.directory = ParentDirectory(entry.path);
    shown = entry.path.substr(entry.path.rfind('/') + 1);
  }

  DialogTemplateDesc desc = Layout(pfild, title);
  HWND parent = hwndParent ? hwndParent : HWND_DESKTOP;
  HWND dialog = PmCreateDialog(parent, hwndOwner, FileDialogProc, desc, &start, DialogUnits::Pixels);
  if (!dialog) {
    pfild->lSRC = FDS_ERR_INVALID_DIALOG;
    return NULLHANDLE;
  }
  Place(dialog, hwndOwner, pfild);

  ULONG result = WinProcessDlg(dialog);
  // Still 0 when the dialog ended without passing through Accept or the Cancel branch, so the
  // answer is taken from the result of the loop.
  if (pfild->lReturn == 0) pfild->lReturn = result == DID_OK ? DID_OK : DID_CANCEL;
  // Dismissing a dialog ends its loop but does not destroy the window. The handle returned below
  // is therefore no longer usable as a window; it only tells success from NULLHANDLE.
  if (WinIsWindow(NULLHANDLE, dialog)) WinDestroyWindow(dialog);
  return dialog;
} catch (const std::bad_alloc&) {
  return 0;
}
