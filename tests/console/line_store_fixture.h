// A console record with only its line store, on a view of 25 rows and a
// width limit of 80, for the line-store tests; and a reading of its list.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_store.h"
#include "console/recording_view.h"

struct StoredLine {
  std::string text;
  bool complete;
  bool operator==(const StoredLine&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const StoredLine& line) {
  return out << '"' << line.text << '"' << (line.complete ? "" : " (unfinished)");
}

// The list from the first line, checking the links both ways on the way.
inline std::vector<StoredLine> StoredLines(const ConsoleRecord& console) {
  std::vector<StoredLine> lines;
  const LineNode* previous = nullptr;
  for (const LineNode* node = console.firstLine; node; node = node->next) {
    EXPECT_EQ(node->previous, previous) << "at line " << lines.size() + 1;
    lines.push_back({node->text, node->complete != 0});
    previous = node;
  }
  EXPECT_EQ(console.lastLine, previous);
  return lines;
}

class LineStoreTest : public ::testing::Test {
 protected:
  ConsoleRecord console{};
  ULONG savedLimit = LinesBetweenClears;

  void SetUp() override {
    InitLineStore(&console);
    console.widthLimit = 80;
    console.rows = 25;
    InstallRecordingView();
    ClearViewCalls();
    ForgetScreens();
  }
  void TearDown() override {
    ReleaseLineStore(&console);
    LinesBetweenClears = savedLimit;
    ForgetScreens();
  }

  void Write(std::string_view bytes) { WriteText(&console, bytes.data(), static_cast<ULONG>(bytes.size())); }
  LONG Echo(std::string_view bytes, bool commit) {
    return EchoInput(&console, bytes.data(), static_cast<LONG>(bytes.size()), commit ? 1 : 0);
  }
  std::vector<StoredLine> Lines() const { return StoredLines(console); }
  bool CrPending() const { return (console.flags & CRF_CR_PENDING) != 0; }
};
