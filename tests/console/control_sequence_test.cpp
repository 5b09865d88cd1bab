// Where a control sequence ends: complete, no sequence (drawn as bytes), or
// cut short (held for more bytes); and the text with the sequences taken out.
#include "console/control_sequence.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string bytes;
  long expected;
};

TEST(ControlSequence, LengthOfEachForm) {
  const std::string longCsi = "\x1b[" + std::string(300, '1') + "m";
  const std::string longOsc = "\x1b]0;" + std::string(5000, 'x') + "\x07";
  const Case cases[] = {
      {"sgr", "\x1b[01;31mred", 8},
      {"sgr with no parameter", "\x1b[m", 3},
      {"sgr colon form", "\x1b[38:2::1:2:3m", 14},
      {"erase in line", "\x1b[K rest", 3},
      {"private mode", "\x1b[?25l", 6},
      {"csi with intermediate", "\x1b[1 q", 5},
      {"csi parameter after intermediate", "\x1b[1 1q", 0},
      {"csi cut by a line feed", "\x1b[31\nm", 0},
      {"csi with a control byte", "\x1b[3\r1m", 0},
      {"csi with a high byte", "\x1b[3\xc3\xa9m", 0},
      {"csi cut short", "\x1b[38;5", -1},
      {"csi over its bound", longCsi, 0},
      {"osc ended by bell", "\x1b]0;title\x07text", 10},
      {"osc ended by string terminator", "\x1b]8;;http://x\x1b\\link", 15},
      {"osc with utf-8", "\x1b]2;caf\xc3\xa9\x07", 10},
      {"osc cut by a line feed", "\x1b]0;ti\ntle\x07", 0},
      {"osc cut by a zero byte", std::string("\x1b]0;ti\0tle\x07", 11), 0},
      {"osc cut short", "\x1b]0;tit", -1},
      {"osc cut short at its terminator's escape", "\x1b]0;t\x1b", -1},
      {"osc with another escape", "\x1b]0;t\x1b[m", 0},
      {"osc over its bound", longOsc, 0},
      {"dcs needs the string terminator", "\x1bPq#0\x07x\x1b\\", 9},
      {"apc", "\x1b_hello\x1b\\", 9},
      {"short form",
       "\x1b"
       "7",
       2},
      {"charset designation", "\x1b(B", 3},
      {"short form cut short", "\x1b(", -1},
      {"escape alone", "\x1b", -1},
      {"escape then control byte", "\x1b\x01", 0},
      {"escape then delete", "\x1b\x7f", 0},
      {"escape then escape", "\x1b\x1b[m", 0},
      {"not an escape", "abc", 0},
      {"c1 csi is a character",
       "\x9b"
       "31m",
       0},
  };
  for (const Case& c : cases) EXPECT_EQ(ControlSequenceLength(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
}

TEST(ControlSequence, BoundsAreInclusive) {
  // A CSI of exactly its bound is complete; one more parameter byte is not.
  std::string csi = "\x1b[" + std::string(CSI_SEQUENCE_BOUND - 3, '1') + "m";
  EXPECT_EQ(ControlSequenceLength(csi.data(), csi.size()), long(CSI_SEQUENCE_BOUND));
  csi.insert(2, "1");
  EXPECT_EQ(ControlSequenceLength(csi.data(), csi.size()), 0);
  std::string osc = "\x1b]" + std::string(STRING_SEQUENCE_BOUND - 4, 'x') + "\x1b\\";
  EXPECT_EQ(ControlSequenceLength(osc.data(), osc.size()), long(STRING_SEQUENCE_BOUND));
  osc.insert(2, "x");
  EXPECT_EQ(ControlSequenceLength(osc.data(), osc.size()), 0);
}

TEST(ControlSequence, StripKeepsEverythingButCompleteSequences) {
  const Case cases[] = {
      {"colours", "\x1b[01;34mlost+found\x1b[0m/", 0},
      {"hyperlink", "see \x1b]8;;http://x\x1b\\here\x1b]8;;\x1b\\.", 0},
      {"incomplete kept", "a\x1b[31", 0},
      {"invalid kept", "a\x1b\x01z", 0},
  };
  const char* expected[] = {"lost+found/", "see here.", "a\x1b[31", "a\x1b\x01z"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string text = cases[i].bytes;
    text.resize(StripControlSequences(text.data(), text.size(), text.data()));
    EXPECT_EQ(text, expected[i]) << cases[i].name;
  }
}

}  // namespace
