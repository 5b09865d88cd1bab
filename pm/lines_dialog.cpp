// The lines-between-clears dialog: its control table, the modal run, the
// dialog procedure and the rules for the number the user enters.
#include "pm/lines_dialog.h"

#include <charconv>
#include <cstring>

#include "console/memory.h"
#include "pm/dialog_template.h"
#include "pm/main_frame.h"
#include "pm/menu_commands.h"

namespace {

// This id and the Default button's 103 must match the ids written as plain numbers in
// LinesDialogControls, since the dialog procedure finds its controls by them.
constexpr ULONG ENTRY_FIELD_ID = 102;
constexpr ULONG DEFAULT_BUTTON_ID = 103;
constexpr ULONG DEFAULT_LINE_LIMIT = 1000000;
// A number is shown in a buffer of this size: ten digits and room to spare.
constexpr LONG ENTRY_BUFFER_SIZE = 12;

// The WC_* values are small integers dressed as string pointers, so they are converted here and
// must not be read as text. AddTemplateItem keeps the low 16 bits when the row has no class name.
ULONG ClassIndex(PSZ windowClass) { return (ULONG)(uintptr_t)windowClass; }

// WS_VISIBLE is not needed here because AddTemplateItem adds it to every item.
constexpr ULONG PUSH_BUTTON_STYLE = WS_TABSTOP | BS_AUTOSIZE | BS_PUSHBUTTON;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// The frame's control data is its creation flags; with no pointer the builder
// takes the four bytes of the length field itself.
const ControlRow LinesDialogControls[LINES_DIALOG_CONTROL_COUNT] = {
    {12, 45, 215, 45, 100, 6, WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, ClassIndex(WC_FRAME), nullptr,
     "Set Number Of Lines Between Clears", "", nullptr, FCF_TITLEBAR | FCF_SYSMENU},
    {4, 29, 150, 8, 101, 0, SS_TEXT | DT_LEFT | DT_TOP, ClassIndex(WC_STATIC), nullptr,
     "Number Of Lines Between Clears:", "", nullptr, 0},
    {157, 29, 47, 8, 102, 0, WS_TABSTOP | ES_MARGIN | ES_RIGHT, ClassIndex(WC_ENTRYFIELD), nullptr, "10000", "",
     nullptr, 0},
    {4, 4, 40, 14, DID_OK, 0, PUSH_BUTTON_STYLE, ClassIndex(WC_BUTTON), nullptr, "~OK", "", nullptr, 0},
    {58, 4, 40, 14, 103, 0, PUSH_BUTTON_STYLE, ClassIndex(WC_BUTTON), nullptr, "~Default", "", nullptr, 0},
    {112, 4, 40, 14, DID_CANCEL, 0, PUSH_BUTTON_STYLE, ClassIndex(WC_BUTTON), nullptr, "Cancel", "", nullptr, 0},
    {166, 4, 40, 14, 104, 0, WS_TABSTOP | BS_NOPOINTERFOCUS | BS_HELP | BS_PUSHBUTTON, ClassIndex(WC_BUTTON), nullptr,
     "Help", "", nullptr, 0},
};

// The frame row must come first: its children count of 6 covers the six control rows after it, so
// adding or removing a control means changing that count too. Each builder step may move the
// block, hence templ is reassigned every time.
ULONG RunLinesDialog() {
  PDLGTEMPLATE templ = BeginTemplate(0, 437, 0xFFFF);
  if (!templ) return 0;
  for (const ControlRow& row : LinesDialogControls) {
    templ = AddTemplateItem(templ, &row);
    if (!templ) return 0;  // the builder has released what it had
  }
  templ = FinishTemplate(templ);
  if (!templ) return 0;
  ULONG result = RunModalDialog(LinesDialogProc, hwndMainClient, templ);
  ReleaseTemplate(templ);
  return result;
}

// WinDismissDlg only hides the dialog and ends WinProcessDlg, so the window still has to be
// destroyed here once the result is in hand.
ULONG RunModalDialog(PFNWP dialogProc, HWND owner, PDLGTEMPLATE templ) {
  HWND dialog = WinCreateDlg(HWND_DESKTOP, owner, dialogProc, templ, nullptr);
  if (dialog == NULLHANDLE) {
    ShowNotice(NULLHANDLE, "Error", "Window Creation Error Occurred");
    return 0;
  }
  ULONG result = WinProcessDlg(dialog);
  WinDestroyWindow(dialog);
  return result;
}

MRESULT EXPENTRY LinesDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  switch (message) {
    case WM_INITDLG: SetItemNumber(dialog, ENTRY_FIELD_ID, LinesBetweenClears); return (MRESULT)FALSE;
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case DID_OK: {
          ULONG value = 0;
          const LinesEntryVerdict verdict = ReadItemNumber(dialog, ENTRY_FIELD_ID, &value);
          if (verdict == LINES_ENTRY_ACCEPTED) {
            LinesBetweenClears = value;
            WinDismissDlg(dialog, 1);
          } else {
            ShowNotice(dialog, "KESTRA Default Windowing System", LinesEntryNotice(verdict));
          }
          break;
        }
        case DID_CANCEL: WinDismissDlg(dialog, 0); break;
        case DEFAULT_BUTTON_ID: SetItemNumber(dialog, ENTRY_FIELD_ID, DEFAULT_LINE_LIMIT); break;
        default: break;
      }
      return (MRESULT)0;
    case WM_HELP:
      ShowNotice(dialog, "Help", "Enter the number of lines of text you would like to keep in the window at any time");
      return WinDefDlgProc(dialog, message, mp1, mp2);
    case WM_CLOSE: WinDismissDlg(dialog, 0); return (MRESULT)0;
    default: return WinDefDlgProc(dialog, message, mp1, mp2);
  }
}

