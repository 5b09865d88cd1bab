// The headless display driver: a screen in memory holding what the window
// layer presented, input events injected by tests (an eventfd wakes the idle
// wait when they arrive), PNG screenshots through libpng, and counters of what
// the layer asked for.
#include <png.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <deque>
#include <vector>

#include "display/headless/headless.h"
#include "display/scale.h"

namespace {

// Two groups of functions work on one shared state: the driver functions, reached through the
// table near the end, and the Headless calls, with which a test plays the user and inspects the
// result. An injected event is queued and signalled, then taken by NextEvent; pixels come back
// through Present and MoveRows and are read as single pixels or as PNG files. Open and Close both
// replace the whole state, so events injected before Open are lost and results must be read before
// Close. Nothing here locks, so callers on several threads must take turns.
struct Headless {
  bool open = false;
  int width = 0, height = 0;
  // Row by row without padding: pixel (x, y) is at y * width + x, so its size must change together
  // with width and height.
  std::vector<uint32_t> screen;
  std::deque<DisplayEvent> events;
  int fd = -1;
  bool signalled = false;  // the eventfd holds a count to drain
  uint64_t presentCalls = 0, presentedPixels = 0, moves = 0;
  std::string title, clipboard, primary;
  bool pointerVisible = true;
  // Position of the last pointer event built; key events carry it too.
  int pointerX = 0, pointerY = 0;
};

Headless& TheHeadless() {
  static Headless h;
  return h;
}

void SizeFromEnvironment(int* w, int* h) {
  const char* v = getenv("OS2_DISPLAY");
  const char* colon = v ? strchr(v, ':') : nullptr;
  int cw = 0, ch = 0;
  // "headless:800x600" gives 800 and 600. Without a colon, or with a size outside 1 to 16384, the
  // caller's values stay as they were.
  if (colon && sscanf(colon + 1, "%dx%d", &cw, &ch) == 2 && cw > 0 && ch > 0 && cw <= 16384 && ch <= 16384) {
    *w = cw;
    *h = ch;
  }
}

bool Open(int* width, int* height, std::string*) {
  Headless& h = TheHeadless();
  // The caller's size is only a wish: zero or less becomes 1024 by 768, and a size in the
  // environment overrides both. The size chosen is written back through the same pointers.
  int w = *width > 0 ? *width : 1024, hh = *height > 0 ? *height : 768;
  SizeFromEnvironment(&w, &hh);
  h = Headless{};
  h.open = true;
  h.width = w;
  h.height = hh;
  h.screen.assign((size_t)w * hh, 0);
  // Non-blocking, so neither draining an empty counter nor adding to a full one can hang the
  // caller.
  h.fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  *width = w;
  *height = hh;
  return true;
}

void Close() {
  Headless& h = TheHeadless();
  // The descriptor must be closed before the reset below, which overwrites its number with -1.
  if (h.fd >= 0) close(h.fd);
  h = Headless{};
}

int EventFd() { return TheHeadless().fd; }

// Looks at the queue, not the descriptor, which stays readable until NextEvent has found the queue
// empty.
bool Pending() { return !TheHeadless().events.empty(); }

bool NextEvent(DisplayEvent* e) {
  Headless& h = TheHeadless();
  if (h.events.empty()) {
    // Drained once the queue is empty, so an idle wait can sleep again.
    uint64_t v;
    // One read returns the whole count and sets it to zero, however many wakes added to it. The
    // caller therefore has to call NextEvent until it returns false, or the descriptor stays
    // readable.
    if (h.signalled && h.fd >= 0 && read(h.fd, &v, sizeof v) >= 0) h.signalled = false;
    return false;
  }
  *e = h.events.front();
  h.events.pop_front();
  if (e->type == DisplayEventType::Resize) {
    h.width = e->width;
    h.height = e->height;
    // The old picture is dropped rather than rescaled; the new screen is all zero until the layer
    // presents again.
    h.screen.assign((size_t)h.width * h.height, 0);
  }
  return true;
}

void Present(const DisplayFramebuffer* fb, const DisplayRect* rects, int count) {
  Headless& h = TheHeadless();
  ++h.presentCalls;
  for (int i = 0; i < count; ++i) {
    DisplayRect r = rects[i];
    int x0 = std::max(0, r.x), y0 = std::max(0, r.y);
    // Clipped to both the screen and the framebuffer, which can differ in size around a resize. A
    // rectangle at x = -5 with width 20 covers columns 0 to 14.
    int x1 = std::min({r.x + r.width, h.width, fb->width}), y1 = std::min({r.y + r.height, h.height, fb->height});
    if (x1 <= x0 || y1 <= y0) continue;
    // Counted after clipping, and once per rectangle, so pixels in two overlapping rectangles
    // count twice.
    h.presentedPixels += (uint64_t)(x1 - x0) * (y1 - y0);
    for (int y = y0; y < y1; ++y)
      memcpy(&h.screen[(size_t)y * h.width + x0], fb->pixels + (size_t)y * fb->stride + x0,
             (size_t)(x1 - x0) * sizeof(uint32_t));
  }
}

// The screen moves what it shows, as a window's pixels move on a real one.
bool MoveRows(int window, const DisplayRect* a, int dy) {
  Headless& h = TheHeadless();
  // Only window 0, the desktop itself, exists here. The rectangle must lie wholly on the screen,
  // and a shift of its full height or more would leave no row to keep. On false nothing has been
  // moved or counted.
  if (window != 0 || a->x < 0 || a->y < 0 || a->x + a->width > h.width || a->y + a->height > h.height ||
      std::abs(dy) >= a->height)
    return false;
  ++h.moves;
  const size_t bytes = (size_t)a->width * sizeof(uint32_t);
  auto row = [&](int y) { return &h.screen[(size_t)y * h.width + a->x]; };
  // Rows are copied in the order that reads each one before it is overwritten. With y = 10, height
  // = 5 and dy = 2, row 14 takes row 12, then 13 takes 11, then 12 takes 10; rows 10 and 11 keep
  // their old pixels. Moving up runs from the top for the same reason.
  if (dy > 0)
    for (int y = a->y + a->height - 1; y >= a->y + dy; --y) memmove(row(y), row(y - dy), bytes);
  else
    for (int y = a->y; y < a->y + a->height + dy; ++y) memmove(row(y), row(y - dy), bytes);
  return true;
}

void Flush() {}
void SetTitle(const char* t) { TheHeadless().title = t ? t : ""; }
void ShowPointer(bool show) { TheHeadless().pointerVisible = show; }
void ClipboardSet(const char* bytes, size_t length) {
  TheHeadless().clipboard.assign(bytes ? bytes : "", bytes ? length : 0);
}
void PrimarySet(const char* bytes, size_t length) {
  TheHeadless().primary.assign(bytes ? bytes : "", bytes ? length : 0);
}
// About 60 refreshes a second: 1,000,000 / 60 rounds to 16667.
int RefreshMicros() { return 16667; }

void Wake() {
  uint64_t one = 1;
  TheHeadless().signalled = true;
  if (TheHeadless().fd >= 0 && write(TheHeadless().fd, &one, sizeof one) < 0) {
    // The counter is full only if nobody reads it; the queue still holds the event.
  }
}

// Makes up a repeatable scan code when the test gives none; a virtual key wins over the character.
// 'c' and 'C' both give 0x12, as one key would. Codes are not unique: '#' and 'v' both give 0x25.
unsigned ScanFor(unsigned vk, unsigned character) {
  if (vk) return 0x40 + (vk & 0x3f);
  if (character >= 'a' && character <= 'z') return 0x10 + (character - 'a');
  if (character >= 'A' && character <= 'Z') return 0x10 + (character - 'A');
  return 0x02 + (character & 0x3f);
}

DisplayEvent KeyEvent(DisplayEventType type, unsigned vk, unsigned character, unsigned modifiers, unsigned scan,
                      bool repeat) {
  DisplayEvent e;
  e.type = type;
  e.virtualKey = vk;
  e.character = character;
  e.modifiers = modifiers;
  e.scanCode = scan ? scan : ScanFor(vk, character);
  e.repeat = repeat;
  e.x = TheHeadless().pointerX;
  e.y = TheHeadless().pointerY;
  return e;
}

DisplayEvent PointerEvent(DisplayEventType type, int x, int y, int button, unsigned modifiers) {
  DisplayEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.button = button;
  e.modifiers = modifiers;
  // Remembered when the event is built, not when it is taken, so a key injected next already
  // carries this position.
  TheHeadless().pointerX = x;
  TheHeadless().pointerY = y;
  return e;
}

// Borrows the file and the pixels; WritePng owns both and outlives the call. With plain members
// only, a longjmp skips no destructor.
struct PngJob {
  FILE* file;
  const png_byte* rgb;
  int width, height;
};

// libpng reports failures by longjmp, so this part touches nothing but the job.
bool EncodePng(const PngJob* job) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 at first; a failure in a later libpng call returns here a second time with a
  // non-zero value and takes the cleanup path. png and info are not changed after this point, so
  // they are still valid then.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, job->file);
  png_set_IHDR(png, info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int r = 0; r < job->height; ++r) png_write_row(png, job->rgb + (size_t)r * job->width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WritePng(const std::string& path, int x, int y, int w, int h, std::string* error) {
  Headless& hs = TheHeadless();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!hs.open) return fail("the headless display is not open");
  x = std::max(0, x);
  y = std::max(0, y);
  // Cut to what the screen has: on a screen 100 wide, x = 90 and w = 50 leave 10. A start beyond
  // the edge gives zero or less and is refused before the file is opened, so an existing file is
  // not truncated.
  w = std::min(w, hs.width - x);
  h = std::min(h, hs.height - y);
  if (w <= 0 || h <= 0) return fail("empty area");
  std::vector<png_byte> rgb((size_t)w * h * 3);
  for (int r = 0; r < h; ++r) {
    const uint32_t* src = &hs.screen[(size_t)(y + r) * hs.width + x];
    png_byte* dst = &rgb[(size_t)r * w * 3];
    for (int c = 0; c < w; ++c) {
      // A pixel 0x123456 becomes the bytes 0x12, 0x34, 0x56; the top eight bits are dropped.
      dst[c * 3] = (png_byte)(src[c] >> 16);
      dst[c * 3 + 1] = (png_byte)(src[c] >> 8);
      dst[c * 3 + 2] = (png_byte)src[c];
    }
  }
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return fail(path + ": " + strerror(errno));
  PngJob job{f, rgb.data(), w, h};
  bool ok = EncodePng(&job);
  // Buffered data may reach the disk only here, so a full disk can show up at the close. The file
  // is closed even when encoding failed, and then the libpng message is the one reported.
  if (fclose(f) != 0 && ok) return fail(path + ": " + strerror(errno));
  if (!ok) return fail("libpng failed writing " + path);
  return true;
}

// The headless screen has no resolution of its own: OS2_SCALE alone.
double Scale() {
  double scale = 1.0;
  return DisplayScaleFromEnvironment(&scale) ? scale : 1.0;
}

}  // namespace

