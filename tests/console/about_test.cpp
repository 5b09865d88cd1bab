// The About box's caption and text as the console layer stores them.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "child_process.h"
#include "console/about.h"

namespace {

// The built-in texts, as they are before any test replaces them.
const char* const builtInCaption = AboutCaption;
const char* const builtInText = AboutText;

TEST(About, ReplacementsAreCopiesAndTheOldCopiesAreReleased) {
  EXPECT_STREQ(builtInCaption, "About KESTRA Default Windowing System");
  const char* caption = AboutCaption;
  const char* text = AboutText;
  EXPECT_EQ(SetAboutText(nullptr, nullptr), 1);
  EXPECT_EQ(AboutCaption, caption);
  EXPECT_EQ(AboutText, text);

  char given[] = "The Vellix Interface V1.0";
  EXPECT_EQ(SetAboutText(given, nullptr), 1);
  given[0] = 'X';
  EXPECT_STREQ(AboutCaption, "The Vellix Interface V1.0");
  EXPECT_EQ(AboutText, text) << "no text given: the text stays";

  EXPECT_EQ(SetAboutText(AboutCaption, "usage"), 1);  // set from itself
  EXPECT_STREQ(AboutCaption, "The Vellix Interface V1.0");
  EXPECT_STREQ(AboutText, "usage");

  const std::string big(4000, 'u');
  SetAboutText("c", big.c_str());
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 200; ++i) SetAboutText("c", big.c_str());
  EXPECT_LT(mallinfo2().uordblks, before + 100000) << "replaced copies were not released";
}

TEST(About, BuiltInTextsAreNeverReleased) {
  // Releasing a built-in text would make the heap abort the child.
  ChildResult r = RunInChild([] {
    AboutCaption = builtInCaption;
    AboutText = builtInText;
    SetAboutText("a", "b");
    SetAboutText("c", "d");
    Mark(std::string(AboutCaption) + AboutText);
  });
  EXPECT_TRUE(r.exited) << "killed by signal " << r.signal;
  EXPECT_EQ(r.err, "cd");
}

}  // namespace
