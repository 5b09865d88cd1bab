// The dialog template built in memory for the lines dialog: its exact bytes,
// and giving up cleanly when memory runs out at any step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/memory.h"
#include "hooks/console_hooks.h"
#include "pm/dialog_template.h"
#include "pm/lines_dialog.h"

namespace {

// Little-endian byte writer for the expected image.
struct Bytes {
  std::vector<unsigned char> data;
  void u16(unsigned v) {
    data.push_back(v & 0xFF);
    data.push_back((v >> 8) & 0xFF);
  }
  void u32(unsigned long v) {
    u16(v & 0xFFFF);
    u16((v >> 16) & 0xFFFF);
  }
  void text(const char* s) { data.insert(data.end(), s, s + std::strlen(s) + 1); }
};

struct ExpectedItem {
  unsigned children, classIndex, cchText, offText;
  unsigned long style;
  unsigned x, y, cx, cy, id, offCtlData;
};

// Written out by hand from the dialog's layout: strings from offset 224.
const ExpectedItem EXPECTED_ITEMS[7] = {
    {6, 1, 35, 224, 0x94000080, 12, 45, 215, 45, 100, 259}, {0, 5, 32, 263, 0x80000001, 4, 29, 150, 8, 101, 0},
    {0, 6, 6, 295, 0x8002000A, 157, 29, 47, 8, 102, 0},     {0, 3, 4, 301, 0x80024000, 4, 4, 40, 14, 1, 0},
    {0, 3, 9, 305, 0x80024000, 58, 4, 40, 14, 103, 0},      {0, 3, 7, 314, 0x80024000, 112, 4, 40, 14, 2, 0},
    {0, 3, 5, 321, 0x80020900, 166, 4, 40, 14, 104, 0},
};

std::vector<unsigned char> ExpectedLinesTemplate() {
  Bytes b;
  b.u16(326);     // cbTemplate
  b.u16(0);       // type
  b.u16(437);     // codepage
  b.u16(14);      // offadlgti
  b.u16(1);       // fsTemplateStatus
  b.u16(0xFFFF);  // iItemFocus
  b.u16(0);       // coffPresParams
  for (const ExpectedItem& it : EXPECTED_ITEMS) {
    b.u16(0);  // fsItemStatus
    b.u16(it.children);
    b.u16(0);  // cchClassName
    b.u16(it.classIndex);
    b.u16(it.cchText);
    b.u16(it.offText);
    b.u32(it.style);
    b.u16(it.x);
    b.u16(it.y);
    b.u16(it.cx);
    b.u16(it.cy);
    b.u16(it.id);
    b.u16(0xFFFF);  // offPresParams
    b.u16(it.offCtlData);
  }
  EXPECT_EQ(b.data.size(), 224u);
  b.text("Set Number Of Lines Between Clears");
  b.u32(3);  // the frame's creation flags as control data
  b.text("Number Of Lines Between Clears:");
  b.text("10000");
  b.text("~OK");
  b.text("~Default");
  b.text("Cancel");
  b.text("Help");
  return b.data;
}

PDLGTEMPLATE BuildLinesTemplate() {
  PDLGTEMPLATE templ = BeginTemplate(0, 437, 0xFFFF);
  for (const ControlRow& row : LinesDialogControls) {
    if (!templ) return nullptr;
    templ = AddTemplateItem(templ, &row);
  }
  return templ ? FinishTemplate(templ) : nullptr;
}

TEST(LinesDialogTemplate, FinishedTemplateMatchesTheLayoutByteForByte) {
  PDLGTEMPLATE templ = BuildLinesTemplate();
  ASSERT_NE(templ, nullptr);
  ASSERT_EQ(templ->cbTemplate, 326);
  std::vector<unsigned char> expected = ExpectedLinesTemplate();
  std::vector<unsigned char> actual((unsigned char*)templ, (unsigned char*)templ + 326);
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(actual[i], expected[i]) << "first difference at offset " << i;
  ReleaseTemplate(templ);
}

TEST(LinesDialogTemplate, HeaderAloneAfterBegin) {
  PDLGTEMPLATE templ = BeginTemplate(0, 437, 0xFFFF);
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(templ->cbTemplate, 14);
  EXPECT_EQ(templ->offadlgti, 14);
  EXPECT_EQ(templ->fsTemplateStatus, 1);
  EXPECT_EQ(templ->iItemFocus, 0xFFFF);
  // Nothing was added to the strings area: there is nothing to finish.
  EXPECT_EQ(FinishTemplate(templ), nullptr);
}

// Class names, explicit control data and an item whose control data is the
// first thing in the strings area: every offset must point at its bytes.
TEST(LinesDialogTemplate, ClassNamesAndControlDataLandWhereTheirOffsetsPoint) {
  const unsigned char data[3] = {0xAA, 0xBB, 0xCC};
  const ControlRow rows[] = {
      {0, 0, 10, 10, 7, 0, 0, 0, nullptr, nullptr, "", data, 3},
      {0, 0, 10, 10, 8, 0, 0, 0, "MyClass", "", "", nullptr, 0},
      {0, 0, 10, 10, 9, 0, 0, 0, "Other", "Title", "", nullptr, 2},
  };
  PDLGTEMPLATE templ = BeginTemplate(1, 850, 2);
  for (const ControlRow& row : rows) templ = AddTemplateItem(templ, &row);
  templ = FinishTemplate(templ);
  ASSERT_NE(templ, nullptr);
  const char* base = (const char*)templ;
  const DLGTITEM* items = templ->adlgti;
  ASSERT_EQ(templ->cbTemplate, 14 + 3 * 30 + 3 + 8 + 6 + 6 + 4);

  EXPECT_EQ(items[0].cchText, 0);
  EXPECT_EQ(items[0].offText, 0);
  ASSERT_EQ(items[0].offCtlData, 14 + 90);
  EXPECT_EQ(std::memcmp(base + items[0].offCtlData, data, 3), 0);

  EXPECT_EQ(items[1].cchText, 0);  // an empty text counts as none
  ASSERT_EQ(items[1].cchClassName, 8);
  EXPECT_STREQ(base + items[1].offClassName, "MyClass");
  EXPECT_EQ(items[1].offCtlData, 0);

  ASSERT_EQ(items[2].cchText, 6);
  EXPECT_STREQ(base + items[2].offText, "Title");
  EXPECT_STREQ(base + items[2].offClassName, "Other");
  ULONG lengthField = 0;
  std::memcpy(&lengthField, base + items[2].offCtlData, 4);
  EXPECT_EQ(lengthField, 2u);  // no pointer: the length field's own four bytes
  EXPECT_EQ(items[2].offClassName, items[2].offText + 6);
  EXPECT_EQ(items[2].offCtlData, items[2].offClassName + 6);
  ReleaseTemplate(templ);
}

// Memory running out at any step of the build: the builder gives none, having
// released the template and the strings area once each (a double release
// aborts; a leak shows in the sanitizer build, -DVELLIX_SANITIZE=ON).
TEST(LinesDialogTemplate, OutOfMemoryAtAnyStepGivesNone) {
  int failedBuilds = 0;
  for (unsigned long step = 1;; ++step) {
    ConsoleFailAllocationAfter(step);
    PDLGTEMPLATE templ = BuildLinesTemplate();
    ConsoleFailAllocationAfter(0);
    if (templ) {
      EXPECT_EQ(templ->cbTemplate, 326);
      ReleaseTemplate(templ);
      break;
    }
    ++failedBuilds;
    ASSERT_LT(step, 100u);
    // The next build starts from nothing left over.
    PDLGTEMPLATE again = BuildLinesTemplate();
    ASSERT_NE(again, nullptr) << "after a failure at allocation " << step;
    EXPECT_EQ(again->cbTemplate, 326);
    ReleaseTemplate(again);
  }
  // The header, a template and a strings step per row, and the join.
  EXPECT_EQ(failedBuilds, 1 + 2 * 7 + 1);
}

// A template must stay addressable with 16-bit sizes and offsets.
TEST(LinesDialogTemplate, RefusesToGrowPastSixtyFourKilobytes) {
  std::string longText(40000, 'x');
  ControlRow row = {0, 0, 1, 1, 1, 0, 0, 5, nullptr, longText.c_str(), "", nullptr, 0};
  PDLGTEMPLATE templ = BeginTemplate(0, 437, 0xFFFF);
  templ = AddTemplateItem(templ, &row);
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(AddTemplateItem(templ, &row), nullptr);  // and it released the template
}

}  // namespace
