// Colours through the store and the view on the headless display: each SGR
// form on the cells it covers, sequences split across writes or never
// complete, erase in line, a wrap in colour, a line scrolled back in its own
// colours, the reset between clients, the pixels of a red bold word, and the
// palette's contrast on white.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console/control_sequence.h"
#include "console/line_store.h"
#include "hooks/console_hooks.h"
#include "layer_fixture.h"
#include "pm/console_cells.h"
#include "pm/console_selection.h"

namespace {

constexpr uint32_t WHITE = 0xFFFFFF, BLACK = 0x000000;

class ConsoleColours : public ConsoleLayerTest {
 protected:
  void Write(const std::string& text) { WriteText(standardIo, text.data(), static_cast<ULONG>(text.size())); }
  // The row (from 1) that shows line n.
  LONG RowOf(LONG n) const { return n - standardIo->topLine + 1; }
  std::string Shown(LONG row, size_t length) const {
    return std::string(ImageRow(&standardIo->screenImage, row), length);
  }
  CellLook Look(LONG row, LONG cell) const {
    return LookOf(ImageRowStyles(&standardIo->screenImage, row)->cells[cell]);
  }
};

struct SgrCase {
  const char* name;
  std::string bytes;  // before the X drawn in cell 0
  uint32_t foreground, background;
  USHORT face;
  bool underline, doubleUnderline, strike;
};

const SgrCase sgrCases[] = {
    {"plain", "", BLACK, WHITE, 0, false, false, false},
    {"red", "\x1b[31m", 0xC0161B, WHITE, 0, false, false, false},
    {"bold red is bright and bold", "\x1b[1;31m", 0xE0473A, WHITE, FATTR_SEL_BOLD, false, false, false},
    {"bold without colour", "\x1b[01m", BLACK, WHITE, FATTR_SEL_BOLD, false, false, false},
    {"faint", "\x1b[2m", 0x7F7F7F, WHITE, 0, false, false, false},
    {"italic", "\x1b[3m", BLACK, WHITE, FATTR_SEL_ITALIC, false, false, false},
    {"underline", "\x1b[4m", BLACK, WHITE, 0, true, false, false},
    {"underline off by 4:0", "\x1b[4m\x1b[4:0m", BLACK, WHITE, 0, false, false, false},
    {"curly underline", "\x1b[4:3m", BLACK, WHITE, 0, true, false, false},
    {"double underline 21", "\x1b[21m", BLACK, WHITE, 0, true, true, false},
    {"double underline 4:2", "\x1b[4:2m", BLACK, WHITE, 0, true, true, false},
    {"underline off", "\x1b[4m\x1b[24m", BLACK, WHITE, 0, false, false, false},
    {"blink shown steady", "\x1b[5m", BLACK, WHITE, 0, false, false, false},
    {"inverse", "\x1b[7m", WHITE, BLACK, 0, false, false, false},
    {"inverse red", "\x1b[31;7m", WHITE, 0xC0161B, 0, false, false, false},
    {"inverse off", "\x1b[7m\x1b[27m", BLACK, WHITE, 0, false, false, false},
    {"conceal", "\x1b[8m", WHITE, WHITE, 0, false, false, false},
    {"conceal off", "\x1b[8;28m", BLACK, WHITE, 0, false, false, false},
    {"strike", "\x1b[9m", BLACK, WHITE, 0, false, false, true},
    {"strike off", "\x1b[9m\x1b[29m", BLACK, WHITE, 0, false, false, false},
    {"bold and faint off", "\x1b[1;2m\x1b[22m", BLACK, WHITE, 0, false, false, false},
    {"italic off", "\x1b[3m\x1b[23m", BLACK, WHITE, 0, false, false, false},
    {"bright green", "\x1b[92m", 0x2E9A20, WHITE, 0, false, false, false},
    {"background", "\x1b[42m", BLACK, 0x1E7F12, 0, false, false, false},
    {"bright background", "\x1b[104m", BLACK, 0x4A6CF0, 0, false, false, false},
    {"default foreground", "\x1b[31m\x1b[39m", BLACK, WHITE, 0, false, false, false},
    {"default background", "\x1b[41m\x1b[49m", BLACK, WHITE, 0, false, false, false},
    {"reset", "\x1b[1;4;31;42m\x1b[0m", BLACK, WHITE, 0, false, false, false},
    {"reset by an empty sgr", "\x1b[31m\x1b[m", BLACK, WHITE, 0, false, false, false},
    {"256 cube", "\x1b[38;5;196m", 0xFF0000, WHITE, 0, false, false, false},
    {"256 first sixteen", "\x1b[38;5;4m", 0x1C3FD6, WHITE, 0, false, false, false},
    {"256 grey background", "\x1b[48;5;244m", BLACK, 0x808080, 0, false, false, false},
    {"24-bit", "\x1b[38;2;1;2;3m", 0x010203, WHITE, 0, false, false, false},
    {"24-bit background", "\x1b[48;2;250;240;230m", BLACK, 0xFAF0E6, 0, false, false, false},
    {"colon 256", "\x1b[38:5:21m", 0x0000FF, WHITE, 0, false, false, false},
    {"colon 24-bit with colour space", "\x1b[38:2::10:20:30m", 0x0A141E, WHITE, 0, false, false, false},
    {"colon 24-bit without", "\x1b[48:2:10:20:30m", BLACK, 0x0A141E, 0, false, false, false},
    {"unknown parameters ignored", "\x1b[31;99;42;1000m", 0xC0161B, 0x1E7F12, 0, false, false, false},
    {"256 form cut short", "\x1b[38;5m", BLACK, WHITE, 0, false, false, false},
    {"colour after an extended one", "\x1b[38;5;2;41m", 0x1E7F12, 0xC0161B, 0, false, false, false},
    {"private sgr is something else", "\x1b[>4;2m", BLACK, WHITE, 0, false, false, false},
};

TEST_F(ConsoleColours, EachSgrFormGivesItsLookToTheCellsItCovers) {
  for (const SgrCase& c : sgrCases) {
    ClearLines(standardIo);
    Write(c.bytes + "X\x1b[0mY\n");
    const LONG row = RowOf(1);
    ASSERT_EQ(Shown(row, 3), "XY ") << c.name;
    const CellLook look = Look(row, 0);
    EXPECT_EQ(look.foreground, c.foreground) << c.name;
    EXPECT_EQ(look.background, c.background) << c.name;
    EXPECT_EQ(look.ownBackground, c.background == WHITE) << c.name;
    EXPECT_EQ(look.face, c.face) << c.name;
    EXPECT_EQ(look.underline, c.underline) << c.name;
    EXPECT_EQ(look.doubleUnderline, c.doubleUnderline) << c.name;
    EXPECT_EQ(look.strike, c.strike) << c.name;
    EXPECT_TRUE(ImageRowStyles(&standardIo->screenImage, row)->cells[1].IsDefault()) << c.name << ": the reset after X";
  }
}

// Complete sequences take no cell; one split between writes is the same; one
// that never completes is drawn byte by byte.
TEST_F(ConsoleColours, SplitAndIncompleteSequences) {
  Write("ab\x1b[3");
  Write("1mcd\x1b[0m\n");
  EXPECT_EQ(Shown(RowOf(1), 5), "abcd ");
  EXPECT_EQ(Look(RowOf(1), 1).foreground, BLACK);
  EXPECT_EQ(Look(RowOf(1), 2).foreground, 0xC0161B);
  EXPECT_EQ(Look(RowOf(1), 3).foreground, 0xC0161B);
  Write("x\x1b[31\ny\n");  // cut by the line feed
  EXPECT_EQ(Shown(RowOf(2), 6), "x\x1b[31 ");
  Write("\x1b[" + std::string(300, '1') + "mz\n");  // over its bound
  EXPECT_EQ(Shown(RowOf(4), 4), "\x1b[11");
}

TEST_F(ConsoleColours, EraseInLineLeavesOneCleanLine) {
  Write("building 10%\r\x1b[Kbuilding 20%\n");
  Write("\x1b[32mabcdef\x1b[0m\rxy\x1b[1K\n");
  Write("abcdef\rxy\x1b[2K\n");
  EXPECT_EQ(Shown(RowOf(1), 13), "building 20% ");
  EXPECT_EQ(Shown(RowOf(2), 7), "   def ");
  EXPECT_EQ(Look(RowOf(2), 3).foreground, 0x1E7F12u) << "what follows the erase keeps its colour";
  EXPECT_EQ(Shown(RowOf(3), 7), std::string(7, ' '));
  EXPECT_EQ(standardIo->lineCount, 4u);
}

// Text written over old text after a carriage return is drawn in the pen
// the client has then, and what it does not cover keeps its colours, as
// xterm shows the same bytes (looked at side by side). The stored line
// holds the sequences that draw it so (what Save As writes), ending in the
// pen the next line starts in.
struct PenCase {
  const char* name;
  std::string bytes;
  std::string shown;
  // Per cell: k black, r red, R bold red (bright), g green, b blue, w white.
  std::string foregrounds, backgrounds;
  std::string stored;           // the last line
  std::string underlined = "";  // per cell, 'u' where underlined
};

const PenCase penCases[] = {
    {"erase then text in the pen", "\x1b[32mok\r\x1b[Kdone\n", "done", "gggg", "wwww", "\x1b[K\x1b[32mdone"},
    {"default over green", "\x1b[32mok\x1b[0m\rX\n", "Xk", "kg", "ww", "X\x1b[32mk\x1b[0m"},
    {"red over red", "\x1b[31mabc\rX\n", "Xbc", "rrr", "www", "\x1b[31mXbc"},
    {"green over red", "\x1b[31mabc\x1b[0m\r\x1b[32mX\n", "Xbc", "grr", "www", "\x1b[32mX\x1b[31mbc\x1b[0m\x1b[32m"},
    {"default over a red background", "\x1b[41mabc\x1b[0m\rX\n", "Xbc", "kkk", "wrr", "X\x1b[41mbc\x1b[0m"},
    {"default over a line that started blue", "\x1b[34mblue\nxyz\r\x1b[0mA\n", "Ayz", "kbb", "www",
     "\x1b[0mA\x1b[34myz\x1b[0m"},
    {"overwrite that runs past the end", "\x1b[31mab\x1b[0m\r\x1b[32mabcd\n", "abcd", "gggg", "wwww", "\x1b[32mabcd"},
    {"underline over bold red", "\x1b[1;31mabc\x1b[0m\r\x1b[4mX\n", "Xbc", "kRR", "www",
     "\x1b[4mX\x1b[0;1;31mbc\x1b[0m\x1b[4m", "u  "},
    {"pen set after an erase at the end", "\x1b[32mok\x1b[0m\x1b[K\r\x1b[31mX\n", "Xk", "rg", "ww",
     "\x1b[31mX\x1b[32mk\x1b[0m\x1b[K\x1b[31m"},
};

TEST_F(ConsoleColours, TextWrittenOverOldTextTakesThePen) {
  const std::map<char, uint32_t> colours = {{'k', BLACK},    {'r', 0xC0161B}, {'R', 0xE0473A},
                                            {'g', 0x1E7F12}, {'b', 0x1C3FD6}, {'w', WHITE}};
  for (const PenCase& c : penCases) {
    ClearLines(standardIo);
    hooks::ResetTextStyle(1);
    Write(c.bytes);
    const LONG row = RowOf(static_cast<LONG>(standardIo->lineCount) - 1);
    ASSERT_EQ(Shown(row, c.shown.size()), c.shown) << c.name;
    for (size_t cell = 0; cell < c.shown.size(); ++cell) {
      const CellLook look = Look(row, static_cast<LONG>(cell));
      EXPECT_EQ(look.foreground, colours.at(c.foregrounds[cell])) << c.name << ", cell " << cell;
      EXPECT_EQ(look.background, colours.at(c.backgrounds[cell])) << c.name << ", cell " << cell;
      EXPECT_EQ(look.underline, cell < c.underlined.size() && c.underlined[cell] == 'u') << c.name << ", cell " << cell;
    }
    EXPECT_EQ(std::string(standardIo->lastLine->text), c.stored) << c.name;
    // Drawn again from the stored line alone, the cells are the same.
    std::vector<TextStyle> drawn(ImageRowStyles(&standardIo->screenImage, row)->cells,
                                 ImageRowStyles(&standardIo->screenImage, row)->cells + c.shown.size());
    RepaintRows(standardIo);
    EXPECT_EQ(std::vector<TextStyle>(ImageRowStyles(&standardIo->screenImage, row)->cells,
                                     ImageRowStyles(&standardIo->screenImage, row)->cells + c.shown.size()),
              drawn)
        << c.name;
  }
}

// A line that wraps at the width goes on in its colour on the next row, and
// that row keeps it when it is drawn again from the store.
TEST_F(ConsoleColours, WrappedLineGoesOnInItsColour) {
  const LONG longest = standardIo->widthLimit - 2;
  Write("\x1b[34m" + std::string(static_cast<size_t>(longest) + 5, 'w') + "\x1b[0m tail\n");
  EXPECT_EQ(Look(RowOf(1), longest - 1).foreground, 0x1C3FD6);
  EXPECT_EQ(Look(RowOf(2), 4).foreground, 0x1C3FD6);
  EXPECT_EQ(Look(RowOf(2), 6).foreground, BLACK);
  EXPECT_TRUE(standardIo->lastLine->continues);
  RepaintRows(standardIo);
  EXPECT_EQ(Look(RowOf(2), 4).foreground, 0x1C3FD6);
}

// Scrolled away and back, a line is drawn in its own colours: those of its
// own sequences and the state it started in, found without earlier lines.
TEST_F(ConsoleColours, LineScrolledBackIsDrawnInItsOwnColours) {
  Write("\x1b[32mgreen\nstill green\x1b[0m\n");
  for (int i = 0; i < 3 * standardIo->rows; ++i) Write("plain " + std::to_string(i) + "\n");
  ASSERT_GT(standardIo->topLine, 2);
  ShowLine(standardIo, 2, FALSE);
  const LONG row = RowOf(2);
  ASSERT_GE(row, 1);
  EXPECT_EQ(Shown(row, 11), "still green");
  EXPECT_EQ(Look(row, 0).foreground, 0x1E7F12);
  EXPECT_EQ(Look(row + 1, 0).foreground, BLACK);
}

// The relay asks for the reset after each client's last line break: a
// client that stops in red never colours the next.
TEST_F(ConsoleColours, TheResetBetweenClientsEndsTheColours) {
  Write("\x1b[31mfirst client ends in red\n");
  EXPECT_EQ(hooks::ResetTextStyle(1), 1);
  Write("second client\n");
  EXPECT_EQ(Look(RowOf(2), 0).foreground, BLACK);
  Write("\x1b[31munfinished");
  Write("\n");
  hooks::ResetTextStyle(1);
  Write("third\n");
  EXPECT_EQ(Look(RowOf(4), 0).foreground, BLACK);
  EXPECT_FALSE(standardIo->lastLine->styled);
}

// What the selection gives is the text as shown.
TEST_F(ConsoleColours, SelectionOfColouredTextIsPlainText) {
  Write("\x1b[1;31merror:\x1b[0m \x1b[4mnot\x1b[24m found\n");
  SelectionPress(standardIo, {1, 0}, 3, false);
  SelectionRelease(standardIo);
  std::string text(SelectedText(standardIo, nullptr), '\0');
  SelectedText(standardIo, text.data());
  EXPECT_EQ(text, "error: not found");
  SelectionPress(standardIo, {1, 7}, 1, false);
  SelectionDrag(standardIo, {1, 10});
  SelectionRelease(standardIo);
  text.assign(SelectedText(standardIo, nullptr), '\0');
  SelectedText(standardIo, text.data());
  EXPECT_EQ(text, "not");
}

// The pixels in a row's cells [from, to): the ink (anything but white and the
// faintest edges), the
// red ink (red well above green and blue, as anti-aliased red on white is),
// and the grey ink (channels alike, as black on white is); and the ink's
// total coverage.
struct Ink {
  int any = 0, red = 0, grey = 0;
  long coverage = 0;
};
Ink InkIn(const ConsoleRecord* c, LONG row, LONG from, LONG to) {
  const LONG bottom = c->clientHeight - row * c->lineHeight;
  const RECTL band = {from * c->charWidth, bottom, to * c->charWidth, bottom + c->lineHeight};
  Ink ink;
  for (uint32_t pixel : WindowPixels(c->clientWindow, band)) {
    const int r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
    if (255 * 3 - r - g - b < 48) continue;  // the faintest edges carry no colour to speak of
    ++ink.any;
    ink.coverage += 255 * 3 - r - g - b;
    if (r > g + 8 && r > b + 8) ++ink.red;
    if (std::abs(r - g) < 4 && std::abs(g - b) < 4) ++ink.grey;
  }
  return ink;
}

TEST_F(ConsoleColours, RedBoldWordIsDrawnRedAndBold) {
  Write("\x1b[31merror\x1b[0m error \x1b[1;31merror\x1b[0m\n");
  const LONG row = RowOf(1);
  const Ink red = InkIn(standardIo, row, 0, 5);
  const Ink plain = InkIn(standardIo, row, 6, 11);
  const Ink bold = InkIn(standardIo, row, 12, 17);
  ASSERT_GT(plain.any, 20) << "the words are drawn";
  EXPECT_EQ(red.red, red.any) << "every pixel of the red word is red";
  EXPECT_EQ(plain.red, 0) << "the plain word has none";
  EXPECT_EQ(plain.grey, plain.any) << "the plain word is black on white";
  EXPECT_EQ(bold.red, bold.any) << "the bold word is red";
  EXPECT_GT(bold.coverage, red.coverage * 11 / 10) << "and heavier than the regular one";
  // Repainted from the screen image, the pixels are the same.
  const LONG bottom = standardIo->clientHeight - row * standardIo->lineHeight;
  const RECTL band = {0, bottom, 20 * standardIo->charWidth, bottom + standardIo->lineHeight};
  const std::vector<uint32_t> drawn = WindowPixels(standardIo->clientWindow, band);
  WinInvalidateRect(standardIo->clientWindow, &band, FALSE);
  EXPECT_EQ(WindowPixels(standardIo->clientWindow, band), drawn);
}

double Luminance(uint32_t rgb) {
  auto channel = [](uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(rgb >> 16 & 0xFF) + 0.7152 * channel(rgb >> 8 & 0xFF) + 0.0722 * channel(rgb & 0xFF);
}

TEST(Palette, ColoursKeepTheirContrastOnWhiteAndTheCubeIsXterms) {
  for (int i : {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14}) {
    const double contrast = 1.05 / (Luminance(PaletteColour(i)) + 0.05);
    EXPECT_GE(contrast, 2.5) << "colour " << i;
  }
  EXPECT_EQ(PaletteColour(16), 0x000000u);
  EXPECT_EQ(PaletteColour(17), 0x00005Fu);
  EXPECT_EQ(PaletteColour(67), 0x5F87AFu);
  EXPECT_EQ(PaletteColour(231), 0xFFFFFFu);
  EXPECT_EQ(PaletteColour(232), 0x080808u);
  EXPECT_EQ(PaletteColour(255), 0xEEEEEEu);
}

}  // namespace
