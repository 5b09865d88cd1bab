// The clipboard store: ownership of CF_TEXT blocks, freeing on replace and
// on empty, and refusal of what it cannot own.
#include <gtest/gtest.h>

#include <cstring>

#include "os2dos.h"
#include "os2win.h"
#include "pmwin/controls/clipboard_state.h"
#include "pmwin/dialog_test_support.h"

namespace {

const HAB kHab = 0x101;

PVOID TextBlock(const char* text) {
  PVOID block = nullptr;
  EXPECT_EQ(DosAllocSharedMem(&block, nullptr, static_cast<ULONG>(std::strlen(text) + 1),
                              PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE),
            NO_ERROR);
  if (block) std::strcpy(static_cast<char*>(block), text);
  return block;
}

bool IsLive(PVOID block) {
  ULONG size = 0, flags = 0;
  return DosQueryMem(block, &size, &flags) == NO_ERROR;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override { ClipboardResetForTests(); }
  void TearDown() override { ClipboardResetForTests(); }
};

}  // namespace

TEST_F(Clipboard, TextBlockIsOwnedAndFreedWhenReplacedOrEmptied) {
  PVOID first = TextBlock("first line\r\n");
  ASSERT_TRUE(WinOpenClipbrd(kHab));
  EXPECT_TRUE(WinEmptyClipbrd(kHab));
  EXPECT_TRUE(WinSetClipbrdData(kHab, reinterpret_cast<uintptr_t>(first), CF_TEXT, CFI_POINTER));
  EXPECT_EQ(WinQueryClipbrdData(kHab, CF_TEXT), reinterpret_cast<uintptr_t>(first));
  EXPECT_TRUE(WinCloseClipbrd(kHab));

  // Still the clipboard's after closing; readable by the layer's controls.
  std::string text;
  ASSERT_TRUE(ClipboardText(&text));
  EXPECT_EQ(text, "first line\r\n");
  EXPECT_TRUE(IsLive(first));

  // Setting CF_TEXT again frees the block it replaces.
  PVOID second = TextBlock("second");
  ASSERT_TRUE(WinOpenClipbrd(kHab));
  EXPECT_TRUE(WinSetClipbrdData(kHab, reinterpret_cast<uintptr_t>(second), CF_TEXT, CFI_POINTER));
  EXPECT_FALSE(IsLive(first));
  EXPECT_TRUE(IsLive(second));
  EXPECT_EQ(WinQueryClipbrdData(kHab, CF_TEXT), reinterpret_cast<uintptr_t>(second));

  // Emptying frees what it held and leaves nothing to query.
  EXPECT_TRUE(WinEmptyClipbrd(kHab));
  EXPECT_FALSE(IsLive(second));
  EXPECT_EQ(WinQueryClipbrdData(kHab, CF_TEXT), 0u);
  EXPECT_TRUE(WinCloseClipbrd(kHab));
  EXPECT_FALSE(ClipboardText(&text));
}

TEST_F(Clipboard, UseWithoutOpeningIsRefused) {
  PVOID block = TextBlock("x");
  EXPECT_FALSE(WinSetClipbrdData(kHab, reinterpret_cast<uintptr_t>(block), CF_TEXT, CFI_POINTER));
  EXPECT_FALSE(WinEmptyClipbrd(kHab));
  EXPECT_FALSE(WinCloseClipbrd(kHab));
  EXPECT_EQ(WinQueryClipbrdData(kHab, CF_TEXT), 0u);
  EXPECT_TRUE(IsLive(block));  // not taken: still the caller's
  DosFreeMem(block);

  ASSERT_TRUE(WinOpenClipbrd(kHab));
  EXPECT_FALSE(WinOpenClipbrd(kHab));  // already open
  EXPECT_FALSE(WinOpenClipbrd(NULLHANDLE));
  EXPECT_FALSE(WinCloseClipbrd(kHab + 1));  // not the one that opened it
  EXPECT_TRUE(WinCloseClipbrd(kHab));
}

TEST_F(Clipboard, BlocksItCannotOwnAreRefused) {
  ASSERT_TRUE(WinOpenClipbrd(kHab));
  // Memory that is no shared block (a stack buffer), and a shared block that
  // was not made giveable: taking either over would end in a bad free.
  char local[8] = "stack";
  EXPECT_FALSE(WinSetClipbrdData(kHab, reinterpret_cast<uintptr_t>(local), CF_TEXT, CFI_POINTER));
  PVOID kept = nullptr;
  ASSERT_EQ(DosAllocSharedMem(&kept, nullptr, 16, PAG_WRITE | PAG_COMMIT), NO_ERROR);
  EXPECT_FALSE(WinSetClipbrdData(kHab, reinterpret_cast<uintptr_t>(kept), CF_TEXT, CFI_POINTER));
  EXPECT_TRUE(IsLive(kept));
  EXPECT_EQ(WinQueryClipbrdData(kHab, CF_TEXT), 0u);
  EXPECT_TRUE(WinCloseClipbrd(kHab));
  DosFreeMem(kept);
}

TEST_F(Clipboard, TextWithoutItsNulEndsAtTheBlock) {
  // A block filled to its last byte: the text is read no further than the
  // block, whatever lies beyond it.
  PVOID block = nullptr;
  ULONG size = 0, flags = 0;
  ASSERT_EQ(DosAllocSharedMem(&block, nullptr, 10, PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE), NO_ERROR);
  ASSERT_EQ(DosQueryMem(block, &size, &flags), NO_ERROR);
  std::memset(block, 'a', size);
  ASSERT_TRUE(WinOpenClipbrd(kHab));
  ASSERT_TRUE(WinSetClipbrdData(kHab, reinterpret_cast<uintptr_t>(block), CF_TEXT, CFI_POINTER));
  WinCloseClipbrd(kHab);
  std::string text;
  ASSERT_TRUE(ClipboardText(&text));
  EXPECT_EQ(text.size(), size);
}

TEST_F(Clipboard, LayerTextRoundTrip) {
  ASSERT_TRUE(ClipboardSetText("copied"));
  std::string text;
  ASSERT_TRUE(ClipboardText(&text));
  EXPECT_EQ(text, "copied");
  PVOID block = reinterpret_cast<PVOID>([] {
    WinOpenClipbrd(kHab);
    uintptr_t data = WinQueryClipbrdData(kHab, CF_TEXT);
    WinCloseClipbrd(kHab);
    return data;
  }());
  EXPECT_TRUE(IsLive(block));
  ASSERT_TRUE(ClipboardSetText("next"));
  EXPECT_FALSE(IsLive(block));
}

class ClipboardOnDisplay : public WindowLayer {};

TEST_F(ClipboardOnDisplay, TextGoesToTheDisplayAndIsLetGoWhenAnotherProgramTakesIt) {
  ClipboardResetForTests();
  PVOID block = TextBlock("to the desktop\r\n");
  ASSERT_TRUE(WinOpenClipbrd(hab));
  WinEmptyClipbrd(hab);
  ASSERT_TRUE(WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(block), CF_TEXT, CFI_POINTER));
  WinCloseClipbrd(hab);
  EXPECT_EQ(HeadlessClipboard(), "to the desktop\r\n");

  DisplayEvent lost;
  lost.type = DisplayEventType::ClipboardLost;
  HeadlessInject(lost);
  Pump();
  std::string text;
  EXPECT_FALSE(ClipboardText(&text));
  EXPECT_FALSE(IsLive(block));
  ASSERT_TRUE(WinOpenClipbrd(hab));
  EXPECT_EQ(WinQueryClipbrdData(hab, CF_TEXT), 0u);
  WinCloseClipbrd(hab);
}
