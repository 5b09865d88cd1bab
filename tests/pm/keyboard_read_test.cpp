// The console read operations: GetKey, GetKeyEcho, KeyWaiting and ReadLine
// with its line editor.
#include <fcntl.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/line_store.h"
#include "keyboard_steps.h"
#include "layer_fixture.h"
#include "pm/keyboard.h"
#include "pm/menu_commands.h"

namespace {

using namespace keyboard_steps;

// Puts keys in the global queue, runs a read against the real console layer, then checks both the
// caller's buffer and what the console shows. Short input is queued whole before the read. Longer
// input, or a look at the state in mid-read, goes through a script whose timer steps run inside
// the read each time the queue is empty. A line read ends only at a newline key, so that key must
// be queued beforehand or by the script's last step. The queue and the script outlive a single
// test, so the fixture resets the one and stops the other.
std::string LastLineText(const ConsoleRecord* console) { return console->lastLine ? console->lastLine->text : ""; }

class KeyboardRead : public ConsoleLayerTest {
 protected:
  void SetUp() override {
    ConsoleLayerTest::SetUp();
    // The queue is global, so keys left by an earlier test would otherwise be read first.
    KeyQueue = KeyQueueData{};
  }
  void TearDown() override {
    // The script's window and timer go while the base fixture's anchor is still there to destroy
    // them with.
    StopScript(hab);
    ConsoleLayerTest::TearDown();
  }
  // Queues the keys (ending with the newline the read needs) and reads.
  std::string Read(std::vector<QueuedKey> keys, int size, int* count) {
    keys.push_back(Vk(VK_NEWLINE));
    // The ring holds 31 keys and drops the next one. The newline is last, so it would be the one
    // lost, and the read would wait for ever.
    EXPECT_LT(keys.size(), 32u);
    Queue(keys);
    // Eight guard bytes follow the size passed to the read, and the '#' fill shows any write into
    // them.
    std::vector<char> buffer((size_t)size + 8, '#');
    *count = ReadLine(standardIo, buffer.data(), size);
    // The text ends in a NUL inside the buffer, and nothing past it is touched.
    EXPECT_LT(*count, size);
    if (*count >= 0 && *count < size) {
      EXPECT_EQ(buffer[(size_t)*count], '\0') << "no NUL after the text";
    }
    for (size_t i = (size_t)size; i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    return std::string(buffer.data(), (size_t)*count);
  }
};

// Only keys above 128 lose 128: 200 gives 72 and 129 gives 1, while 128 itself stays 128.
TEST_F(KeyboardRead, GetKeyFoldsHighKeysAndEchoTurnsCarriageReturnIntoLineFeed) {
  QueueKey(200, 0x10);
  QueueKey(128, 0x10);
  QueueKey(129, 0xFF);
  EXPECT_EQ(GetKey(standardIo), 72);
  EXPECT_EQ(GetKey(standardIo), 128);
  EXPECT_EQ(GetKey(standardIo), 1);

  // No newline here, so the line is still open and only the echo of the next key can end it.
  WriteText(standardIo, "abc", 3);
  ULONG lines = standardIo->lineCount;
  QueueKey('\r', 0x1C);
  // The caller still gets the carriage return, 13; only the echo is turned into a line feed.
  EXPECT_EQ(GetKeyEcho(standardIo), 13);
  EXPECT_EQ(standardIo->lineCount, lines + 1) << "the echoed LF ended the line";
  EXPECT_EQ(FindLine(standardIo, (LONG)lines)->text, std::string("abc"));

  QueueKey('z', 0x2C);
  EXPECT_EQ(GetKeyEcho(standardIo), 'z');
  // An echoed character stays in the open edit line, whose length is kept in editLength, so the
  // text is cut there for the comparison.
  EXPECT_EQ(std::string(standardIo->editLine->text, (size_t)standardIo->editLength), "z");
}

TEST_F(KeyboardRead, NoConsoleGivesNothingAndReadsMakeTheirConsoleActive) {
  char buffer[8] = {};
  QueueKey('a', 0x1E);
  EXPECT_EQ(GetKey(nullptr), 0);
  EXPECT_EQ(GetKeyEcho(nullptr), 0);
  EXPECT_EQ(KeyWaiting(nullptr), 0);
  EXPECT_EQ(ReadLine(nullptr, buffer, sizeof buffer), 0);
  // The key queued at the start must survive all four calls, KeyWaiting included, which reports 0
  // although a key is there.
  EXPECT_EQ(WaitingKeys(), 1) << "nothing was taken";

  int fd = CrtOpen("con", O_WRONLY, 0);
  ASSERT_GE(fd, 0);
  Pump();
  ConsoleRecord* other = FindConsole(fd);
  ASSERT_NE(other, nullptr);
  ActivateConsole(other);
  ASSERT_EQ(ActiveConsole(), other);
  EXPECT_EQ(KeyWaiting(standardIo), 1);
  EXPECT_EQ(ActiveConsole(), standardIo);
  // The other console is made active again so that GetKey has to switch by itself, not profit from
  // the switch KeyWaiting made.
  ActivateConsole(other);
  EXPECT_EQ(GetKey(standardIo), 'a');
  EXPECT_EQ(ActiveConsole(), standardIo);
  EXPECT_EQ(KeyWaiting(standardIo), 0);
  CrtClose(fd);
}

// CR LF is added only when the edited line is at least three bytes shorter
// than the buffer; the text always ends in a NUL inside the buffer.
TEST_F(KeyboardRead, ReadLineAddsCarriageReturnLineFeedOnlyWhenThereIsRoom) {
  struct Case {
    const char* typed;
    int size;
    const char* result;
  };
  // "abc" into 6 bytes fills them exactly: 3 characters, CR, LF and the NUL. Into 5 the pair no
  // longer fits and is left out whole, never as a lone CR. "abcd" into 4 loses its last character
  // to the NUL, and one byte holds the NUL alone.
  const Case cases[] = {
      {"abc", 10, "abc\r\n"}, {"abc", 6, "abc\r\n"}, {"abc", 5, "abc"}, {"abc", 4, "abc"},
      {"abcd", 4, "abc"},     {"", 3, "\r\n"},       {"", 2, ""},       {"x", 1, ""},
  };
  for (const Case& c : cases) {
    int count = -1;
    std::string got = Read(Text(c.typed), c.size, &count);
    EXPECT_EQ(got, c.result) << "typed \"" << c.typed << "\" into " << c.size << " bytes";
    // Characters that did not fit are taken from the queue all the same, so they cannot leak into
    // the next read.
    EXPECT_EQ(WaitingKeys(), 0);
  }
}

// The keys leave out the final newline and the line leaves out CR LF; Read adds the one and the
// test expects the other.
struct EditCase {
  const char* name;
  std::vector<QueuedKey> keys;
  std::string line;
};

// Lets a case mix runs of typed text with single virtual keys in one sequence.
std::vector<QueuedKey> Join(std::initializer_list<std::vector<QueuedKey>> parts) {
  std::vector<QueuedKey> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(KeyboardRead, EditingKeys) {
  // Each read starts in overwrite mode, whatever the case before left on. Literal-next stores the
  // next key's code as a character, so a newline key gives \x08 and Esc \x0F. The expected "a\x08"
  // and "b" are separate literals because a hex escape would swallow the b as another digit. In
  // the last case 128 + VK_LEFT becomes Left, the cursor lands on b, and X replaces it.
  const EditCase cases[] = {
      {"overwrite in the middle keeps the length", Join({Text("abcd"), {Vk(VK_HOME)}, Text("XY")}), "XYcd"},
      {"overwrite runs on past the end", Join({Text("ab"), {Vk(VK_LEFT)}, Text("XYZ")}), "aXYZ"},
      {"insert", Join({Text("abcd"), {Vk(VK_HOME), Vk(VK_INSERT)}, Text("XY")}), "XYabcd"},
      {"insert toggled off again", Join({Text("abcd"), {Vk(VK_HOME), Vk(VK_INSERT), Vk(VK_INSERT)}, Text("X")}),
       "Xbcd"},
      {"Delete at the end deletes before the cursor", Join({Text("abc"), {Vk(VK_DELETE)}}), "ab"},
      {"Delete under the cursor", Join({Text("abc"), {Vk(VK_HOME), Vk(VK_DELETE)}}), "bc"},
      {"Backspace", Join({Text("abc"), {Vk(VK_LEFT), Vk(VK_BACKSPACE)}}), "ac"},
      {"Backspace at the start", Join({Text("ab"), {Vk(VK_HOME), Vk(VK_BACKSPACE)}}), "ab"},
      {"Left at the start, Right at the end",
       Join({Text("ab"), {Vk(VK_RIGHT), Vk(VK_HOME), Vk(VK_LEFT), Vk(VK_END)}, Text("c")}), "abc"},
      {"Home and End", Join({Text("bc"), {Vk(VK_HOME), Vk(VK_INSERT)}, Text("a"), {Vk(VK_END)}, Text("d")}), "abcd"},
      {"literal-next takes the next key as it is", Join({Text("a"), {{22, 0x48}, Vk(VK_NEWLINE)}, Text("b")}),
       "a\x08"
       "b"},
      {"the Up arrow is literal-next during a read", Join({{Vk(VK_UP), Vk(VK_ESC)}}), "\x0F"},
      {"keypad Enter and Esc are ignored", Join({Text("ab"), {Vk(VK_ENTER), Vk(VK_ESC), Vk(VK_F1)}}), "ab"},
      {"a virtual key above 127 counts less 128", Join({Text("ab"), {{128 + VK_LEFT, 0xFF}}, Text("X")}), "aX"},
  };
  for (const EditCase& c : cases) {
    int count = 0;
    std::string got = Read(c.keys, 64, &count);
    EXPECT_EQ(got, c.line + "\r\n") << c.name;
    EXPECT_EQ(LastLineText(standardIo), c.line) << c.name << ": echoed and committed";
    EXPECT_EQ(standardIo->readingInput, 0);
    EXPECT_EQ(standardIo->cursorType, 2) << "no caret once the read is over";
  }
}

TEST_F(KeyboardRead, InsertSwitchesTheCaretAndTheReadShowsTheLastLine) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += std::to_string(i) + "\n";
  WriteText(standardIo, text.data(), (ULONG)text.size());
  WriteText(standardIo, "> ", 2);
  // Scrolls away from the prompt, so that the read itself has to bring it back into view.
  ShowLine(standardIo, 1, 1);
  ASSERT_EQ(standardIo->topLine, 1);

  std::vector<int> shapes;
  std::vector<LONG> reading, offsets;
  // Set up before the read, which does not return until the last step's newline. A step runs only
  // when the queue is empty, so each records what the keys of the step before did. After a, b and
  // Left the offset is 1, and Insert has changed the caret shape from 0 to 1.
  StartScript(hab, {
                       [&] {
                         reading.push_back(standardIo->readingInput);
                         shapes.push_back(standardIo->cursorType);
                         Queue({Ch('a'), Ch('b'), Vk(VK_LEFT), Vk(VK_INSERT)});
                       },
                       [&] {
                         shapes.push_back(standardIo->cursorType);
                         offsets.push_back(standardIo->inputOffset);
                         Queue({Vk(VK_INSERT)});
                       },
                       [&] {
                         shapes.push_back(standardIo->cursorType);
                         Queue({Vk(VK_NEWLINE)});
                       },
                   });
  char buffer[16];
  int count = ReadLine(standardIo, buffer, sizeof buffer);
  // The prompt was on the line before the read began, so it is not part of the text given back.
  EXPECT_EQ(std::string(buffer, (size_t)count), "ab\r\n");
  EXPECT_EQ(reading, std::vector<LONG>{1});
  EXPECT_EQ(shapes, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(offsets, std::vector<LONG>{1});
  EXPECT_GT(standardIo->topLine, 50) << "the read brought the last line into view";
  EXPECT_EQ(LastLineText(standardIo), "> ab") << "the prompt stays in front of the echo";
}

// A line typed past the console's width wraps: the part that no longer fits
// is committed as a line of its own while the edit goes on, and the read
// gives back everything typed.
TEST_F(KeyboardRead, ALineWrapsWhileItIsTyped) {
  const LONG width = standardIo->widthLimit;
  ASSERT_GT(width, 10);
  std::string typed;
  // The running alphabet makes a character lost, doubled or moved at the wrap show up in the
  // comparison.
  for (LONG i = 0; i < width + 20; ++i) typed += (char)('a' + i % 26);
  ULONG linesBefore = standardIo->lineCount;

  std::vector<std::function<void()>> steps;
  // Batches of 25 stay below the ring's 31 places, and each waits until the one before has been
  // taken.
  for (size_t at = 0; at < typed.size(); at += 25) steps.push_back([typed, at] { Queue(Text(typed.substr(at, 25))); });
  steps.push_back([] { Queue({Vk(VK_NEWLINE)}); });
  StartScript(hab, steps);

  std::vector<char> buffer(300, '#');
  int count = ReadLine(standardIo, buffer.data(), (int)buffer.size());
  EXPECT_EQ(std::string(buffer.data(), (size_t)count), typed + "\r\n");
  // One line is committed by the wrap and one by Enter. At a width of 80, the 100 characters typed
  // would split into 78 and 22.
  ASSERT_EQ(standardIo->lineCount, linesBefore + 2);
  std::string first = FindLine(standardIo, (LONG)linesBefore)->text;
  std::string second = FindLine(standardIo, (LONG)linesBefore + 1)->text;
  EXPECT_EQ(first + second, typed);
  EXPECT_EQ(first.size(), (size_t)(width - 2));
}

// After a wrap the text read still fits the caller's buffer with its NUL.
TEST_F(KeyboardRead, AWrappedLineNeverOverrunsTheBuffer) {
  const LONG width = standardIo->widthLimit;
  std::string typed(width + 40, 'w');
  std::vector<std::function<void()>> steps;
  for (size_t at = 0; at < typed.size(); at += 25) steps.push_back([typed, at] { Queue(Text(typed.substr(at, 25))); });
  steps.push_back([] { Queue({Vk(VK_NEWLINE)}); });
  StartScript(hab, steps);

  // Room for width + 4 characters and the NUL, past the wrap but 36 short of what is typed. The
  // surplus keys must still be taken, or the queue would never empty and the step with the newline
  // would not run.
  const int size = width + 5;
  std::vector<char> buffer((size_t)size + 16, '#');
  // The editor is called directly, so no CR LF is added and the result must be a plain prefix of
  // the typed text.
  int count = EditInputLine(standardIo, buffer.data(), size);
  EXPECT_LE(count, size - 1);
  EXPECT_GE(count, width - 1);
  EXPECT_EQ(std::string(buffer.data(), (size_t)count), typed.substr(0, (size_t)count));
  EXPECT_EQ(buffer[(size_t)count], '\0');
  EXPECT_EQ(buffer[(size_t)size], '#') << "nothing written past the buffer";
}

TEST_F(KeyboardRead, ClearDoesNothingWhileALineIsReadButCopyWorks) {
  WriteText(standardIo, "kept\n", 5);
  ULONG lines = standardIo->lineCount;
  StartScript(hab, {
                       [&] {
                         // Clearing is tried by menu command and by direct call, both from inside
                         // the read. The copy comes after them, so the clipboard also shows that
                         // the text survived, and before x is queued, so it holds only the earlier
                         // line.
                         WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(IDM_CLEAR), MPFROM2SHORT(0, 0));
                         ClearConsole(standardIo);
                         WinSendMsg(hwndMainClient, WM_COMMAND, MPFROMSHORT(IDM_COPY), MPFROM2SHORT(0, 0));
                         Queue({Ch('x'), Vk(VK_NEWLINE)});
                       },
                   });
  char buffer[16];
  ReadLine(standardIo, buffer, sizeof buffer);
  // The one line more is the line read; a clear that worked would have lowered the count.
  EXPECT_EQ(standardIo->lineCount, lines + 1);
  EXPECT_EQ(FindLine(standardIo, (LONG)lines - 1)->text, std::string("kept"));
  ASSERT_TRUE(WinOpenClipbrd(hab));
  const char* copied = (const char*)WinQueryClipbrdData(hab, CF_TEXT);
  ASSERT_NE(copied, nullptr);
  // Compared before the clipboard is closed, since the data belongs to it; the copied line ends in
  // CR LF, not the LF written.
  EXPECT_EQ(std::string(copied), "kept\r\n");
  WinCloseClipbrd(hab);
}

}  // namespace
