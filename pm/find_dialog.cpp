// The Find dialog and its commands. The dialog is built from a template in
// memory like the program's other dialog, and modeless: the console can be
// scrolled and read, and output keeps arriving, while it is open. A search
// runs in slices of a few milliseconds on the dialog's timer, so that the
// message pump and the pipe get their turn between them: first the find,
// then the count of every match, which goes on as lines arrive while the
// dialog is open. Close hides the dialog (it keeps the pattern for F3).
#include "pm/find_dialog.h"

#include <cstdio>
#include <cstring>

#include "console/line_store.h"
#include "console/registry.h"
#include "pm/console_selection.h"
#include "pm/find_pattern.h"
#include "pm/lines_dialog.h"
#include "pm/dialog_template.h"
#include "pm/main_frame.h"
#include "pm/menu_commands.h"

namespace {

constexpr ULONG FIND_TIMER = 0x5F1;
constexpr int64_t SLICE_NANOS = 7'000'000;
// While the count is up to date, lines that arrive are counted this often.
constexpr ULONG CATCH_UP_MILLIS = 250;

ULONG ClassIndex(PSZ windowClass) { return static_cast<ULONG>(reinterpret_cast<uintptr_t>(windowClass)); }

constexpr ULONG BUTTON_STYLE = WS_TABSTOP | WS_VISIBLE | BS_PUSHBUTTON;
constexpr ULONG CHECK_STYLE = WS_TABSTOP | WS_VISIBLE | BS_AUTOCHECKBOX;

const ControlRow FindDialogControls[] = {
    {20, 40, 262, 72, FIND_DIALOG_ID, 8, WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER, ClassIndex(WC_FRAME), nullptr,
     "Find", "", nullptr, FCF_TITLEBAR | FCF_SYSMENU},
    {4, 56, 28, 8, 410, 0, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP, ClassIndex(WC_STATIC), nullptr, "Find:", "",
     nullptr, 0},
    {34, 56, 220, 8, FIND_TEXT_ID, 0, WS_VISIBLE | WS_TABSTOP | ES_MARGIN | ES_AUTOSCROLL, ClassIndex(WC_ENTRYFIELD),
     nullptr, "", "", nullptr, 0},
    {4, 40, 74, 10, FIND_MATCH_CASE_ID, 0, CHECK_STYLE, ClassIndex(WC_BUTTON), nullptr, "~Match case", "", nullptr, 0},
    {84, 40, 110, 10, FIND_REGEX_ID, 0, CHECK_STYLE, ClassIndex(WC_BUTTON), nullptr, "~Regular expression", "", nullptr,
     0},
    {4, 26, 250, 8, FIND_STATUS_ID, 0, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP, ClassIndex(WC_STATIC), nullptr, "", "",
     nullptr, 0},
    {4, 4, 62, 14, FIND_NEXT_ID, 0, BUTTON_STYLE | BS_DEFAULT, ClassIndex(WC_BUTTON), nullptr, "Find Next", "", nullptr,
     0},
    {72, 4, 70, 14, FIND_PREVIOUS_ID, 0, BUTTON_STYLE, ClassIndex(WC_BUTTON), nullptr, "Find Previous", "", nullptr, 0},
    {148, 4, 50, 14, DID_CANCEL, 0, BUTTON_STYLE, ClassIndex(WC_BUTTON), nullptr, "Close", "", nullptr, 0},
};

struct FindState {
  HWND dialog = NULLHANDLE;
  ConsoleRecord* console = nullptr;  // the console searched
  FindPattern pattern;
  bool prepared = false;  // the pattern is ready and the search begun
  LineSearch search;
  bool finding = false;
  bool haveMatch = false;
  SearchMatch match{};
  uint64_t matchNumber = 0;  // 0 until the count has passed it
  // The status line: a message that stays (an end passed, no match, a
  // refused pattern), else the match's number once known.
  std::string message;
  std::string lastPattern;
  TextSelection matchSelection{};  // the selection a match was shown as
};

FindState& State() {
  static FindState state;
  return state;
}

bool Visible() { return State().dialog && WinIsWindowVisible(State().dialog); }

std::string Thousands(uint64_t n) {
  std::string digits = std::to_string(n);
  for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
  return digits;
}

void SetStatus(const std::string& text) {
  if (State().dialog) WinSetDlgItemText(State().dialog, FIND_STATUS_ID, text.c_str());
}

}  // namespace

