// The screen image's ring: scrolling by any amount, one way or the other, in
// any turn of the ring, leaves each row what a plain array of rows moved the
// same way would hold, characters and cell styles together.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "console/screen_image.h"

namespace {

constexpr LONG COLUMNS = 5;

// A row as the model keeps it: its characters and whether its first cell
// carries a colour.
struct ModelRow {
  std::string text;
  bool coloured;
};

void FillRow(ScreenImage* image, LONG row, const ModelRow& model) {
  char* text = ImageRow(image, row);
  std::memset(text, ' ', static_cast<size_t>(image->stride));
  std::memcpy(text, model.text.data(), model.text.size());
  RowStyles* styles = ImageRowStyles(image, row);
  ClearImageRowStyles(image, row);
  if (model.coloured) {
    styles->styled = 1;
    styles->cells[0].foreground = COLOUR_INDEXED | 1;
  }
}

// What a plain array does: row r takes row r + n where that lies inside;
// the rest keep what they held.
void ScrollModel(std::vector<ModelRow>* rows, LONG n) {
  const LONG count = static_cast<LONG>(rows->size());
  const std::vector<ModelRow> before = *rows;
  for (LONG r = 0; r < count; ++r)
    if (r + n >= 0 && r + n < count && n != 0 && (n > 0 ? n : -n) < count) (*rows)[r] = before[r + n];
}

void ExpectSame(const ScreenImage* image, const std::vector<ModelRow>& model, const std::string& where) {
  for (LONG r = 1; r <= image->rows; ++r) {
    const ModelRow& m = model[r - 1];
    std::string expected = m.text + std::string(static_cast<size_t>(image->stride) - m.text.size(), ' ');
    EXPECT_EQ(std::string(ImageRow(image, r), static_cast<size_t>(image->stride)), expected) << where << ", row " << r;
    const RowStyles* styles = ImageRowStyles(image, r);
    EXPECT_EQ(styles->styled != 0, m.coloured) << where << ", row " << r;
    EXPECT_EQ(styles->cells[0].foreground, m.coloured ? (COLOUR_INDEXED | 1) : COLOUR_DEFAULT)
        << where << ", row " << r;
  }
}

TEST(ScreenImage, ScrollsLikeAPlainArrayOfRowsInEveryTurnOfTheRing) {
  for (LONG rows : {1, 2, 5, 6}) {
    // Every amount, after every number of one-row scrolls up to a full
    // turn (so row 1 sits in every slot of the block).
    for (LONG n = -rows - 1; n <= rows + 1; ++n) {
      for (LONG turns = 0; turns <= rows; ++turns) {
        ScreenImage image{};
        AllocateScreenImage(&image, COLUMNS, rows);
        std::vector<ModelRow> model(static_cast<size_t>(rows));
        for (LONG r = 1; r <= rows; ++r) {
          model[r - 1] = {"r" + std::to_string(r), r % 2 == 0};
          FillRow(&image, r, model[r - 1]);
        }
        for (LONG t = 0; t < turns; ++t) {
          ScrollScreenImage(&image, 1);
          ScrollModel(&model, 1);
          // The row the scroll uncovers is drawn anew, as the output does.
          model[rows - 1] = {"t" + std::to_string(t), t % 3 == 0};
          FillRow(&image, rows, model[rows - 1]);
        }
        ScrollScreenImage(&image, n);
        ScrollModel(&model, n);
        ExpectSame(&image, model,
                   "rows " + std::to_string(rows) + ", " + std::to_string(turns) + " turns, n " + std::to_string(n));
        FreeScreenImage(&image);
      }
    }
  }
}

TEST(ScreenImage, NewAndBlankedImagesAreSpacesInTheDefaultStyle) {
  ScreenImage image{};
  AllocateScreenImage(&image, COLUMNS, 3);
  const std::vector<ModelRow> blank(3, ModelRow{"", false});
  ExpectSame(&image, blank, "new");
  FillRow(&image, 2, {"abc", true});
  ScrollScreenImage(&image, 1);
  BlankScreenImage(&image);
  ExpectSame(&image, blank, "blanked");
  // A new size replaces the rows, turned ring and all.
  AllocateScreenImage(&image, COLUMNS + 2, 4);
  EXPECT_EQ(image.stride, IMAGE_BYTES_PER_CELL * (COLUMNS + 2));
  ExpectSame(&image, std::vector<ModelRow>(4, ModelRow{"", false}), "resized");
  FreeScreenImage(&image);
  EXPECT_EQ(image.block, nullptr);
}

// A copied row moves only the bytes before the spaces both rows are known to
// end in. Rows written in part (text, spaces, old bytes after them) with the
// spaces told, rows changed without telling, blankings and scrolls of every
// amount, at random: every byte of every row is what a plain array of rows
// treated the same way holds.
TEST(ScreenImage, RowsWrittenInPartScrollLikeAPlainArray) {
  for (LONG rows : {2, 3, 7}) {
    std::mt19937 random(static_cast<unsigned>(rows));
    auto below = [&](LONG n) { return static_cast<LONG>(random() % static_cast<unsigned>(n)); };
    ScreenImage image{};
    AllocateScreenImage(&image, COLUMNS, rows);
    const size_t stride = static_cast<size_t>(image.stride);
    std::vector<std::string> model(static_cast<size_t>(rows), std::string(stride, ' '));
    for (int step = 0; step < 3000; ++step) {
      const LONG row = 1 + below(rows);
      std::string& kept = model[static_cast<size_t>(row - 1)];
      switch (below(8)) {
        case 0:
        case 1:
        case 2: {  // text, then spaces up to a point, as the view draws a row
          const size_t text = static_cast<size_t>(below(static_cast<LONG>(stride) + 1));
          const size_t spaces = text + static_cast<size_t>(below(static_cast<LONG>(stride - text) + 1));
          const LONG before = ImageRowSpacesFrom(&image, row);
          char* bytes = ImageRow(&image, row);
          for (size_t i = 0; i < text; ++i) kept[i] = bytes[i] = static_cast<char>('a' + below(26));
          for (size_t i = text; i < spaces; ++i) kept[i] = bytes[i] = ' ';
          SetImageRowSpaces(&image, row, before, text, spaces);
          break;
        }
        case 3: {  // a byte changed anywhere, without a word about spaces
          const size_t at = static_cast<size_t>(below(static_cast<LONG>(stride)));
          ImageRow(&image, row)[at] = kept[at] = static_cast<char>('A' + below(26));
          break;
        }
        case 4:
          if (below(20) == 0) {
            BlankScreenImage(&image);
            for (std::string& r : model) r.assign(stride, ' ');
          }
          break;
        default: {
          const LONG n = below(2 * rows + 3) - rows - 1;
          ScrollScreenImage(&image, n);
          const std::vector<std::string> before = model;
          if (n != 0 && (n > 0 ? n : -n) < rows)
            for (LONG r = 0; r < rows; ++r)
              if (r + n >= 0 && r + n < rows) model[static_cast<size_t>(r)] = before[static_cast<size_t>(r + n)];
          break;
        }
      }
      for (LONG r = 1; r <= rows; ++r)
        ASSERT_EQ(std::string(ImageRowText(&image, r), stride), model[static_cast<size_t>(r - 1)])
            << "rows " << rows << ", step " << step << ", row " << r;
    }
    FreeScreenImage(&image);
  }
}

}  // namespace
