// The continued mark: a line the store started because the one before it was
// full (wrapped at the width limit, by a write or by echoed input) is marked
// as going on with it; a line started by a line feed or a form feed is not.
#include <string>
#include <vector>

#include "console/line_store_fixture.h"

namespace {

struct ContinuesCase {
  const char* name;
  std::vector<std::string> writes;
  std::vector<int> marks;  // continues, per stored line from the first
  LONG widthLimit = 12;    // lines of ten cells
};

const ContinuesCase continuesCases[] = {
    {"LineFeedsMarkNothing", {"ab\ncd\n"}, {0, 0}},
    {"WrapMarksTheNextLine", {"0123456789abc\n"}, {0, 1}},
    {"UnfinishedContinuationKeepsItsMarkWhenContinued", {"0123456789ab", "c", "d\n"}, {0, 1}},
    {"TwoWrapsInARow", {std::string(25, 'x') + "\n"}, {0, 1, 1}},
    {"LineFeedAfterAFullLineStartsAFreshOne", {"0123456789\nx\n"}, {0, 1, 0}},
    {"TabWrapping", {"abcdefgh\t|\n"}, {0, 1}},
    {"WideCharacterThatDoesNotFit", {"012345678\xE4\xB8\x80\n"}, {0, 1}},
    {"FormFeedLinesAreNotContinued",
     {"0123456789ab\f"},
     [] {
       std::vector<int> marks{0, 1};
       marks.insert(marks.end(), 24, 0);
       return marks;
     }()},
};

class ContinuesCases : public LineStoreTest, public ::testing::WithParamInterface<ContinuesCase> {};

TEST_P(ContinuesCases, MarksTheLinesAWrapStarted) {
  const ContinuesCase& c = GetParam();
  console.widthLimit = c.widthLimit;
  for (const auto& w : c.writes) Write(w);
  std::vector<int> marks;
  for (const LineNode* node = console.firstLine; node; node = node->next) marks.push_back(node->continues);
  EXPECT_EQ(marks, c.marks);
}

INSTANTIATE_TEST_SUITE_P(LineStore, ContinuesCases, ::testing::ValuesIn(continuesCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LineStoreTest, EchoedInputThatWrapsMarksTheLineItGoesOnIn) {
  console.widthLimit = 12;
  Write("> ");
  Echo("0123456789ab", true);
  std::vector<int> marks;
  for (const LineNode* node = console.firstLine; node; node = node->next) marks.push_back(node->continues);
  EXPECT_EQ(marks, (std::vector<int>{0, 1}));
  Write("next\n");
  EXPECT_EQ(console.lastLine->continues, 0);
}

}  // namespace
