// The options: what each prints, where, and the status it ends with.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "relay/command_line.h"

namespace {

// The result of one RunCommandLine call, with its two streams kept apart so a test can check that
// text went to the right one.
struct Answer {
  int status;
  std::string out;
  std::string err;
};

// Runs the options in this process, with memory streams in place of the standard ones. The
// arguments are taken by value because argv points into these strings, which must be writable and
// outlive the call.
Answer Ask(std::vector<std::string> args) {
  // Inserted before any pointer is taken, since inserting may move the strings.
  args.insert(args.begin(), "vellix");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is not counted in the size passed on, as with the argv of main.
  argv.push_back(nullptr);
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  const int status = RunCommandLine(static_cast<int>(args.size()), argv.data(), out, err);
  // Closing a memory stream brings its buffer and size up to date, so both are read only
  // afterwards; the buffers then belong to the caller, who frees them.
  std::fclose(out);
  std::fclose(err);
  Answer a{status, std::string(outText, outSize), std::string(errText, errSize)};
  free(outText);
  free(errText);
  return a;
}

class CommandLine : public testing::Test {
 protected:
  // The process id keeps test programs running side by side apart. The directory is only named
  // here, never made, because the tests check that answering an option does not create it.
  void SetUp() override {
    dir_ = testing::TempDir() + "vellix-options-" + std::to_string(getpid()) + "/pipe";
    setenv("OS2_PIPE_DIR", dir_.c_str(), 1);
  }
  void TearDown() override { unsetenv("OS2_PIPE_DIR"); }
  std::string dir_;
};

// -1 cannot be mistaken for an exit status: it tells the caller there was nothing to answer and to
// carry on.
TEST_F(CommandLine, WithoutArgumentsTheProgramRuns) { EXPECT_EQ(Ask({}).status, -1); }

TEST_F(CommandLine, EachOptionAnswersOnStandardOutput) {
  const Answer version = Ask({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vellix 1.0\n");
  EXPECT_EQ(version.err, "");

  const Answer path = Ask({"--pipe-path"});
  EXPECT_EQ(path.status, 0);
  EXPECT_EQ(path.out, dir_ + "/VELLIX\n");
  EXPECT_EQ(path.err, "");
  struct stat st;
  EXPECT_NE(stat(dir_.c_str(), &st), 0) << "--pipe-path made the pipe directory";

  const Answer help = Ask({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: vellix [--help | --version | --pipe-path]\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("\n  " + dir_ + "/VELLIX\n"), std::string::npos) << "help names the FIFO";
  // The line break and indent find the option's own entry, as the usage line names all three too.
  for (const char* option : {"--help", "--version", "--pipe-path"})
    EXPECT_NE(help.out.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  EXPECT_EQ(help.err, "");
  EXPECT_NE(stat(dir_.c_str(), &st), 0) << "--help made the pipe directory";
}

// A leading dash decides between "option" and "argument", and an empty string counts as an
// argument. The limit is 64 characters: "--" with 62 more is shown whole, while 100000 are cut to
// 64 and "...".
TEST_F(CommandLine, AnythingElseIsOneLineOnStandardErrorAndStatusTwo) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--verbose"}, "vellix: unknown option '--verbose'; see 'vellix --help'\n"},
      {{"-h"}, "vellix: unknown option '-h'; see 'vellix --help'\n"},
      {{"--help=all"}, "vellix: unknown option '--help=all'; see 'vellix --help'\n"},
      {{"--"}, "vellix: unknown option '--'; see 'vellix --help'\n"},
      {{"log.txt"}, "vellix: unexpected argument 'log.txt'; see 'vellix --help'\n"},
      {{""}, "vellix: unexpected argument ''; see 'vellix --help'\n"},
      // A good option beside a bad one does nothing.
      {{"--version", "--bogus"}, "vellix: unknown option '--bogus'; see 'vellix --help'\n"},
      // A long one is cut to a readable length.
      {{std::string(100000, 'x')},
       "vellix: unexpected argument '" + std::string(64, 'x') + "...'; see 'vellix --help'\n"},
      {{"--" + std::string(62, 'y')}, "vellix: unknown option '--" + std::string(62, 'y') + "'; see 'vellix --help'\n"},
  };
  for (const auto& c : cases) {
    const Answer a = Ask(c.args);
    EXPECT_EQ(a.status, 2) << c.line;
    EXPECT_EQ(a.err, c.line);
    EXPECT_EQ(a.out, "") << c.line;
  }
}

TEST_F(CommandLine, AnAnswerThatCannotBeWrittenFails) {
  // This device opens normally but refuses every write for lack of space. An answer this short may
  // sit in the stream's buffer, so the failure shows only if the stream is flushed before the
  // status is chosen.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  char* errText = nullptr;
  size_t errSize = 0;
  std::FILE* err = open_memstream(&errText, &errSize);
  char program[] = "vellix", option[] = "--version";
  char* argv[] = {program, option, nullptr};
  EXPECT_EQ(RunCommandLine(2, argv, full, err), 1);
  std::fclose(full);
  std::fclose(err);
  EXPECT_EQ(std::string(errText, errSize), "vellix: cannot write the answer: No space left on device\n");
  free(errText);
}

}  // namespace
