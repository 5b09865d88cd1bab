// The stream rules: buffering by handle type, CR LF, the 134- and 4096-byte
// flush points, explicit modes, and the mark-empty-before-write rule. The
// write route records what each flush hands on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "os2.h"

namespace {

int recordedHandle = -1;
std::vector<std::string> chunks;
void (*duringWrite)(int handle) = nullptr;

int RecordWrite(int handle, const void* bytes, unsigned count, int* written) {
  if (handle != recordedHandle) return 0;
  chunks.emplace_back(static_cast<const char*>(bytes), count);
  if (duringWrite) duringWrite(handle);
  *written = static_cast<int>(count);
  return 1;
}

struct Recording {
  explicit Recording(int handle) {
    recordedHandle = handle;
    chunks.clear();
    CrtConsoleRoutes routes{};
    routes.write = RecordWrite;
    CrtSetConsoleRoutes(&routes);
  }
  ~Recording() {
    CrtSetConsoleRoutes(nullptr);
    recordedHandle = -1;
    duringWrite = nullptr;
  }
};

enum class Target { File, Fifo, Terminal };

// A stream of the given kind, opened by name, so its buffering is decided
// afresh on its first write.
struct TargetStream {
  std::string path;
  int keep = -1;  // the FIFO's read end, or the terminal's master side
  CrtStream* stream = nullptr;

