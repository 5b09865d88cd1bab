// Acting inside the modal loops of message boxes, the file dialog and the
// lines dialog: the window layer hands each dialog it is about to run to the
// next scripted step. A dialog no step expected is recorded and cancelled, so
// a wrong turn fails the test instead of hanging it.
#pragma once

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "display/headless/headless.h"
#include "os2.h"
#include "pm/main_frame.h"
#include "pmwin/controls/dialog_internal.h"
#include "pmwin/core/display_state.h"

namespace boxes {

// What a message box showed.
struct ShownBox {
  std::string caption;
  std::string text;
  std::string icon;  // the icon item's text ("#11" information), empty for none
  HWND owner = NULLHANDLE;
  bool active = false;  // the active window, so in front and taking the keys
};

// The ids the window layer gives a message box's body text and icon.
constexpr ULONG BOX_TEXT_ID = 0xFFFF;
constexpr ULONG BOX_ICON_ID = 0xFFFE;

inline std::string WindowText(HWND window) {
  char text[1024] = {};
  WinQueryWindowText(window, sizeof text, text);
  return text;
}

inline std::string ItemText(HWND dialog, ULONG id) {
  char text[1024] = {};
  WinQueryDlgItemText(dialog, id, sizeof text, text);
  return text;
}

inline ShownBox ReadBox(HWND box) {
  ShownBox shown;
  shown.caption = WindowText(box);
  shown.text = ItemText(box, BOX_TEXT_ID);
  if (WinWindowFromID(box, BOX_ICON_ID)) shown.icon = ItemText(box, BOX_ICON_ID);
  shown.owner = WinQueryWindow(box, QW_OWNER);
  shown.active = WinQueryActiveWindow(HWND_DESKTOP) == box;
  return shown;
}

// Dispatches what is waiting in the queue: buttons post their commands, so
// a step that clicks one lets the dialog see the click before going on.
inline void DispatchWaiting() {
  QMSG message;
  for (int i = 0; i < 1000 && WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE); ++i) {
    if (message.msg == WM_QUIT) {
      WinPostQueueMsg(hmq, WM_QUIT, message.mp1, message.mp2);
      return;
    }
    WinDispatchMsg(hab, &message);
  }
}

// Saves the headless screen as $VELLIX_ARTEFACTS/<name>.png for a person to look at.
inline void SaveScreenshot(const std::string& name) {
  const char* dir = std::getenv("VELLIX_ARTEFACTS");
  if (!dir) return;
  std::filesystem::create_directories(dir);
  DispatchWaiting();  // windows paint themselves when their WM_PAINT is taken
  PmDisplayFlush();
  HeadlessSavePng(std::string(dir) + "/" + name + ".png");
}

struct Steps {
  std::deque<std::function<void(HWND)>> pending;
  std::vector<std::string> unexpected;  // captions of dialogs no step took
};
inline Steps& Script() {
  static Steps steps;
  return steps;
}

inline void RunNextStep(HWND dialog) {
  Steps& s = Script();
  if (s.pending.empty()) {
    s.unexpected.push_back(WindowText(dialog));
    WinDismissDlg(dialog, DID_CANCEL);
    return;
  }
  auto step = s.pending.front();
  s.pending.pop_front();
  step(dialog);
}

inline void Expect(std::function<void(HWND)> step) { Script().pending.push_back(std::move(step)); }

// A message box: recorded in *shown, then answered.
inline void ExpectBox(ShownBox* shown, ULONG answer = MBID_OK, const char* screenshot = nullptr) {
  Expect([=](HWND box) {
    *shown = ReadBox(box);
    if (screenshot) {
      SaveScreenshot(screenshot);
    }
    WinDismissDlg(box, answer);
  });
}

inline void Install() {
  Script() = Steps{};
  PmDialogLoopHook = RunNextStep;
}
inline void Uninstall() {
  PmDialogLoopHook = nullptr;
  Script() = Steps{};
}

}  // namespace boxes