// Entries are matched by position, so the nulls must keep their places. DisplayCompleteDriver
// replaces the null window entries with defaults that report no separate windows.
const DisplayDriver headlessDisplayDriver = {
    "headless", Open,     Close,       EventFd,      Pending,       NextEvent, Present,
    Flush,      SetTitle, ShowPointer, ClipboardSet, RefreshMicros, Scale,     DISPLAY_EVENTS_IN_MEMORY,
    PrimarySet, nullptr,  nullptr,     nullptr,      nullptr,       nullptr,   nullptr,
    nullptr,    nullptr,  nullptr,     nullptr,      nullptr,       MoveRows,
};

void HeadlessInject(const DisplayEvent& event) {
  // Queued before the wake, so whoever wakes finds the event.
  TheHeadless().events.push_back(event);
  Wake();
}

int HeadlessPendingEvents() { return (int)TheHeadless().events.size(); }

void HeadlessKeyPress(unsigned vk, unsigned character, unsigned modifiers, unsigned scan, bool repeat) {
  HeadlessInject(KeyEvent(DisplayEventType::KeyPress, vk, character, modifiers, scan, repeat));
}

void HeadlessKeyRelease(unsigned vk, unsigned character, unsigned modifiers, unsigned scan) {
  HeadlessInject(KeyEvent(DisplayEventType::KeyRelease, vk, character, modifiers, scan, false));
}

