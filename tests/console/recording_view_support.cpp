// The recording stand-in for the console view's DrawRow, ScrollRows and
// UpdateScrollBar (see recording_view.h), installed as the console window.
#include "console/recording_view.h"

#include <map>

#include "console_window_stand_in.h"

// The three drawing functions below append to this log in call order, and each also works on the
// screen kept for its console. ClearViewCalls empties the log but leaves the screens, while
// ForgetScreens does the reverse, so a test wanting a fresh start needs both.
std::vector<ViewCall> ViewCalls;

namespace {

// Keyed by address, so a new console at a freed one's address finds the old rows unless
// ForgetScreens ran in between.
std::map<const ConsoleRecord*, std::vector<std::string>> screens;

std::vector<std::string>& ScreenOf(const ConsoleRecord* console) {
  auto& rows = screens[console];
  // One row fewer than the console has: 25 gives 24, and 1 or less gives none. Resizing on every
  // access drops rows from the bottom or adds empty ones.
  size_t drawn = console->rows > 1 ? static_cast<size_t>(console->rows) - 1 : 0;
  rows.resize(drawn);
  return rows;
}

}  // namespace

void ClearViewCalls() { ViewCalls.clear(); }

std::vector<std::string> ScreenRows(const ConsoleRecord* console) { return ScreenOf(console); }

void ForgetScreens() { screens.clear(); }

namespace {

void DrawRow(ConsoleRecord* console, LONG row, const char* text) {
  ViewCalls.push_back(Drawn(console, row, text));
  auto& rows = ScreenOf(console);
  // Rows count from 1; a row outside the screen is still logged above but changes no text.
  if (row >= 1 && static_cast<size_t>(row) <= rows.size()) rows[row - 1] = text;
}

void ScrollRows(ConsoleRecord* console, LONG n) {
  ViewCalls.push_back(Scrolled(console, n));
  auto& rows = ScreenOf(console);
  // One row per turn: n = 2 turns a, b, c into c and two empty rows, and n = -1 gives an empty
  // row, a, b.
  for (LONG k = 0; k < (n > 0 ? n : -n); ++k) {
    if (rows.empty()) break;
    if (n > 0) {
      rows.erase(rows.begin());
      rows.emplace_back();
    } else {
      rows.pop_back();
      rows.emplace(rows.begin());
    }
  }
}

void UpdateScrollBar(ConsoleRecord* console) { ViewCalls.push_back(ScrollBarAt(console, console->topLine)); }

}  // namespace

void InstallRecordingView() {
  ConsoleWindowOps drawing{};
  drawing.DrawRow = DrawRow;
  drawing.ScrollRows = ScrollRows;
  drawing.UpdateScrollBar = UpdateScrollBar;
  InstallWindowStandIn(drawing);
}

std::string Describe(const ViewCall& call) {
  switch (call.kind) {
    case ViewCall::DRAW_ROW: return "DrawRow(" + std::to_string(call.value) + ", \"" + call.text + "\")";
    case ViewCall::SCROLL_ROWS: return "ScrollRows(" + std::to_string(call.value) + ")";
    case ViewCall::UPDATE_SCROLL_BAR: return "UpdateScrollBar(top " + std::to_string(call.value) + ")";
  }
  return "?";
}

std::string Describe(const std::vector<ViewCall>& calls) {
  std::string out;
  for (const auto& call : calls) out += "  " + Describe(call) + "\n";
  return out;
}
