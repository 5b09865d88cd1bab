// The console registry as plain data: the cascade of placements and titles,
// new records and their handles, and the lookups by handle, window and
// activity. It lives with the presentation tests because the registry calls
// the real view, which the line store's tests replace by a recording one.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/registry.h"

namespace {

ConsoleRecord* AddRecord(HWND window, ...) {
  va_list handles;
  va_start(handles, window);
  ConsoleRecord* console = NewConsoleRecord(window, handles);
  va_end(handles);
  return console;
}

class RegistryData : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConsoleRegistry();
    CreateConsoleTable();
  }
  void TearDown() override { ResetConsoleRegistry(); }
};

TEST_F(RegistryData, CascadeWrapsRowsAndColumnsOnTheirOwn) {
  struct Expected {
    int n;
    LONG column, width, row, height;
  };
  // The 1st, 5th, 6th and 15th are the turning points of the two axes.
  const Expected table[] = {
      {1, 0, 79, 0, 27},  {2, 2, 77, 2, 25},   {5, 8, 71, 8, 19},  {6, 10, 69, 0, 27},
      {7, 12, 67, 2, 25}, {14, 26, 53, 6, 21}, {15, 0, 79, 8, 19}, {16, 2, 77, 0, 27},
  };
  char title[CONSOLE_TITLE_SIZE];
  ConsoleCells all[17];
  for (int n = 1; n <= 16; ++n) all[n] = NextConsolePlacement("t", title);
  for (const Expected& e : table) {
    SCOPED_TRACE("console " + std::to_string(e.n));
    EXPECT_EQ(all[e.n].column, e.column);
    EXPECT_EQ(all[e.n].width, e.width);
    EXPECT_EQ(all[e.n].row, e.row);
    EXPECT_EQ(all[e.n].height, e.height);
  }
}

TEST_F(RegistryData, UntitledConsolesAreNumberedTitledOnesAreNot) {
  char title[CONSOLE_TITLE_SIZE];
  NextConsolePlacement(nullptr, title);
  EXPECT_STREQ(title, "Console 1");
  NextConsolePlacement("Standard IO", title);
  EXPECT_STREQ(title, "Standard IO");
  NextConsolePlacement(nullptr, title);
  EXPECT_STREQ(title, "Console 2");
  EXPECT_EQ(UntitledCount, 2);

  const std::string longTitle(200, 'x');
  NextConsolePlacement(longTitle.c_str(), title);
  EXPECT_EQ(std::strlen(title), 79u);
}

TEST_F(RegistryData, NewRecordIsRegisteredWithItsHandlesAndStartValues) {
  ConsoleRecord* first = AddRecord(11, 0, 1, 2, -1);
  ConsoleRecord* second = AddRecord(12, 7, -1);
  ASSERT_EQ(ConsoleTable->count, 2);
  EXPECT_EQ(ConsoleTable->records[0], first);
  EXPECT_EQ(ConsoleTable->records[1], second);

  ASSERT_EQ(first->handleCount, 3);
  EXPECT_EQ(first->handles[0], 0);
  EXPECT_EQ(first->handles[2], 2);
  EXPECT_EQ(first->clientWindow, 11u);
  EXPECT_EQ(first->cursorType, 2);
  EXPECT_EQ(first->flags, 0);
  EXPECT_EQ(first->lineCount, 1u);
  EXPECT_EQ(first->topLine, 1);
  EXPECT_EQ(first->cursorLine, 1);
  EXPECT_NE(first->editLine, nullptr);

  EXPECT_EQ(WindowsMenuId(first), 1000);
  EXPECT_EQ(WindowsMenuId(second), 1007);
}

TEST_F(RegistryData, LookupsGiveTheFirstMatchInCreationOrderOrNone) {
  ConsoleRecord* a = AddRecord(21, 0, 1, 2, -1);
  ConsoleRecord* b = AddRecord(22, 5, 1, -1);  // shares handle 1 with a
  EXPECT_EQ(FindConsole(1), a);
  EXPECT_EQ(FindConsole(5), b);
  EXPECT_EQ(FindConsole(9), nullptr);
  EXPECT_EQ(ConsoleOfWindow(22), b);
  EXPECT_EQ(ConsoleOfWindow(23), nullptr);

  EXPECT_EQ(ActiveConsole(), nullptr);
  b->flags |= CRF_ACTIVE;
  EXPECT_EQ(ActiveConsole(), b);
  a->flags |= CRF_ACTIVE;
  EXPECT_EQ(ActiveConsole(), a);
}

TEST_F(RegistryData, RemovingHandles) {
  ConsoleRecord* a = AddRecord(31, 4, 5, 6, -1);
  ConsoleRecord* b = AddRecord(32, 8, -1);

  RemoveHandle(99);  // held by nobody
  EXPECT_EQ(a->handleCount, 3);
  EXPECT_EQ(b->handleCount, 1);

  // Losing its only handle leaves the console findable by window only, and
  // its ~Windows id as it was.
  RemoveHandle(8);
  EXPECT_EQ(b->handleCount, 0);
  EXPECT_EQ(FindConsole(8), nullptr);
  EXPECT_EQ(ConsoleOfWindow(32), b);
  EXPECT_EQ(WindowsMenuId(b), 1008);

  // Losing the first of several moves the id to the new first handle.
  EXPECT_EQ(WindowsMenuId(a), 1004);
  RemoveHandle(4);
  ASSERT_EQ(a->handleCount, 2);
  EXPECT_EQ(a->handles[0], 5);
  EXPECT_EQ(a->handles[1], 6);
  EXPECT_EQ(WindowsMenuId(a), 1005);
  EXPECT_EQ(FindConsole(4), nullptr);
  EXPECT_EQ(FindConsole(6), a);
}

TEST_F(RegistryData, MarkingSetsOnlyTheDeleteOnCloseBit) {
  ConsoleRecord* a = AddRecord(41, 3, -1);
  a->flags = CRF_ACTIVE;
  EXPECT_EQ(MarkDeleteOnClose(a), 1);
  EXPECT_EQ(a->flags, CRF_ACTIVE | CRF_DELETE_ON_CLOSE);
}

}  // namespace
