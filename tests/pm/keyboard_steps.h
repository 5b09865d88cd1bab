// Acting while the program waits for keys: a read polls the key queue and
// dispatches messages in between, so a timer on a window of the test's own
// runs the next scripted step each time the queue has run dry.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "os2.h"
#include "pm/keyboard.h"

namespace keyboard_steps {

// A key as the queue holds it: a character with its scan code, or a virtual key.
struct QueuedKey {
  USHORT key;
  UCHAR scan;
};
inline QueuedKey Ch(char c) { return {(USHORT)(UCHAR)c, 0x1E}; }
inline QueuedKey Vk(USHORT vk) { return {vk, 0xFF}; }
inline std::vector<QueuedKey> Text(const std::string& text) {
  std::vector<QueuedKey> keys;
  for (char c : text) keys.push_back(Ch(c));
  return keys;
}

inline int WaitingKeys() { return (KeyQueue.writeIndex - KeyQueue.readIndex + KEY_QUEUE_SLOTS) % KEY_QUEUE_SLOTS; }

inline void Queue(const std::vector<QueuedKey>& keys) {
  for (const QueuedKey& k : keys) QueueKey(k.key, k.scan);
}

struct Script {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  HWND window = NULLHANDLE;
};
inline Script& CurrentScript() {
  static Script script;
  return script;
}

inline MRESULT EXPENTRY ScriptWindowProc(HWND window, ULONG message, MPARAM mp1, MPARAM mp2) {
  Script& script = CurrentScript();
  if (message == WM_TIMER && WaitingKeys() == 0 && script.next < script.steps.size()) {
    auto step = script.steps[script.next++];
    step();
    return (MRESULT)0;
  }
  return WinDefWindowProc(window, message, mp1, mp2);
}

// Runs `steps`, one each time the queue is empty, while the program waits.
inline void StartScript(HAB anchor, std::vector<std::function<void()>> steps) {
  WinRegisterClass(anchor, "KeyboardScript", ScriptWindowProc, 0, 0);
  Script& script = CurrentScript();
  script.steps = std::move(steps);
  script.next = 0;
  if (!script.window)
    script.window =
        WinCreateWindow(HWND_OBJECT, "KeyboardScript", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
  WinStartTimer(anchor, script.window, 1, 1);
}

inline void StopScript(HAB anchor) {
  Script& script = CurrentScript();
  if (script.window) {
    WinStopTimer(anchor, script.window, 1);
    WinDestroyWindow(script.window);
  }
  script = Script{};
}

inline size_t StepsRun() { return CurrentScript().next; }

}  // namespace keyboard_steps