  TargetStream(Target target, const char* mode) {
    std::string dirTemplate = testing::TempDir() + "vellix-crt-XXXXXX";
    char* dir = dirTemplate.data();
    path = std::string(mkdtemp(dir)) + "/target";
    if (target == Target::Fifo) {
      mkfifo(path.c_str(), 0600);
      keep = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    } else if (target == Target::Terminal) {
      keep = posix_openpt(O_RDWR | O_NOCTTY);
      grantpt(keep);
      unlockpt(keep);
      path = ptsname(keep);
    }
    stream = CrtOpenStream(path.c_str(), mode);
  }
  ~TargetStream() {
    if (stream) CrtCloseStream(stream);
    if (keep >= 0) close(keep);
  }
};

struct BufferingCase {
  const char* name;
  Target target;
  const char* mode;
  int explicitMode;  // -1: none
  std::string text;
  std::vector<std::string> beforeFlush;
  std::vector<std::string> afterFlush;
};

std::string Repeat(char c, size_t n) { return std::string(n, c); }
std::string RepeatText(const std::string& text, size_t n) {
  std::string all;
  for (size_t i = 0; i < n; ++i) all += text;
  return all;
}

class Buffering : public ::testing::TestWithParam<BufferingCase> {};

TEST_P(Buffering, HandsOnPiecesAtTheFlushPoints) {
  const BufferingCase& c = GetParam();
  TargetStream target(c.target, c.mode);
  ASSERT_NE(target.stream, nullptr);
  if (c.explicitMode >= 0) {
    ASSERT_EQ(CrtSetBuffering(target.stream, c.explicitMode, 0), 0);
  }
  Recording recording(CrtStreamHandle(target.stream));
  ASSERT_EQ(CrtWriteStream(c.text.data(), 1, c.text.size(), target.stream), c.text.size());
  EXPECT_EQ(chunks, c.beforeFlush);
  ASSERT_EQ(CrtFlush(target.stream), 0);
  EXPECT_EQ(chunks, c.afterFlush);
}

const std::string k5000 = Repeat('a', 5000);
const std::string k300 = Repeat('b', 300);

INSTANTIATE_TEST_SUITE_P(
    StreamRules, Buffering,
    ::testing::Values(
        // A file or a pipe: 4096-byte pieces, the rest on flush; LF as CR LF.
        BufferingCase{"FileHoldsLines", Target::File, "w", -1, "hello\nworld", {}, {"hello\r\nworld"}},
        BufferingCase{
            "FileFullBuffer", Target::File, "w", -1, k5000, {Repeat('a', 4096)}, {Repeat('a', 4096), Repeat('a', 904)}},
        BufferingCase{
            "PipeFullBuffer", Target::Fifo, "w", -1, k5000, {Repeat('a', 4096)}, {Repeat('a', 4096), Repeat('a', 904)}},
        // The CR fills the buffer; its LF starts the next piece.
        BufferingCase{"FileCrFillsBuffer",
                      Target::File,
                      "w",
                      -1,
                      Repeat('c', 4095) + "\n",
                      {Repeat('c', 4095) + "\r"},
                      {Repeat('c', 4095) + "\r", "\n"}},
        // A terminal: line-buffered with 134 bytes, a CR counting as one.
        BufferingCase{"TerminalLineEnds", Target::Terminal, "w", -1, "abc\ndef", {"abc\r\n"}, {"abc\r\n", "def"}},
        BufferingCase{"TerminalLongLine",
                      Target::Terminal,
                      "w",
                      -1,
                      k300,
                      {Repeat('b', 134), Repeat('b', 134)},
                      {Repeat('b', 134), Repeat('b', 134), Repeat('b', 32)}},
        BufferingCase{"Terminal133AndLineFeed",
                      Target::Terminal,
                      "w",
                      -1,
                      Repeat('d', 133) + "\n",
                      {Repeat('d', 133) + "\r", "\n"},
                      {Repeat('d', 133) + "\r", "\n"}},
        BufferingCase{"TerminalBinary", Target::Terminal, "wb", -1, "a\nb", {"a\n"}, {"a\n", "b"}},
        // The complete lines of one write go on together, up to the last line
        // feed; a line past the buffer still goes in 134-byte pieces, after
        // the lines before it.
        BufferingCase{"TerminalLinesOfOneWrite",
                      Target::Terminal,
                      "w",
                      -1,
                      "a\nbb\n\nccc",
                      {"a\r\nbb\r\n\r\n"},
                      {"a\r\nbb\r\n\r\n", "ccc"}},
        BufferingCase{"TerminalLongLineAmongLines",
                      Target::Terminal,
                      "w",
                      -1,
                      "x\n" + k300 + "\ny\nz",
                      {"x\r\n", Repeat('b', 134), Repeat('b', 134), Repeat('b', 32) + "\r\ny\r\n"},
                      {"x\r\n", Repeat('b', 134), Repeat('b', 134), Repeat('b', 32) + "\r\ny\r\n", "z"}},
        // A line that fills the buffer to its last byte is a full buffer.
        BufferingCase{"TerminalLineFillingTheBuffer",
                      Target::Terminal,
                      "w",
                      -1,
                      "a\n" + Repeat('e', 132) + "\nf\n",
                      {"a\r\n", Repeat('e', 132) + "\r\n", "f\r\n"},
                      {"a\r\n", Repeat('e', 132) + "\r\n", "f\r\n"}},
        // More lines than one write takes: 4096 bytes at most, whole lines.
        BufferingCase{"TerminalLinesPastOneWrite",
                      Target::Terminal,
                      "w",
                      -1,
                      RepeatText("123456789\n", 500),
                      {RepeatText("123456789\r\n", 372), RepeatText("123456789\r\n", 128)},
                      {RepeatText("123456789\r\n", 372), RepeatText("123456789\r\n", 128)}},
        BufferingCase{"FileLineBufferedLines", Target::File, "w", CRT_IOLBF, "x\ny\n", {"x\r\ny\r\n"}, {"x\r\ny\r\n"}},
        // Chosen modes win over the handle type.
        BufferingCase{
            "FileUnbuffered", Target::File, "w", CRT_IONBF, "ab\n", {"a", "b", "\r", "\n"}, {"a", "b", "\r", "\n"}},
        BufferingCase{"FileLineBuffered", Target::File, "w", CRT_IOLBF, "x\ny", {"x\r\n"}, {"x\r\n", "y"}},
        BufferingCase{"TerminalFullBuffered", Target::Terminal, "w", CRT_IOFBF, "p\nq", {}, {"p\r\nq"}}),
    [](const ::testing::TestParamInfo<BufferingCase>& info) { return std::string(info.param.name); });

// A flush that starts inside the write route (a window procedure printing
// while the console shows the text) finds the stream already empty, and what
// it prints then does not disturb the bytes being written.
CrtStream* reentered = nullptr;
std::string seenAfterNestedPrint;
void PrintDuringWrite(int) {
  if (chunks.size() != 1) return;
  const std::string before = chunks[0];
  EXPECT_EQ(CrtFlush(reentered), 0);
  EXPECT_EQ(chunks.size(), 1u) << "the nested flush wrote the same bytes again";
  CrtPuts("Z", reentered);
  seenAfterNestedPrint = chunks[0];
}

TEST(StreamRules, StreamIsMarkedEmptyBeforeTheWriteRoute) {
  TargetStream target(Target::File, "w");
  Recording recording(CrtStreamHandle(target.stream));
  reentered = target.stream;
  duringWrite = PrintDuringWrite;
  CrtPuts("first", target.stream);
  ASSERT_EQ(CrtFlush(target.stream), 0);
  duringWrite = nullptr;
  EXPECT_EQ(seenAfterNestedPrint, "first");
  ASSERT_EQ(CrtFlush(target.stream), 0);
  EXPECT_EQ(chunks, (std::vector<std::string>{"first", "Z"}));
}

int FailingWrite(int, const void*, unsigned, int* written) {
  *written = -1;
  return 1;
}

TEST(StreamRules, FailedWriteIsReportedAndTheBytesAreNotWrittenTwice) {
  TargetStream target(Target::File, "w");
  CrtConsoleRoutes routes{};
  routes.write = FailingWrite;
  CrtSetConsoleRoutes(&routes);
  CrtPuts("lost", target.stream);
  EXPECT_EQ(CrtFlush(target.stream), -1);
  EXPECT_NE(CrtStreamError(target.stream), 0);
  CrtSetConsoleRoutes(nullptr);
  EXPECT_EQ(CrtFlush(target.stream), 0);
  EXPECT_EQ(ReadWholeFile(target.path), "");
}

// Lines handed on together fail together: the print reports it, and the
// bytes are not kept to be written again.
TEST(StreamRules, FailedWriteOfGatheredLinesIsReported) {
  TargetStream target(Target::Terminal, "w");
  CrtConsoleRoutes routes{};
  routes.write = FailingWrite;
  CrtSetConsoleRoutes(&routes);
  EXPECT_EQ(CrtPuts("lost\nlines\n", target.stream), -1);
  EXPECT_NE(CrtStreamError(target.stream), 0);
  Recording recording(CrtStreamHandle(target.stream));
  EXPECT_EQ(CrtFlush(target.stream), 0);
  EXPECT_TRUE(chunks.empty());
}

// The predefined streams, each seen fresh in a child: standard error is
// unbuffered from the start, standard output chooses by what handle 1 is.
TEST(StreamRules, PredefinedStreamsChooseTheirBuffering) {
  struct Case {
    const char* name;
    Target handleOne;
    std::vector<std::string> expected;
  };
  const std::string text = "ab\ncd";
  for (const Case& c : {Case{"file", Target::File, {"ab\r\ncd"}}, Case{"pipe", Target::Fifo, {"ab\r\ncd"}},
                        Case{"terminal", Target::Terminal, {"ab\r\n", "cd"}}}) {
    ChildResult r = RunInChild([&] {
      TargetStream target(c.handleOne, "w");
      dup2(CrtStreamHandle(target.stream), 1);
      Recording recording(1);
      CrtPuts(text.c_str(), crtStdout);
      CrtFlush(crtStdout);
      std::string seen;
      for (const auto& chunk : chunks) seen += "[" + chunk + "]";
      recordedHandle = 2;
      chunks.clear();
      CrtPuts("e\n", crtStderr);
      recordedHandle = -1;
      for (const auto& chunk : chunks) seen += "<" + chunk + ">";
      Mark(seen);
    });
    std::string expected;
    for (const auto& chunk : c.expected) expected += "[" + chunk + "]";
    expected += "<e><\r><\n>";
    EXPECT_EQ(r.err, expected) << c.name;
  }
}

TEST(StreamRules, FormattedOutputPrintsArgumentsLiterally) {
  TargetStream target(Target::File, "wb");
  Recording recording(CrtStreamHandle(target.stream));
  const std::string longText(3000, 'x');
  EXPECT_EQ(CrtFprintf(target.stream, "%s|%3.1f|%s", "100% %d %s", 1.0, longText.c_str()),
            static_cast<int>(15 + longText.size()));
  // A lone "%s" passes its string on unformatted, as long as it is.
  EXPECT_EQ(CrtFprintf(target.stream, "%s", "|50% %s\x80\xFF"), 9);
  const std::string pastTheFormatBuffer(600, 'y');
  EXPECT_EQ(CrtFprintf(target.stream, "%s", pastTheFormatBuffer.c_str()), 600);
  CrtFlush(target.stream);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0], "100% %d %s|1.0|" + longText + "|50% %s\x80\xFF" + pastTheFormatBuffer);
}

TEST(StreamRules, WritesWithoutARouteReachTheFile) {
  TargetStream target(Target::File, "w");
  CrtFprintf(target.stream, "one\ntwo\n");
  EXPECT_EQ(CrtCloseStream(target.stream), 0);
  target.stream = nullptr;
  EXPECT_EQ(ReadWholeFile(target.path), "one\r\ntwo\r\n");
}

TEST(StreamRules, ReadOnlyStreamRefusesWrites) {
  TargetStream target(Target::File, "w");
  CrtCloseStream(target.stream);
  target.stream = CrtOpenStream(target.path.c_str(), "r");
  ASSERT_NE(target.stream, nullptr);
  EXPECT_EQ(CrtPuts("x", target.stream), -1);
  EXPECT_NE(CrtStreamError(target.stream), 0);
  EXPECT_EQ(CrtOpenStream(target.path.c_str(), "q"), nullptr);
  EXPECT_EQ(CrtOpenStream("/nonexistent-dir/x", "w"), nullptr);
}

}  // namespace