void HeadlessKey(unsigned vk, unsigned character, unsigned modifiers, unsigned scan) {
  HeadlessKeyPress(vk, character, modifiers, scan);
  HeadlessKeyRelease(vk, character, modifiers, scan);
}

void HeadlessType(const char* text) {
  for (const char* p = text; p && *p; ++p) {
    // Through unsigned char, so bytes above 0x7F become 128 to 255 instead of huge sign-extended
    // values.
    unsigned ch = (unsigned char)*p;
    unsigned mods = (ch >= 'A' && ch <= 'Z') ? (unsigned)DISPLAY_SHIFT : 0u;
    // Line feed is sent as carriage return with the same virtual key, so "\r\n" types it twice.
    unsigned vk = ch == ' ' ? 0x10 : ch == '\r' || ch == '\n' ? 0x08 : 0;
    HeadlessKey(vk, ch == '\n' ? '\r' : ch, mods);
  }
}

void HeadlessMotion(int x, int y, unsigned modifiers) {
  HeadlessInject(PointerEvent(DisplayEventType::Motion, x, y, 0, modifiers));
}

void HeadlessButtonPress(int x, int y, int button, unsigned modifiers) {
  HeadlessInject(PointerEvent(DisplayEventType::ButtonPress, x, y, button, modifiers));
}

