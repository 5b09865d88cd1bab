// Test control of the headless display driver: a screen in memory that shows
// exactly what the window layer presented, input injected by tests, and PNG
// screenshots. Selected with OS2_DISPLAY=headless[:WxH] (default 1024x768).
//
// Injected events queue up in the driver and wake the idle wait; the window
// layer takes them the next time it looks for messages. The screen shows only
// what was presented: call PmDisplayFlush() (pmwin/core/display_state.h) first to
// compose and present every damaged area.
#pragma once

#include <cstdint>
#include <string>

#include "display/driver.h"

// Keys: vk is a VK_* code or 0, character the byte the key types or 0, scan
// the scan code (0 picks one from the key). modifiers: DISPLAY_SHIFT/CTRL/ALT.
void HeadlessKeyPress(unsigned vk, unsigned character, unsigned modifiers = 0, unsigned scan = 0, bool repeat = false);
void HeadlessKeyRelease(unsigned vk, unsigned character, unsigned modifiers = 0, unsigned scan = 0);
// Press and release.
void HeadlessKey(unsigned vk, unsigned character, unsigned modifiers = 0, unsigned scan = 0);
// Types each character of text (press and release).
void HeadlessType(const char* text);

// Mouse, in screen pixels from the top-left corner; button 1 left, 2 right, 3 middle.
void HeadlessMotion(int x, int y, unsigned modifiers = 0);
void HeadlessButtonPress(int x, int y, int button = 1, unsigned modifiers = 0);
void HeadlessButtonRelease(int x, int y, int button = 1, unsigned modifiers = 0);
void HeadlessClick(int x, int y, int button = 1);
// Press at (x0, y0), move in a few steps, release at (x1, y1).
void HeadlessDrag(int x0, int y0, int x1, int y1, int button = 1);
void HeadlessWheel(int x, int y, int lines);  // + up, away from the user

// The desktop window changes size (as when the user resizes the X window).
void HeadlessResize(int width, int height);
// The user closes the desktop window.
void HeadlessCloseRequest();
void HeadlessInject(const DisplayEvent& event);
int HeadlessPendingEvents();

// The screen as presented.
bool HeadlessIsOpen();
int HeadlessWidth();
int HeadlessHeight();
uint32_t HeadlessPixel(int x, int y);  // 0x00RRGGBB
// Saves the screen (or a part) as a PNG; false with errno-style reason on failure.
bool HeadlessSavePng(const std::string& path, std::string* error = nullptr);
bool HeadlessSavePngArea(const std::string& path, int x, int y, int width, int height, std::string* error = nullptr);

// What the layer asked of the driver.
uint64_t HeadlessPresentCalls();     // present() calls
uint64_t HeadlessPresentedPixels();  // sum of the rectangles' areas
uint64_t HeadlessMoves();            // moveRows() calls taken
void HeadlessResetCounters();
const std::string& HeadlessTitle();
bool HeadlessPointerVisible();
const std::string& HeadlessClipboard();
const std::string& HeadlessPrimary();  // the text offered as the desktop's selection
