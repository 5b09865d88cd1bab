// Test support: stand-ins for the window layer's queue and message box and
// for the console layer calls the hooks make, so the hooks run alone. Every
// call is logged in order.
#pragma once

#include <deque>
#include <string>

#include "hooks/console_hooks.h"

struct FakePm {
  std::deque<QMSG> queue;
  std::string log;
  // The user closes the main window after this many empty peeks (0: never).
  int quitAfterEmptyPeeks = 0;
  void (*onDispatch)(const QMSG& message) = nullptr;
};
extern FakePm fakePm;

void ResetFakePm();
void PostFake(ULONG message);
