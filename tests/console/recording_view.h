// A recording stand-in for the three view operations the line store calls
// (DrawRow, ScrollRows, UpdateScrollBar): it logs every call and keeps a
// model of what rows 1 to rows - 1 of each console would show. test_console
// installs it as the console window (InstallRecordingView) instead of the
// console view.
#pragma once

#include <string>
#include <vector>

#include "console/console_record.h"

struct ViewCall {
  enum Kind { DRAW_ROW, SCROLL_ROWS, UPDATE_SCROLL_BAR } kind;
  const ConsoleRecord* console;
  LONG value;        // DrawRow: the row; ScrollRows: n; UpdateScrollBar: the top line then
  std::string text;  // DrawRow only

  bool operator==(const ViewCall&) const = default;
};

// Installs the recording view; the other window operations abort
// (console_window_stand_in.h).
void InstallRecordingView();

// Every view call since the last ClearViewCalls, oldest first.
extern std::vector<ViewCall> ViewCalls;
void ClearViewCalls();

// What the drawn rows of the console show: rows - 1 strings, row 1 first,
// empty for a row never drawn. DrawRow outside 1..rows-1 changes nothing and
// ScrollRows moves the rows up (n > 0) or down (n < 0), blanking the rows it
// brings in. Forgotten by ForgetScreens.
std::vector<std::string> ScreenRows(const ConsoleRecord* console);
void ForgetScreens();

// Readable names for failure messages.
std::string Describe(const ViewCall& call);
std::string Describe(const std::vector<ViewCall>& calls);

inline ViewCall Drawn(const ConsoleRecord* c, LONG row, std::string text) {
  return {ViewCall::DRAW_ROW, c, row, std::move(text)};
}
inline ViewCall Scrolled(const ConsoleRecord* c, LONG n) { return {ViewCall::SCROLL_ROWS, c, n, {}}; }
inline ViewCall ScrollBarAt(const ConsoleRecord* c, LONG topLine) {
  return {ViewCall::UPDATE_SCROLL_BAR, c, topLine, {}};
}