void ShowFindNote(const std::string& text) {
  if (Visible()) SetStatus(text);
}

namespace {

void ShowStatus() {
  FindState& s = State();
  if (!s.message.empty()) {
    SetStatus(s.message);
    return;
  }
  if (s.finding) {
    SetStatus("Searching...");
    return;
  }
  if (!s.haveMatch) return;
  if (s.matchNumber == 0) s.matchNumber = MatchNumber(&s.search, s.match);
  if (s.matchNumber == 0 || !s.search.countDone)
    SetStatus("Counting matches: " + Thousands(MatchCount(&s.search)) + " so far");
  else
    SetStatus("Match " + Thousands(s.matchNumber) + " of " + Thousands(MatchCount(&s.search)));
}

std::string ItemText(HWND dialog, USHORT id) {
  HWND item = WinWindowFromID(dialog, id);
  const LONG length = WinQueryWindowTextLength(item);
  std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
  const LONG got = WinQueryWindowText(item, static_cast<LONG>(text.size()), text.data());
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

bool Checked(HWND dialog, USHORT id) {
  return SHORT1FROMMR(WinSendMsg(WinWindowFromID(dialog, id), BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
}

void Schedule() {
  FindState& s = State();
  if (!s.dialog) return;
  if (s.finding || (Visible() && s.prepared && !s.search.countDone))
    WinStartTimer(hab, s.dialog, FIND_TIMER, 1);
  else if (Visible() && s.prepared)
    WinStartTimer(hab, s.dialog, FIND_TIMER, CATCH_UP_MILLIS);
  else
    WinStopTimer(hab, s.dialog, FIND_TIMER);
}

// Forgets the console's match and the drawing of its matches.
void ForgetMatch() {
  FindState& s = State();
  s.haveMatch = false;
  s.matchNumber = 0;
}

void Redraw(ConsoleRecord* console) {
  if (console && console->clientWindow) WinInvalidateRect(console->clientWindow, nullptr, FALSE);
}

void Found(int direction) {
  FindState& s = State();
  s.haveMatch = true;
  s.match = s.search.found;
  s.matchNumber = 0;
  if (s.search.wrapped)
    s.message = direction < 0 ? "Passed the top, continued from the bottom" : "Passed the end, continued from the top";
  ShowFoundMatch(s.console, &s.search, s.match);
  s.matchSelection = s.console->selection;
}

// One slice of work: the find, then the count.
void RunSlice() {
  FindState& s = State();
  if (!s.console || !s.prepared) return;
  const int64_t deadline = SearchClock() + SLICE_NANOS;
  if (s.finding) {
    const int direction = s.search.direction;
    const SearchOutcome outcome = RunFind(&s.search, deadline);
    if (outcome != SEARCH_RUNNING) s.finding = false;
    if (outcome == SEARCH_FOUND) {
      Found(direction);
    } else if (outcome == SEARCH_NO_MATCH) {
      s.message = "No match";
    } else if (outcome == SEARCH_CLEARED) {
      ForgetMatch();
      s.message = "The console was cleared";
    }
  }
  if (!s.finding && Visible() && SearchClock() < deadline) {
    const ULONG clears = s.search.clearCount;
    RunCount(&s.search, deadline);
    if (clears != s.search.clearCount) ForgetMatch();
  }
  ShowStatus();
  Schedule();
}

enum class Pattern { Refused, Same, New };

// Makes the dialog's pattern the one searched with, for the active console;
// refused (with a message) when it cannot be used.
Pattern TakePattern() {
  FindState& s = State();
  ConsoleRecord* console = ActiveConsole();
  if (!console) return Pattern::Refused;
  std::string text = s.dialog ? ItemText(s.dialog, FIND_TEXT_ID) : s.pattern.text;
  const bool matchCase = s.dialog ? Checked(s.dialog, FIND_MATCH_CASE_ID) : s.pattern.matchCase;
  const bool regex = s.dialog ? Checked(s.dialog, FIND_REGEX_ID) : s.pattern.regex;
  if (s.prepared && console == s.console && text == s.pattern.text && matchCase == s.pattern.matchCase &&
      regex == s.pattern.regex)
    return Pattern::Same;
  if (console != s.console) ForgetMatch();
  s.console = console;
  s.prepared = false;
  s.finding = false;
  // The count's workers may be running the old pattern.
  StopCounting(&s.search);
  std::string problem;
  if (!PreparePattern(&s.pattern, text, matchCase, regex, &problem)) {
    s.message = problem;
    ShowStatus();
    Redraw(console);
    return Pattern::Refused;
  }
  s.lastPattern = text;
  BeginLineSearch(&s.search, console, s.pattern.matcher);
  s.prepared = true;
  Redraw(console);  // the matches shown change
  return Pattern::New;
}

void Find(int direction) {
  FindState& s = State();
  s.message.clear();
  const Pattern pattern = TakePattern();
  if (pattern == Pattern::Refused) {
    Schedule();
    return;
  }
  ConsoleRecord* console = s.console;
  if (s.haveMatch) {
    if (pattern == Pattern::Same) {
      StartFind(&s.search, direction, &s.match, 0);
    } else {
      // A new pattern looks again from where the last match started.
      StartFind(&s.search, direction, nullptr, s.match.line);
      s.search.originOffset = s.search.scanOffset = s.match.start;
    }
  } else {
    const LONG lastShown = console->topLine + console->rows - 2;
    ULONG line = static_cast<ULONG>(lastShown > 1 ? lastShown : 1);
    if (line >= LinesToShow(console)) line = LinesToShow(console);
    StartFind(&s.search, direction, nullptr, line);
  }
  s.finding = true;
  RunSlice();
}

PDLGTEMPLATE BuildTemplate() {
  PDLGTEMPLATE templ = BeginTemplate(0, 437, 0xFFFF);
  for (const ControlRow& row : FindDialogControls) {
    if (!templ) return nullptr;
    templ = AddTemplateItem(templ, &row);
  }
  return templ ? FinishTemplate(templ) : nullptr;
}

void CloseFind() {
  FindState& s = State();
  s.finding = false;
  s.search.direction = 0;
  if (s.dialog) WinShowWindow(s.dialog, FALSE);
  Schedule();
  if (s.console) {
    // The view follows the output again, and the other matches go.
    s.console->holdView = 0;
    Redraw(s.console);
  }
  if (hwndMainClient) WinSetFocus(HWND_DESKTOP, hwndMainClient);
}

MRESULT EXPENTRY FindDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2) {
  switch (message) {
    case WM_INITDLG:
      WinSendMsg(WinWindowFromID(dialog, FIND_TEXT_ID), EM_SETTEXTLIMIT, MPFROMSHORT(0xFFFF), MPVOID);
      return MRFROMLONG(FALSE);
    case WM_COMMAND:
      switch (SHORT1FROMMP(mp1)) {
        case FIND_NEXT_ID: Find(1); break;
        case FIND_PREVIOUS_ID: Find(-1); break;
        case DID_CANCEL: CloseFind(); break;
        default: break;
      }
      return MRFROMLONG(0);
    case WM_CHAR: {
      const USHORT flags = SHORT1FROMMP(mp1);
      if (!(flags & KC_KEYUP) && (flags & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_F3) {
        Find((flags & KC_SHIFT) ? -1 : 1);
        return MRFROMLONG(TRUE);
      }
      break;
    }
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) == FIND_TIMER) {
        RunSlice();
        return MRFROMLONG(0);
      }
      break;
    case WM_CLOSE: CloseFind(); return MRFROMLONG(0);
    case WM_DESTROY:
      WinStopTimer(hab, dialog, FIND_TIMER);
      if (State().dialog == dialog) State().dialog = NULLHANDLE;
      break;
    default: break;
  }
  return WinDefDlgProc(dialog, message, mp1, mp2);
}

// The text the dialog opens with: the selection's first line, or else the
// last pattern.
std::string OpeningText(ConsoleRecord* console) {
  FindState& s = State();
  if (console) {
    const size_t count = SelectedText(console, nullptr);
    if (count > 0 && count <= FIND_PATTERN_LIMIT) {
      std::string text(count, '\0');
      SelectedText(console, text.data());
      text.resize(std::min(text.find('\n'), text.size()));
      // The selection that is the match found opens the pattern that found it.
      const TextSelection& now = console->selection;
      const TextSelection& found = s.matchSelection;
      const bool isMatch = s.haveMatch && console == s.console && now.anchorLine == found.anchorLine &&
                           now.anchorCell == found.anchorCell && now.extentLine == found.extentLine &&
                           now.extentCell == found.extentCell;
      if (!text.empty() && !isMatch) return text;
    }
  }
  return s.lastPattern;
}

}  // namespace

void OpenFindDialog() {
  FindState& s = State();
  ConsoleRecord* console = ActiveConsole();
  if (!s.dialog) {
    PDLGTEMPLATE templ = BuildTemplate();
    if (!templ) return;
    s.dialog = WinCreateDlg(HWND_DESKTOP, hwndMainClient, FindDialogProc, templ, nullptr);
    ReleaseTemplate(templ);
    if (!s.dialog) {
      ShowNotice(NULLHANDLE, "Error", "Window Creation Error Occurred");
      return;
    }
    if (s.prepared) {
      WinSendMsg(WinWindowFromID(s.dialog, FIND_MATCH_CASE_ID), BM_SETCHECK, MPFROMSHORT(s.pattern.matchCase), MPVOID);
      WinSendMsg(WinWindowFromID(s.dialog, FIND_REGEX_ID), BM_SETCHECK, MPFROMSHORT(s.pattern.regex), MPVOID);
    }
  }
  const std::string text = OpeningText(console);
  HWND entry = WinWindowFromID(s.dialog, FIND_TEXT_ID);
  WinSetWindowText(entry, text.c_str());
  s.message.clear();
  SetStatus("");
  WinShowWindow(s.dialog, TRUE);
  WinSetActiveWindow(HWND_DESKTOP, s.dialog);
  WinSetFocus(HWND_DESKTOP, entry);
  const USHORT end = static_cast<USHORT>(std::min<size_t>(text.size(), 0xFFFF));
  WinSendMsg(entry, EM_SETSEL, MPFROM2SHORT(0, end), MPVOID);
  if (s.prepared && s.console == console) {
    Redraw(console);
    Schedule();
  }
}

void FindAgain(int direction) {
  FindState& s = State();
  if (!s.prepared && !s.dialog) {
    OpenFindDialog();
    return;
  }
  Find(direction);
}

void FindConsoleGone(ConsoleRecord* console) {
  FindState& s = State();
  if (s.console != console) return;
  s.console = nullptr;
  s.prepared = false;
  s.finding = false;
  StopCounting(&s.search);
  ForgetMatch();
  s.message = "The console was closed";
  ShowStatus();
  Schedule();
}

HWND FindDialogWindow() { return State().dialog; }

void FinishFindWork() {
  FindState& s = State();
  while (s.prepared && (s.finding || (Visible() && !s.search.countDone))) RunSlice();
}

LineSearch* HighlightedSearch(const ConsoleRecord* console) {
  FindState& s = State();
  if (!console || console != s.console || !s.prepared || !Visible()) return nullptr;
  return &s.search;
}

const SearchMatch* CurrentFindMatch() { return State().haveMatch ? &State().match : nullptr; }