void SetItemNumber(HWND dialog, ULONG itemId, ULONG value) {
  char digits[ENTRY_BUFFER_SIZE] = {};
  // to_chars writes no terminator; the zeroed buffer, with its last byte held back, supplies it.
  std::to_chars(digits, digits + sizeof digits - 1, value);
  WinSetDlgItemText(dialog, itemId, digits);
}

LinesEntryVerdict ReadItemNumber(HWND dialog, ULONG itemId, ULONG* value) {
  // The whole entry is read: a rule that saw only its start would take a
  // number followed by junk, or a number cut short, for a good one.
  const LONG length = WinQueryWindowTextLength(WinWindowFromID(dialog, itemId));
  // An empty entry, or a length of 0 from a failed query, still gets one byte for the terminator.
  const size_t room = static_cast<size_t>(length > 0 ? length : 0) + 1;
  char* text = static_cast<char*>(ConsoleAlloc(room));
  WinQueryDlgItemText(dialog, itemId, static_cast<LONG>(room), text);
  text[room - 1] = '\0';
  const LinesEntryVerdict verdict = ParseLinesEntry(text, value);
  ConsoleFree(text);
  return verdict;
}

// The checks run in order, so junk outranks size: "99999999999x" is not a number rather than too
// large. " +42 " skips the blank and the sign, reads 42, skips the last blank and is accepted.
LinesEntryVerdict ParseLinesEntry(const char* text, ULONG* value) {
  const char* p = text ? text : "";
  while (IsBlank(*p)) ++p;
  if (*p == '\0' || *p == '-') return LINES_ENTRY_NOT_ABOVE_ZERO;
  // An unsigned decimal with an optional plus sign.
  if (*p == '+') ++p;
  const char* digits = p;
  uint64_t result = 0;
  bool tooLarge = false;
  while (*p >= '0' && *p <= '9') {
    result = result * 10 + static_cast<uint64_t>(*p - '0');
    // For "4294967296", 429496729 * 10 + 6 passes the limit. The loop still runs on to consume the
    // remaining digits, so that the check for trailing junk starts after them.
    if (result > 0xFFFFFFFFu) {
      tooLarge = true;
      result = 0xFFFFFFFFu + 1ull;  // stays beyond the range without overflowing
    }
    ++p;
  }
  // No digit was read, as with "abc" or a lone "+".
  if (p == digits) return LINES_ENTRY_NOT_A_NUMBER;
  while (IsBlank(*p)) ++p;
  // Refuses "10x", "1.5" and "12 34".
  if (*p != '\0') return LINES_ENTRY_NOT_A_NUMBER;
  if (tooLarge) return LINES_ENTRY_TOO_LARGE;
  if (result == 0) return LINES_ENTRY_NOT_ABOVE_ZERO;
  *value = static_cast<ULONG>(result);
  return LINES_ENTRY_ACCEPTED;
}

const char* LinesEntryNotice(LinesEntryVerdict verdict) {
  switch (verdict) {
    case LINES_ENTRY_TOO_LARGE: return "Value must not be greater than 4294967295!";
    case LINES_ENTRY_NOT_A_NUMBER: return "Value must be a whole number!";
    // Serves LINES_ENTRY_NOT_ABOVE_ZERO; the dialog procedure does not ask for a notice on an
    // accepted entry.
    default: return "Value must be greater than 0!";
  }
}
