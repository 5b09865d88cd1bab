// The view's drawing held back from console writes until the next frame: the
// same random session (writes of every kind, the keys, the scroll bar, the
// mouse, resizes, Clear, clears at the line limit, paint requests) is run
// once with the writes drawn line by line and once through WriteConsole,
// which holds the drawing back; the screen image, read at random points, and
// the frames (the console's window as presented, scroll bar and all) must be
// the same in both.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "console/line_store.h"
#include "layer_fixture.h"
#include "pm/menu_commands.h"

namespace {

// The console write as it was before the drawing was held back: every line
// drawn, scrolled and counted into the scroll bar as it comes.
void WriteLineByLine(ConsoleRecord* console, const std::string& bytes) {
  if (!(console->flags & CRF_ACTIVE)) ActivateConsole(console);
  WriteText(console, bytes.data(), static_cast<ULONG>(bytes.size()));
  PumpMessages(1);
}

void WriteHeldBack(ConsoleRecord* console, const std::string& bytes) {
  WriteConsole(console, bytes.data(), static_cast<ULONG>(bytes.size()));
}

void SizeClient(ConsoleRecord* console, LONG width, LONG height) {
  const SWP frame = PositionOf(console->frameWindow);
  const SWP client = PositionOf(console->clientWindow);
  WinSetWindowPos(console->frameWindow, NULLHANDLE, frame.x, frame.y, width + frame.cx - client.cx,
                  height + frame.cy - client.cy, SWP_SIZE);
}

// Pieces the writes are made of: lines, unfinished lines, carriage returns,
// tabs, lines that wrap, multi-byte, wide and combining characters, form
// feeds, empty lines.
const char* const PIECES[] = {
    "\n",
    "\n",
    "\n",
    "word ",
    "x",
    "\r",
    "\r\n",
    "\t",
    "ab\tc",
    "\xC3\xA9t\xC3\xA9 ",
    "\xD0\x9F\xD1\x80\xD0\xB8",
    "\xE6\x97\xA5\xE6\x9C\xAC",
    "\xE2\x95\x94\xE2\x95\x90",
    "e\xCC\x81",
    "\xF0\x9F\x98\x80",
    "\f",
    "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789",
};

std::string RandomWrite(std::mt19937& random, unsigned line) {
  std::string text;
  const int pieces = 1 + static_cast<int>(random() % 40);
  for (int i = 0; i < pieces; ++i) {
    const unsigned which = random() % (sizeof PIECES / sizeof *PIECES);
    if (PIECES[which][0] == '\f' && random() % 8 != 0) continue;  // a screenful of lines: now and then
    text += PIECES[which];
    if (which < 3) text += "line " + std::to_string(line++);
  }
  // Now and then a write that ends inside a multi-byte character.
  if (random() % 10 == 0) text += "\xE2\x95";
  return text;
}

// What a frame shows of the console: its whole frame window, scroll bar
// included, as presented once the program has gone idle.
std::vector<uint32_t> Frame(const ConsoleRecord* console) {
  const SWP frame = PositionOf(console->frameWindow);
  return WindowPixels(console->frameWindow, RECTL{0, 0, frame.cx, frame.cy});
}

std::string Image(const ConsoleRecord* c) {
  std::string image = std::to_string(c->rows) + "x" + std::to_string(c->columns) + " top " +
                      std::to_string(c->topLine) + " cursor " + std::to_string(c->cursorLine) + " lines " +
                      std::to_string(c->lineCount) + "\n";
  for (LONG r = 0; r < c->rows; ++r)
    image.append(ImageRow(&c->screenImage, r + 1), static_cast<size_t>(c->screenImage.stride)).append("\n");
  return image;
}

struct Reads {
  std::vector<std::string> images;
  std::vector<std::vector<uint32_t>> frames;
  std::vector<std::string> scrollBars;
  std::vector<std::string> steps;  // what came before each read, for the failure message
  std::vector<size_t> frameWidths;
  std::vector<std::string> frameSteps;
};

// Where two frames first differ, and what came before.
std::string FirstDifference(const Reads& a, const Reads& b, size_t frame) {
  const std::vector<uint32_t>& x = a.frames[frame];
  const std::vector<uint32_t>& y = b.frames[frame];
  size_t i = 0;
  while (i < x.size() && i < y.size() && x[i] == y[i]) ++i;
  const size_t width = a.frameWidths[frame];
  size_t x0 = width, x1 = 0, y0 = x.size(), y1 = 0, count = 0;
  for (size_t k = 0; k < x.size() && k < y.size(); ++k)
    if (x[k] != y[k]) {
      ++count;
      x0 = std::min(x0, k % width);
      x1 = std::max(x1, k % width);
      y0 = std::min(y0, k / width);
      y1 = std::max(y1, k / width);
    }
  if (getenv("DUMP_FRAMES")) {
    for (int which = 0; which < 2; ++which) {
      const std::vector<uint32_t>& f = which ? y : x;
      FILE* out = fopen(which ? "/tmp/held.ppm" : "/tmp/byline.ppm", "wb");
      fprintf(out, "P6 %zu %zu 255\n", width, f.size() / width);
      for (uint32_t p : f) {
        unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
        fwrite(rgb, 1, 3, out);
      }
      fclose(out);
    }
  }
  return " " + std::to_string(count) + " px in x " + std::to_string(x0) + "-" + std::to_string(x1) + " y " +
         std::to_string(y0) + "-" + std::to_string(y1) + "; first differs at x " + std::to_string(i % width) + ", y " +
         std::to_string(i / width) + " from the top, after " + a.frameSteps[frame];
}

class ViewBatch : public ConsoleLayerTest {
 protected:
  void TearDown() override {
    LinesBetweenClears = 1000000;
    ConsoleLayerTest::TearDown();
  }

