// The key queue and the key code of a WM_CHAR message.
#include <gtest/gtest.h>

#include "pm/keyboard.h"

namespace {

void EmptyQueue() { KeyQueue = KeyQueueData{}; }

struct KeyCodeCase {
  const char* what;
  USHORT flags;
  USHORT character;
  USHORT virtualKey;
  USHORT expected;
};

const KeyCodeCase KEY_CODE_CASES[] = {
    {"letter", KC_CHAR, 'a', 0, 97},
    {"Left arrow", KC_VIRTUALKEY, 0, VK_LEFT, 21},
    {"Shift alone", KC_VIRTUALKEY | KC_SHIFT, 0, VK_SHIFT, 9},
    {"space bar gives its character", KC_VIRTUALKEY | KC_CHAR, ' ', VK_SPACE, 32},
    {"virtual key field without the flag", KC_CHAR, 'x', VK_LEFT, 'x'},
    {"only the character's low byte", KC_CHAR, 0x01C8, 0, 0xC8},
    {"Enter with its character", KC_VIRTUALKEY | KC_CHAR, '\r', VK_NEWLINE, VK_NEWLINE},
};

TEST(KeyboardKeyCode, FromCharMessage) {
  for (const KeyCodeCase& c : KEY_CODE_CASES) {
    MPARAM mp1 = MPFROM2SHORT(c.flags, 0x2A00);
    MPARAM mp2 = MPFROM2SHORT(c.character, c.virtualKey);
    EXPECT_EQ(KeyFromCharMessage(mp1, mp2), c.expected) << c.what;
  }
}

TEST(KeyboardQueue, KeysComeOutInOrderWithTheirScanBytes) {
  EmptyQueue();
  QueueKey('a', 0x1E);
  QueueKey(VK_LEFT, 0xFF);
  QueueKey(0x1C8, 0x10);  // only the low byte is kept
  UCHAR scan = 0;
  ASSERT_TRUE(KeyReady());
  EXPECT_EQ(TakeKey(&scan), 'a');
  EXPECT_EQ(scan, 0x1E);
  EXPECT_EQ(TakeKey(&scan), VK_LEFT);
  EXPECT_EQ(scan, 0xFF);
  EXPECT_EQ(TakeKey(nullptr), 0xC8);
  EXPECT_EQ(KeyQueue.readIndex, KeyQueue.writeIndex);
}

// Thirty-one keys fill the ring; one more is dropped and every waiting key
// is still there, in order.
TEST(KeyboardQueue, FullQueueDropsTheNewKeyAndKeepsTheWaitingOnes) {
  EmptyQueue();
  for (int i = 0; i < 31; ++i) QueueKey((USHORT)('A' + i), (UCHAR)i);
  QueueKey('!', 99);
  QueueKey('?', 98);
  for (int i = 0; i < 31; ++i) {
    ASSERT_TRUE(KeyReady()) << "key " << i;
    UCHAR scan = 0;
    EXPECT_EQ(TakeKey(&scan), 'A' + i);
    EXPECT_EQ(scan, i);
  }
  EXPECT_EQ(KeyQueue.readIndex, KeyQueue.writeIndex);
}

TEST(KeyboardQueue, WrapsRoundTheRing) {
  EmptyQueue();
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 20; ++i) QueueKey((USHORT)(round * 20 + i), 0);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(TakeKey(nullptr), round * 20 + i);
  }
  EXPECT_EQ(KeyQueue.writeIndex, 60 % 32);
  // Room comes back as keys are taken: 31 fit again after the wrap.
  for (int i = 0; i < 31; ++i) QueueKey((USHORT)i, 0);
  for (int i = 0; i < 31; ++i) ASSERT_EQ(TakeKey(nullptr), i);
}

}  // namespace
