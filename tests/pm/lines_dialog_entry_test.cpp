// The rules for the number typed into the lines dialog's entry field.
#include <gtest/gtest.h>

#include "pm/lines_dialog.h"

namespace {

struct EntryCase {
  const char* text;
  bool accepted;
  ULONG value;
};

const EntryCase ENTRY_CASES[] = {
    {"250", true, 250},
    {"  250  ", true, 250},
    {"\t\r\n\v\f250\t", true, 250},
    {"+250", true, 250},
    {"1", true, 1},
    {"4294967295", true, 4294967295u},
    {"4294967296", true, 4294967295u},   // one past 32 bits saturates
    {"99999999999", true, 4294967295u},  // eleven digits
    {"00000000250", true, 250},
    // Only eleven characters are read: the letter in the twelfth is not seen.
    {"1234567    x", true, 1234567},
    {"", false, 0},
    {"     ", false, 0},
    {"0", false, 0},
    {"000", false, 0},
    {"-5", false, 0},
    {"  -5", false, 0},
    {"-0", false, 0},
    {"+", false, 0},
    {"+ 5", false, 0},
    {"++5", false, 0},
    {"250x", false, 0},
    {"250 x", false, 0},
    {"2.5", false, 0},
    {"0x10", false, 0},
    {"x250", false, 0},
    {"1234567   x", false, 0},  // the letter is the eleventh character
};

TEST(LinesDialogEntry, AcceptsAndRefusesAsATable) {
  for (const EntryCase& c : ENTRY_CASES) {
    ULONG value = 777;
    bool accepted = ParseLinesEntry(c.text, &value);
    EXPECT_EQ(accepted, c.accepted) << "entry \"" << c.text << "\"";
    EXPECT_EQ(value, c.accepted ? c.value : 777u) << "entry \"" << c.text << "\"";
  }
}

}  // namespace
