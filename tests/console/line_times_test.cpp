// Arrival times of stored lines: one per line, shared by the lines of one
// write, kept by the rows of a wrapped line, begun afresh by a clear, never
// a negative difference when the wall clock is set back; the gaps found
// between lines; and the texts of a time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include "console/line_store_fixture.h"
#include "console/line_times.h"

namespace {

// A clock the test moves by hand; every reading is counted.
LineClockReading fakeNow{1'700'000'000'000, 5'000};
int readings = 0;
LineClockReading FakeClock() {
  ++readings;
  return fakeNow;
}

void Advance(int64_t ms) {
  fakeNow.wallMs += ms;
  fakeNow.monoMs += ms;
}

class LineTimesTest : public LineStoreTest {
 protected:
  void SetUp() override {
    LineStoreTest::SetUp();
    fakeNow = {1'700'000'000'000, 5'000};
    readings = 0;
    SetLineClock(FakeClock);
  }
  void TearDown() override {
    SetLineClock(nullptr);
    LineStoreTest::TearDown();
  }
  int64_t Wall(ULONG n) {
    LineClockReading time{};
    EXPECT_TRUE(LineArrival(&console, n, &time)) << "line " << n;
    return time.wallMs;
  }
  bool HasTime(ULONG n) {
    LineClockReading time;
    return LineArrival(&console, n, &time);
  }
};

TEST_F(LineTimesTest, EachLineKeepsTheTimeOfTheWriteThatBeganIt) {
  const int64_t start = fakeNow.wallMs;
  Write("one\ntwo\nthr");  // one write: one reading, shared
  EXPECT_EQ(readings, 1);
  Advance(1500);
  Write("ee\nfour\n");  // "three" began in the first write and keeps its time
  Advance(250);
  Write("five\n");
  EXPECT_EQ(readings, 3);
  ASSERT_EQ(Lines().size(), 5u);
  const int64_t expected[] = {start, start, start, start + 1500, start + 1750};
  for (ULONG n = 1; n <= 5; ++n) EXPECT_EQ(Wall(n), expected[n - 1]) << "line " << n;
  EXPECT_FALSE(HasTime(6));  // the line in progress has not begun
  EXPECT_FALSE(HasTime(0));
  const int64_t since[] = {0, 0, 0, 1500, 250};
  for (ULONG n = 1; n <= 5; ++n) EXPECT_EQ(SincePreviousLine(&console, n), since[n - 1]) << "line " << n;
}

// The run-time passes a line on at its end, so one read reaches the store as
// a write per line, and a line a read leaves open reaches it with a later
// read; each line keeps the time of the read that brought its first byte.
TEST_F(LineTimesTest, LinesOfOneReadShareItsTimeThoughTheyComeInWritesOfTheirOwn) {
  const int64_t t0 = fakeNow.wallMs;
  BeginReadArrival(&console, false);  // a read of "one\ntwo\nthr"
  Write("one\r\n");
  Advance(3);  // the writes take their time; the read's time is taken once
  Write("two\r\n");
  EndReadArrival(&console);  // "thr" stays with the run-time
  Advance(100);
  BeginReadArrival(&console, true);  // "ee\nfo"
  Write("three\r\n");
  EndReadArrival(&console);
  Advance(100);
  BeginReadArrival(&console, true);  // "u": nothing is written
  EndReadArrival(&console);
  Advance(100);
  BeginReadArrival(&console, true);  // "r\nfive\n"
  Write("four\r\n");
  Write("five\r\n");
  EndReadArrival(&console);
  EXPECT_EQ(readings, 3) << "one a read, none for the read that held all it brought";
  ASSERT_EQ(Lines().size(), 5u);
  const int64_t expected[] = {t0, t0, t0, t0 + 103, t0 + 303};
  for (ULONG n = 1; n <= 5; ++n) EXPECT_EQ(Wall(n), expected[n - 1]) << "line " << n;
  // Outside a read each write takes the time of its own.
  Advance(7);
  Write("echoed\r\n");
  EXPECT_EQ(Wall(6), t0 + 310);
}

// With the system's clocks, a read that follows one that brought bytes may
// share its reading, but never across a pause: the bytes of a read after a
// wait came during the wait, so they get a time of their own.
TEST_F(LineTimesTest, AReadThatFollowsAnotherSharesItsReadingOnlyWithoutAPause) {
  SetLineClock(nullptr);
  auto readOf = [this](const char* line, bool followsRead) {
    BeginReadArrival(&console, false, followsRead);
    Write(line);
    EndReadArrival(&console);
  };
  readOf("first\r\n", false);
  usleep(30000);
  readOf("after a pause\r\n", true);
  readOf("at once\r\n", false);
  ASSERT_EQ(Lines().size(), 3u);
  LineClockReading first{}, paused{}, atOnce{};
  ASSERT_TRUE(LineArrival(&console, 1, &first));
  ASSERT_TRUE(LineArrival(&console, 2, &paused));
  ASSERT_TRUE(LineArrival(&console, 3, &atOnce));
  EXPECT_GE(paused.monoMs - first.monoMs, 29) << "the read after the pause kept the old reading";
  EXPECT_GE(atOnce.monoMs, paused.monoMs);
}

TEST_F(LineTimesTest, TheRowsOfAWrappedLineKeepItsFirstTime) {
  console.widthLimit = 12;  // lines of 10 characters
  const int64_t start = fakeNow.wallMs;
  Write("abcdefghij");
  Advance(3000);
  Write("klmnopqrstuv\n");  // its rows go on with the line begun 3 s before
  Advance(2000);
  Write("next\n");
  ASSERT_EQ(Lines().size(), 4u);
  EXPECT_EQ(Wall(1), start);
  EXPECT_EQ(Wall(2), start);
  EXPECT_EQ(Wall(3), start);
  EXPECT_EQ(Wall(4), start + 5000);
  // The gap is the line's, from the line before it, not from its rows.
  EXPECT_EQ(SincePreviousLine(&console, 2), 0);
  EXPECT_EQ(SincePreviousLine(&console, 4), 5000);
  EXPECT_EQ(NextLineAfterGap(&console, 1, 1, 1000), 4u);
}

TEST_F(LineTimesTest, AClearStartsTheTimesAfresh) {
  LinesBetweenClears = 3;
  Write("a\nb\n");
  Advance(10'000);
  Write("c\nd\n");  // "c" passes the limit: cleared with the rest; "d" is line 1
  ASSERT_EQ(Lines(), (std::vector<StoredLine>{{"d", true}}));
  EXPECT_EQ(Wall(1), fakeNow.wallMs);
  EXPECT_FALSE(HasTime(2));
  EXPECT_EQ(SincePreviousLine(&console, 1), 0);  // nothing before it any more
  Advance(400);
  ClearLines(&console);
  EXPECT_FALSE(HasTime(1));
  Write("e\n");
  EXPECT_EQ(Wall(1), fakeNow.wallMs);
  EXPECT_EQ(NextLineAfterGap(&console, 0, 1, 1000), 0u);
}

TEST_F(LineTimesTest, AClockSetBackNeverGivesANegativeDifference) {
  struct Case {
    const char* name;
    int64_t wallStep, monoStep;  // from the first line to the second
    int64_t since;
  };
  const Case cases[] = {
      {"wall clock set back an hour", -3'600'000, 120, 120},
      {"wall clock set forward", 7'200'000, 80, 80},
      {"both clocks going back", -5'000, -5'000, 0},
      {"a minute and more between lines", 90'000, 90'000, 90'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLines(&console);
    const int64_t first = fakeNow.wallMs;
    Write("first\n");
    fakeNow.wallMs += c.wallStep;
    fakeNow.monoMs += c.monoStep;
    Write("second\n");
    EXPECT_EQ(Wall(1), first);
    EXPECT_EQ(Wall(2), first + c.wallStep);  // the clock shown follows the wall clock
    EXPECT_EQ(SincePreviousLine(&console, 2), c.since);
    char text[LINE_TIME_TEXT];
    FormatSincePrevious(SincePreviousLine(&console, 2), text);
    EXPECT_EQ(text[0], '+');
  }
}

TEST_F(LineTimesTest, GapsAreFoundBothWays) {
  // Lines 1-3 at once, 4 after 1.2 s, 5 after 0.9 s, 6 after 2 s, 7 at once.
  const int64_t steps[] = {0, 0, 0, 1200, 900, 2000, 0};
  for (int64_t step : steps) {
    Advance(step);
    Write("line\n");
  }
  struct Case {
    ULONG from;
    int direction;
    ULONG gap;
  };
  const Case cases[] = {{0, 1, 4},  {1, 1, 4},  {4, 1, 6},  {6, 1, 0}, {99, -1, 6},
                        {7, -1, 6}, {6, -1, 4}, {4, -1, 0}, {1, -1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(NextLineAfterGap(&console, c.from, c.direction, 1000), c.gap)
        << "from " << c.from << " direction " << c.direction;
  EXPECT_EQ(NextLineAfterGap(&console, 0, 1, 500), 4u);
  EXPECT_EQ(NextLineAfterGap(&console, 4, 1, 500), 5u);
}

TEST_F(LineTimesTest, QuickLinesCostTwoBytesEach) {
  std::string block;
  for (int i = 0; i < 1000; ++i) block += std::to_string(i) + "\n";
  for (int k = 0; k < 200; ++k) {
    Write(block);
    ClearViewCalls();
    Advance(700);  // 200,000 lines in 140 seconds: three runs of lines
  }
  ASSERT_EQ(console.lineCount, 200'001u);
  EXPECT_LE(LineTimesBytes(&console), 2 * 200'000u + 16'384);
  EXPECT_EQ(Wall(200'000), fakeNow.wallMs - 700);
  EXPECT_EQ(Wall(100'001), 1'700'000'000'000 + 100 * 700);
  EXPECT_EQ(Wall(1), 1'700'000'000'000);
}

TEST(LineTimeTexts, ClockSinceAndIsoTexts) {
  const char* saved = std::getenv("TZ");
  std::string savedZone = saved ? saved : "";
  setenv("TZ", "CET-1", 1);  // one hour east of UTC, no summer time
  tzset();
  char text[LINE_TIME_TEXT];
  const int64_t noon = 1'767'355'200'000;  // 2026-01-02T12:00:00Z
  struct Case {
    int (*format)(int64_t, char*);
    int64_t ms;
    const char* expected;
  };
  const Case cases[] = {
      {FormatClockTime, noon + 5'678, "13:00:05.678"},
      {FormatClockTime, noon - 12 * 3'600'000 - 1, "00:59:59.999"},
      {FormatSincePrevious, 0, "+0.000"},
      {FormatSincePrevious, 2'004, "+2.004"},
      {FormatSincePrevious, 3'723'456, "+3723.456"},
      {FormatSincePrevious, -5, "+0.000"},
      {FormatIsoTime, noon + 5'678, "2026-01-02T13:00:05.678+01:00"},
  };
  for (const Case& c : cases) {
    const int length = c.format(c.ms, text);
    EXPECT_STREQ(text, c.expected);
    EXPECT_EQ(length, static_cast<int>(std::string(c.expected).size()));
  }
  setenv("TZ", "UTC+5", 1);
  tzset();
  FormatIsoTime(noon, text);
  EXPECT_STREQ(text, "2026-01-02T07:00:00.000-05:00");
  if (saved)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