void HeadlessButtonRelease(int x, int y, int button, unsigned modifiers) {
  HeadlessInject(PointerEvent(DisplayEventType::ButtonRelease, x, y, button, modifiers));
}

void HeadlessClick(int x, int y, int button) {
  HeadlessMotion(x, y);
  HeadlessButtonPress(x, y, button);
  HeadlessButtonRelease(x, y, button);
}

void HeadlessDrag(int x0, int y0, int x1, int y1, int button) {
  HeadlessMotion(x0, y0);
  HeadlessButtonPress(x0, y0, button);
  const int steps = 4;
  // Multiplies before dividing, so the last step lands exactly on the end: from 10 to 20 gives 12,
  // 15, 17, 20.
  for (int i = 1; i <= steps; ++i) {
    // Separate motion events, each taken on its own (a run would be merged).
    DisplayEvent e =
        PointerEvent(DisplayEventType::Motion, x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, 0, 0);
    HeadlessInject(e);
  }
  HeadlessButtonRelease(x1, y1, button);
}

void HeadlessWheel(int x, int y, int lines) {
  DisplayEvent e = PointerEvent(DisplayEventType::Wheel, x, y, 0, 0);
  e.wheel = lines;
  HeadlessInject(e);
}

// Only queues the request: HeadlessWidth and HeadlessHeight give the old size until NextEvent
// takes the event.
void HeadlessResize(int width, int height) {
  DisplayEvent e;
  e.type = DisplayEventType::Resize;
  e.width = width;
  e.height = height;
  HeadlessInject(e);
}

void HeadlessCloseRequest() {
  DisplayEvent e;
  e.type = DisplayEventType::Close;
  HeadlessInject(e);
}

bool HeadlessIsOpen() { return TheHeadless().open; }
int HeadlessWidth() { return TheHeadless().width; }
int HeadlessHeight() { return TheHeadless().height; }

uint32_t HeadlessPixel(int x, int y) {
  Headless& h = TheHeadless();
  // Outside the screen, or while closed, the answer is 0, the same as an untouched pixel.
  if (!h.open || x < 0 || y < 0 || x >= h.width || y >= h.height) return 0;
  return h.screen[(size_t)y * h.width + x];
}

bool HeadlessSavePng(const std::string& path, std::string* error) {
  return WritePng(path, 0, 0, TheHeadless().width, TheHeadless().height, error);
}

bool HeadlessSavePngArea(const std::string& path, int x, int y, int width, int height, std::string* error) {
  return WritePng(path, x, y, width, height, error);
}

uint64_t HeadlessPresentCalls() { return TheHeadless().presentCalls; }
uint64_t HeadlessPresentedPixels() { return TheHeadless().presentedPixels; }
uint64_t HeadlessMoves() { return TheHeadless().moves; }

// Leaves the screen, queue and texts alone, so a test can measure one action by itself.
void HeadlessResetCounters() {
  TheHeadless().presentCalls = 0;
  TheHeadless().presentedPixels = 0;
  TheHeadless().moves = 0;
}

// A reference into the shared state: a later SetTitle, Open or Close changes what it shows, so
// copy it to compare before and after.
const std::string& HeadlessTitle() { return TheHeadless().title; }
bool HeadlessPointerVisible() { return TheHeadless().pointerVisible; }
const std::string& HeadlessClipboard() { return TheHeadless().clipboard; }
const std::string& HeadlessPrimary() { return TheHeadless().primary; }
