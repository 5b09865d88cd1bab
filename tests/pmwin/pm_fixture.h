// The window layer's test fixture: starts and stops the layer per test on the
// headless display, pumps the queue, reads the screen, and records what window
// procedures receive for message-sequence checks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/headless/headless.h"
#include "os2.h"
#include "pmwin/core/display_state.h"

class PmTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Dispatches everything waiting; returns how many messages were taken.
  int Pump();
  // Composes and presents, then reads the headless screen.
  uint32_t ScreenPixel(int x, int y);
  void SaveArtefact(const std::string& name);
  // Screen position (top-down) of a point of a window given in PM terms.
  void ScreenPoint(HWND hwnd, LONG x, LONG y, int* sx, int* sy);
  HAB hab = 0;
  HMQ hmq = 0;
  bool quitSeen = false;
};

// --- message recording ------------------------------------------------------------
enum : unsigned {
  SENT = 1,
  POSTED = 2,
  DEFWINPROC = 4,  // arrived while the window's WinDefWindowProc was running
  OPTIONAL = 8,    // may be missing
  CHECK_MP1 = 16,  // compare mp1 too
  CHECK_MP2 = 32,
};

struct Recorded {
  std::string window;  // the role the test gave the window
  ULONG msg;
  unsigned flags;
  MPARAM mp1, mp2;
};

struct Expected {
  const char* window;
  ULONG msg;
  unsigned flags;
  uintptr_t mp1 = 0, mp2 = 0;
};

// Gives a window a role name in the log; messages of unnamed windows are not logged.
void NameWindow(HWND hwnd, const std::string& role);
void ClearLog();
const std::vector<Recorded>& Log();
// A window procedure that logs and then hands the message to WinDefWindowProc.
MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Logs a message as arriving now, without handling it.
void RecordMessage(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// Wraps an existing window's procedure so its messages are logged too.
void RecordWindow(HWND hwnd, const std::string& role);
// Only these messages are logged (empty: all).
void LogOnly(std::vector<ULONG> messages);
const char* MessageName(ULONG msg);
// Walks both lists, reports the first difference with the caller's place and
// dumps both lists; clears the log.
void CheckSequence(const char* name, const std::vector<Expected>& expected, const char* file, int line);
#define CHECK_SEQUENCE(name, ...) CheckSequence(name, __VA_ARGS__, __FILE__, __LINE__)
