// The rules for the number typed into the lines dialog's entry field.
#include <gtest/gtest.h>

#include "pm/lines_dialog.h"

namespace {

constexpr LinesEntryVerdict OK = LINES_ENTRY_ACCEPTED, ZERO = LINES_ENTRY_NOT_ABOVE_ZERO, LARGE = LINES_ENTRY_TOO_LARGE,
                            JUNK = LINES_ENTRY_NOT_A_NUMBER;

struct EntryCase {
  const char* text;
  LinesEntryVerdict verdict;
  ULONG value;
};

const EntryCase ENTRY_CASES[] = {
    {"250", OK, 250},
    {"  250  ", OK, 250},
    {"\t\r\n\v\f250\t", OK, 250},
    {"+250", OK, 250},
    {"1", OK, 1},
    {"4294967295", OK, 4294967295u},
    {"00000000250", OK, 250},
    {"0000000000000000000004294967295", OK, 4294967295u},  // leading zeros are no overflow
    // The whole entry is read, however long.
    {"                                    250", OK, 250},
    {"4294967296", LARGE, 0},  // one past 32 bits
    {"99999999999", LARGE, 0},
    {"  184467440737095516160000  ", LARGE, 0},  // past 64 bits too
    {"", ZERO, 0},
    {"     ", ZERO, 0},
    {"0", ZERO, 0},
    {"000", ZERO, 0},
    {"+0", ZERO, 0},
    {"-5", ZERO, 0},
    {"  -5", ZERO, 0},
    {"-0", ZERO, 0},
    {"+", JUNK, 0},
    {"+ 5", JUNK, 0},
    {"++5", JUNK, 0},
    {"250x", JUNK, 0},
    {"250 x", JUNK, 0},
    {"1 2", JUNK, 0},
    {"2.5", JUNK, 0},
    {"0x10", JUNK, 0},
    {"x250", JUNK, 0},
    {"1234567   x", JUNK, 0},
    {"1234567    x", JUNK, 0},  // a letter in the twelfth place counts too
    {"99999999999x", JUNK, 0},
};

TEST(LinesDialogEntry, AcceptsAndRefusesAsATable) {
  for (const EntryCase& c : ENTRY_CASES) {
    ULONG value = 777;
    EXPECT_EQ(ParseLinesEntry(c.text, &value), c.verdict) << "entry \"" << c.text << "\"";
    EXPECT_EQ(value, c.verdict == OK ? c.value : 777u) << "entry \"" << c.text << "\"";
  }
}

}  // namespace