  void Click(ConsoleRecord* c, LONG row, LONG cell, bool release) {
    POINTL p = {cell * c->charWidth + 1, c->clientHeight - (row - 1) * c->lineHeight - c->lineHeight / 2};
    WinMapWindowPoints(c->clientWindow, HWND_DESKTOP, &p, 1);
    const int y = HeadlessHeight() - 1 - p.y;
    if (release)
      HeadlessButtonRelease(p.x, y);
    else
      HeadlessButtonPress(p.x, y);
    PumpMessages(1);
  }

  // One session from the seed; every write goes through `write`.
  Reads Session(unsigned seed, void (*write)(ConsoleRecord*, const std::string&)) {
    std::mt19937 random(seed);
    ConsoleRecord* c = standardIo;
    SizeClient(c, 60 * c->charWidth, 12 * c->lineHeight + 5);
    LinesBetweenClears = 1000000;
    Reads reads;
    std::string steps;
    unsigned line = 1;
    for (int step = 0; step < 600; ++step) {
      const unsigned op = random() % 100;
      if (op < 55) {
        const std::string text = RandomWrite(random, line);
        line += 40;
        write(c, text);
        steps += "write ";
      } else if (op < 67) {
        static const unsigned keys[] = {VK_UP, VK_DOWN, VK_PAGEUP, VK_PAGEDOWN, VK_HOME, VK_END};
        HeadlessKey(keys[random() % 6], 0);
        PumpMessages(1);
        steps += "key ";
      } else if (op < 72) {
        // The scroll bar: a line, a page, or the slider let go somewhere.
        const USHORT commands[] = {SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_SLIDERPOSITION};
        const USHORT command = commands[random() % 5];
        const USHORT position = static_cast<USHORT>(1 + random() % 40);
        WinSendMsg(c->clientWindow, WM_VSCROLL, MPFROMSHORT(FID_VERTSCROLL), MPFROM2SHORT(position, command));
        steps += "scroll-bar ";
      } else if (op < 77) {
        // A drag over a few rows selects; a click alone takes it away.
        const LONG row = 1 + static_cast<LONG>(random() % 6), cell = static_cast<LONG>(random() % 20);
        Click(c, row, cell, false);
        Click(c, row + static_cast<LONG>(random() % 3), cell + static_cast<LONG>(random() % 20), true);
        steps += "mouse ";
      } else if (op < 81) {
        const LONG columns = 8 + static_cast<LONG>(random() % 70), rows = static_cast<LONG>(random() % 20);
        SizeClient(c, columns * c->charWidth + static_cast<LONG>(random() % 4),
                   rows * c->lineHeight + static_cast<LONG>(random() % c->lineHeight));
        PumpMessages(1);
        steps += "resize ";
      } else if (op < 83) {
        ClearConsole(c);
        steps += "clear ";
      } else if (op < 86) {
        // Clears at the limit, from a few lines on, or none.
        LinesBetweenClears = random() % 2 ? 20 + random() % 60 : 1000000;
        steps += "limit ";
      } else if (op < 90) {
        RECTL part = {static_cast<LONG>(random() % 200), static_cast<LONG>(random() % 100), 0, 0};
        part.xRight = part.xLeft + 1 + static_cast<LONG>(random() % 300);
        part.yTop = part.yBottom + 1 + static_cast<LONG>(random() % 150);
        WinInvalidateRect(c->clientWindow, &part, FALSE);
        steps += "paint-request ";
      } else if (op < 97) {
        // The image is read where it stands, between frames.
        reads.images.push_back(Image(c));
        reads.steps.push_back(steps);
      } else {
        reads.frames.push_back(Frame(c));
        reads.frameWidths.push_back(static_cast<size_t>(PositionOf(c->frameWindow).cx));
        reads.frameSteps.push_back(steps);
        HWND bar = WinWindowFromID(c->frameWindow, FID_VERTSCROLL);
        const MRESULT range = WinSendMsg(bar, SBM_QUERYRANGE, 0, 0);
        reads.scrollBars.push_back(std::to_string(SHORT1FROMMR(WinSendMsg(bar, SBM_QUERYPOS, 0, 0))) + " in " +
                                   std::to_string(SHORT1FROMMR(range)) + "-" + std::to_string(SHORT2FROMMR(range)));
        reads.images.push_back(Image(c));
        reads.steps.push_back(steps + "frame ");
      }
    }
    reads.frames.push_back(Frame(c));
    reads.frameWidths.push_back(static_cast<size_t>(PositionOf(c->frameWindow).cx));
    reads.frameSteps.push_back(steps);
    reads.images.push_back(Image(c));
    reads.steps.push_back(steps + "end ");
    return reads;
  }
};

TEST_F(ViewBatch, HeldBackDrawingShowsWhatLineByLineDrawingShows) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const Reads lineByLine = Session(seed, WriteLineByLine);
    TearDown();
    SetUp();
    const Reads heldBack = Session(seed, WriteHeldBack);
    TearDown();
    SetUp();

    ASSERT_EQ(lineByLine.images.size(), heldBack.images.size());
    for (size_t i = 0; i < lineByLine.images.size(); ++i)
      ASSERT_EQ(lineByLine.images[i], heldBack.images[i]) << "image read " << i << " after " << heldBack.steps[i];
    ASSERT_EQ(lineByLine.frames.size(), heldBack.frames.size());
    for (size_t i = 0; i < lineByLine.frames.size(); ++i) {
      // A frame that shows nothing would match any other.
      ASSERT_NE(std::count(heldBack.frames[i].begin(), heldBack.frames[i].end(), heldBack.frames[i][0]),
                static_cast<long>(heldBack.frames[i].size()));
      ASSERT_TRUE(lineByLine.frames[i] == heldBack.frames[i])
          << "frame " << i << FirstDifference(lineByLine, heldBack, i);
    }
    EXPECT_EQ(lineByLine.scrollBars, heldBack.scrollBars);
  }
}

}  // namespace
