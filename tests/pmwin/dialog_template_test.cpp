// The dialog template reader: the lines dialog's template read back item by
// item, and malformed templates refused without reading outside them.
#include <gtest/gtest.h>

#include "pmwin/controls/dialog_template.h"
#include "pmwin/controls/dialog_units.h"
#include "pmwin/lines_template.h"

// Checks the template parser from three sides and the dialog unit conversion beside it. Templates
// are built from rows, parsed into a flat item list and compared with those rows, parent links
// included. Bad input is made by altering one word of a valid template or cutting its end, and
// must be refused with a reason. Nesting is tried on both sides of the depth limit.
TEST(DialogTemplate, LinesDialogReadsBackAsItsSevenRows) {
  std::vector<uint8_t> bytes = LinesTemplate();
  ASSERT_EQ(bytes.size(), 326u);  // 14 + 7 * 30 + 102 bytes of strings

  DialogTemplateDesc desc;
  std::string reason;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), &desc, &reason)) << reason;
  EXPECT_EQ(desc.codepage, 437);
  EXPECT_EQ(desc.focusItem, -1);
  // Stops the test on a wrong count, because the loop below indexes desc.items by row.
  ASSERT_EQ(desc.items.size(), 7u);

  std::vector<TemplateRow> rows = LinesRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const DialogItemDesc& item = desc.items[i];
    // Predefined classes are integers held in a pointer, so only the low word is the class index.
    EXPECT_EQ(item.classIndex, reinterpret_cast<uintptr_t>(rows[i].cls) & 0xFFFF);
    EXPECT_EQ(item.text, rows[i].text);
    EXPECT_EQ(item.id, rows[i].id);
    EXPECT_EQ(item.style, rows[i].style | WS_VISIBLE);
    EXPECT_EQ(item.x, rows[i].x);
    EXPECT_EQ(item.y, rows[i].y);
    EXPECT_EQ(item.cx, rows[i].cx);
    EXPECT_EQ(item.cy, rows[i].cy);
    // Row 0 is the frame and has no parent (-1); the other six hang directly under it.
    EXPECT_EQ(item.parent, i == 0 ? -1 : 0);
  }
  EXPECT_EQ(desc.items[0].controlData, (std::vector<uint8_t>{3, 0, 0, 0}));
  EXPECT_TRUE(desc.items[1].controlData.empty());
}

TEST(DialogTemplate, NestedItemsAndClassNames) {
  // A frame holding a group of two buttons, then a static after the group;
  // one button names its class as "#3".
  std::vector<TemplateRow> rows = {
      {WC_FRAME, "Nest", 1, 0, 0, 100, 100, 2, FS_DLGBORDER, {}},
      {WC_STATIC, "Group", 2, 5, 5, 90, 60, 2, SS_GROUPBOX, {}},
      {WC_BUTTON, "A", 3, 10, 10, 20, 12, 0, BS_PUSHBUTTON, {}, "#3"},
      {WC_BUTTON, "B", 4, 40, 10, 20, 12, 0, BS_PUSHBUTTON, {}},
      {WC_STATIC, "After", 5, 5, 70, 90, 8, 0, SS_TEXT, {}},
  };
  std::vector<uint8_t> bytes = BuildTemplate(rows, 3);
  DialogTemplateDesc desc;
  std::string reason;
  ASSERT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), &desc, &reason)) << reason;
  ASSERT_EQ(desc.items.size(), 5u);
  // Parents come from the child counts in preorder: the frame's 2 children are items 1 and 4,
  // because the group's own 2 children, items 2 and 3, come between them.
  EXPECT_EQ(desc.items[1].parent, 0);
  EXPECT_EQ(desc.items[2].parent, 1);
  EXPECT_EQ(desc.items[3].parent, 1);
  EXPECT_EQ(desc.items[4].parent, 0);
  // "#3" must resolve to the same index as a predefined class, leaving no class name behind.
  EXPECT_EQ(desc.items[2].classIndex, 3u);
  EXPECT_TRUE(desc.items[2].className.empty());
  EXPECT_EQ(desc.focusItem, 3);
}

