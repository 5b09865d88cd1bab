// The headless display driver on its own: the driver choice, the screen size
// from OS2_DISPLAY, presented rectangles, injected events waking the event
// descriptor, and PNG screenshots read back with libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/headless/headless.h"

namespace {

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OS2_DISPLAY", "headless:64x48", 1);
    int w = 0, h = 0;
    std::string reason;
    ASSERT_TRUE(headlessDisplayDriver.open(&w, &h, &reason)) << reason;
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
  }
  void TearDown() override { headlessDisplayDriver.close(); }
};

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST(DisplaySelection, HeadlessOnlyWhenAsked) {
  setenv("OS2_DISPLAY", "headless", 1);
  EXPECT_EQ(DisplaySelectDriver(), &headlessDisplayDriver);
  setenv("OS2_DISPLAY", "headless:10x10", 1);
  EXPECT_EQ(DisplaySelectDriver(), &headlessDisplayDriver);
  setenv("OS2_DISPLAY", "headlessish", 1);
  EXPECT_EQ(DisplaySelectDriver(), &x11DisplayDriver);
  unsetenv("OS2_DISPLAY");
  EXPECT_EQ(DisplaySelectDriver(), &x11DisplayDriver);
}

// A driver that fills in only some entries: the chosen table keeps those and
// answers the rest with do-nothing defaults, so the window layer never has to
// look for a missing one.
TEST(DisplayCompletion, MissingEntriesGetDefaultsAndGivenOnesStay) {
  DisplayDriver sparse{};
  sparse.name = "sparse";
  sparse.refreshMicros = [] { return 5000; };
  sparse.capabilities = DISPLAY_EVENTS_IN_MEMORY;
  const DisplayDriver full = DisplayCompleteDriver(sparse);
  EXPECT_STREQ(full.name, "sparse");
  EXPECT_EQ(full.refreshMicros(), 5000);
  EXPECT_EQ(full.capabilities, unsigned(DISPLAY_EVENTS_IN_MEMORY));
  int w = 0, h = 0;
  std::string reason;
  EXPECT_FALSE(full.open(&w, &h, &reason));
  EXPECT_EQ(reason, "");
  EXPECT_EQ(full.eventFd(), -1);
  EXPECT_FALSE(full.pending());
  DisplayEvent event;
  EXPECT_FALSE(full.nextEvent(&event));
  EXPECT_EQ(full.scale(), 1.0);
  full.present(nullptr, nullptr, 0);
  full.flush();
  full.setTitle("t");
  full.showPointer(false);
  full.clipboardSet("x", 1);
  EXPECT_FALSE(full.separateWindows());
  EXPECT_EQ(full.createWindow(nullptr), 0);
  EXPECT_FALSE(full.setWindowState(1, DisplayWindowState::Maximized));
  full.close();

  // Separate windows are only on offer with a way to make and show them.
  DisplayDriver claims{};
  claims.separateWindows = [] { return true; };
  EXPECT_FALSE(DisplayCompleteDriver(claims).separateWindows());

  // A complete driver comes back as it was.
  const DisplayDriver same = DisplayCompleteDriver(headlessDisplayDriver);
  EXPECT_EQ(same.open, headlessDisplayDriver.open);
  EXPECT_EQ(same.nextEvent, headlessDisplayDriver.nextEvent);
  EXPECT_EQ(same.scale, headlessDisplayDriver.scale);
  EXPECT_TRUE(same.capabilities & DISPLAY_EVENTS_IN_MEMORY);
  EXPECT_FALSE(x11DisplayDriver.capabilities & DISPLAY_EVENTS_IN_MEMORY);
}

TEST_F(Headless, PresentedRectanglesReachTheScreenAndNothingElse) {
  std::vector<uint32_t> fb(64 * 48, 0x123456);
  DisplayFramebuffer frame{fb.data(), 64, 48, 64};
  DisplayRect r{10, 5, 4, 3};
  headlessDisplayDriver.present(&frame, &r, 1);
  EXPECT_EQ(HeadlessPixel(10, 5), 0x123456u);
  EXPECT_EQ(HeadlessPixel(13, 7), 0x123456u);
  EXPECT_EQ(HeadlessPixel(14, 7), 0u);
  EXPECT_EQ(HeadlessPixel(10, 8), 0u);
  EXPECT_EQ(HeadlessPresentedPixels(), 12u);
  DisplayRect outside{60, 40, 20, 20};  // clipped to the screen
  headlessDisplayDriver.present(&frame, &outside, 1);
  EXPECT_EQ(HeadlessPresentedPixels(), 12u + 4 * 8);
}

TEST_F(Headless, InjectedEventsComeOutInOrderAndWakeTheDescriptor) {
  int fd = headlessDisplayDriver.eventFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(Readable(fd));
  EXPECT_FALSE(headlessDisplayDriver.pending());
  HeadlessClick(3, 4, 2);
  HeadlessResize(100, 80);
  EXPECT_TRUE(Readable(fd));
  EXPECT_TRUE(headlessDisplayDriver.pending());
  DisplayEvent e;
  const DisplayEventType order[] = {DisplayEventType::Motion, DisplayEventType::ButtonPress,
                                    DisplayEventType::ButtonRelease, DisplayEventType::Resize};
  for (DisplayEventType t : order) {
    ASSERT_TRUE(headlessDisplayDriver.nextEvent(&e));
    EXPECT_EQ(e.type, t);
  }
  EXPECT_EQ(e.width, 100);
  EXPECT_EQ(HeadlessWidth(), 100);  // the screen follows its resize
  EXPECT_FALSE(headlessDisplayDriver.nextEvent(&e));
  EXPECT_FALSE(Readable(fd));  // drained once empty: an idle wait can sleep again
}

TEST_F(Headless, ScreenshotsAreRealPngs) {
  std::vector<uint32_t> fb(64 * 48);
  for (int i = 0; i < 64 * 48; ++i) fb[i] = (uint32_t)((i % 64) << 16 | (i / 64) << 8 | 0x7F);
  DisplayFramebuffer frame{fb.data(), 64, 48, 64};
  DisplayRect all{0, 0, 64, 48};
  headlessDisplayDriver.present(&frame, &all, 1);
  std::string path = testing::TempDir() + "headless_shot.png";
  std::string error;
  ASSERT_TRUE(HeadlessSavePng(path, &error)) << error;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 64u);
  EXPECT_EQ(image.height, 48u);
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  size_t at = (10 * 64 + 33) * 3;
  EXPECT_EQ(rgb[at], 33);
  EXPECT_EQ(rgb[at + 1], 10);
  EXPECT_EQ(rgb[at + 2], 0x7F);
  remove(path.c_str());
  EXPECT_FALSE(HeadlessSavePng("/nonexistent-dir/x.png", &error));
  EXPECT_NE(error.find("nonexistent"), std::string::npos);
}

}  // namespace