TEST(DialogTemplate, MalformedTemplatesAreRefused) {
  struct Case {
    const char* what;
    size_t offset;  // where to write (SIZE_MAX: only cut the block)
    USHORT value;
    size_t cut = 0;  // bytes to drop from the end of the block
  };
  // Records follow the 14-byte header at 30 bytes each, so these are 14, 194 and 44. The seventh
  // ends at 224, where the strings can begin.
  const size_t frame = ItemOffset(0), help = ItemOffset(6), text = ItemOffset(1);
  const Case cases[] = {
      {"cbTemplate below header and one item", 0, 43},
      {"cbTemplate one byte short of the items", 0, 223},
      {"cbTemplate cuts the last text", 0, 325},
      {"cbTemplate beyond the block", 0, 327},
      {"block shorter than cbTemplate", SIZE_MAX, 0, 1},
      {"block shorter than the header", SIZE_MAX, 0, 320},
      {"items inside the header", 6, 4},
      {"items start near the end", 6, 320},
      {"text offset beyond the end", text + 10, 0xFFF0},
      {"text offset inside the header", text + 10, 2},
      {"text length beyond the end", frame + 8, 0x7FFF},
      {"text inside the item records", text + 10, 20},
      {"control data beyond the end", frame + 28, 324},
      {"class index unknown", help + 6, 42},
      {"class index zero", help + 6, 0},
      {"class name inside the header", help + 4, 4},  // at offset 3, the old index
      {"more children than items", frame + 2, 7},
      {"many more children than items", frame + 2, 0xFFFF},
      {"negative width", help + 20, 0xFFF0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = LinesTemplate();
    // Only this word differs from a valid template of 326 bytes. For example, 0xFFF0 as a width
    // reads as -16, and 7 children for the frame is one more than the 6 items after it.
    if (c.offset != SIZE_MAX) PutUShort(bytes, c.offset, c.value);
    // Give the block exactly its bytes on the heap, so AddressSanitizer sees
    // any read past them.
    size_t size = bytes.size() - c.cut;
    std::vector<uint8_t> block(bytes.begin(), bytes.begin() + static_cast<long>(size));
    block.shrink_to_fit();
    DialogTemplateDesc desc;
    std::string reason;
    EXPECT_FALSE(ParseDialogTemplate(block.data(), block.size(), &desc, &reason));
    EXPECT_FALSE(reason.empty());
  }
}

TEST(DialogTemplate, DeepNestingIsRefused) {
  std::vector<TemplateRow> rows;
  // Each row is the only child of the one before, so row i lies i levels below the frame and the
  // last one at DIALOG_TEMPLATE_MAX_DEPTH + 1.
  for (int i = 0; i <= DIALOG_TEMPLATE_MAX_DEPTH + 1; ++i)
    rows.push_back({WC_STATIC, "x", static_cast<USHORT>(i), 0, 0, 1, 1, 1, SS_TEXT, {}});
  rows.back().children = 0;
  rows.front().cls = WC_FRAME;
  std::vector<uint8_t> bytes = BuildTemplate(rows);
  DialogTemplateDesc desc;
  std::string reason;
  EXPECT_FALSE(ParseDialogTemplate(bytes.data(), bytes.size(), &desc, &reason));
  // Child counts still match after the erase, since every removed row had exactly one child; the
  // chain just gets two levels shorter.
  rows.erase(rows.begin() + 2, rows.begin() + 4);  // now within the limit
  rows.back().children = 0;
  bytes = BuildTemplate(rows);
  EXPECT_TRUE(ParseDialogTemplate(bytes.data(), bytes.size(), &desc, &reason)) << reason;
}

TEST(DialogUnits, ScaleWithTheFontAndRoundSymmetrically) {
  // Horizontal units are quarters of the width and vertical ones eighths of the height: 215 * 7 /
  // 4 = 376.25.
  DialogUnitBase base{7, 15};
  EXPECT_EQ(DialogUnitsToPixelsX(4, base), 7);
  EXPECT_EQ(DialogUnitsToPixelsX(215, base), 376);  // 376.25
  EXPECT_EQ(DialogUnitsToPixelsY(8, base), 15);
  EXPECT_EQ(DialogUnitsToPixelsY(45, base), 84);  // 84.375
  // -84.375 goes to the nearest pixel, mirroring the positive case; rounding down would give -85.
  EXPECT_EQ(DialogUnitsToPixelsY(-45, base), -84);
  EXPECT_EQ(DialogUnitsToPixelsX(0, base), 0);
}
