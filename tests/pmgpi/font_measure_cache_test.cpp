// The font measures kept between runs: the fonts made from the file are the
// fonts measured, the file is read (not just written), and a file that is
// stale, bad, not a regular file or not the user's is not used.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pmgpi/device_scale.h"
#include "pmgpi/font_face.h"
#include "pmgpi/font_measure_cache.h"
#include "pmgpi/fonts.h"

namespace {

std::string MakeTempDir() {
  std::string path = testing::TempDir() + "vellix-measures-XXXXXX";
  EXPECT_NE(mkdtemp(&path[0]), nullptr);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Everything the font list says of its fonts, as bytes.
std::string FontListBytes() {
  std::string bytes;
  for (int i = 0; i < FontCount(); ++i) {
    const FontFace* font = FontAt(i);
    bytes.append(reinterpret_cast<const char*>(&font->metrics), sizeof font->metrics);
    for (int value : {font->ascent, font->descent, font->cellWidth, font->em})
      bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  return bytes;
}

// The list made afresh at `scale` (a scale change remakes every font).
std::string FontListAt(double scale) {
  SetDeviceScale(scale == 1 ? 3 : 1);
  FontCount();
  SetDeviceScale(scale);
  return FontListBytes();
}

class FontMeasureFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    const char* old = std::getenv("XDG_CACHE_HOME");
    hadCache_ = old != nullptr;
    if (old) oldCache_ = old;
  }
  void TearDown() override {
    // The list the next test finds is measured, not made from a file these
    // tests spoiled: the cache directory is under a plain file, so unusable.
    const std::string blocker = dir_ + "/blocker";
    WriteFile(blocker, "x");
    setenv("XDG_CACHE_HOME", (blocker + "/cache").c_str(), 1);
    FontListAt(1);
    if (hadCache_)
      setenv("XDG_CACHE_HOME", oldCache_.c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string dir_;
  std::string oldCache_;
  bool hadCache_ = false;
};

// Measured with no usable cache, then measured and written, then read from
// the file: the same bytes at every scale. An edited record shows in the
// fonts (so the file is what was read), and a damaged file is measured over
// and replaced by a good one.
TEST_F(FontMeasureFile, FontsFromTheFileAreTheFontsMeasured) {
  const std::string blocker = dir_ + "/not-a-directory";
  WriteFile(blocker, "x");
  const std::string cache = dir_ + "/cache";
  const std::string file = cache + "/vellix/font-measures";
  for (double scale : {1.0, 1.5, 2.0}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    setenv("XDG_CACHE_HOME", (blocker + "/cache").c_str(), 1);
    const std::string measured = FontListAt(scale);
    ASSERT_FALSE(measured.empty());
    unlink(file.c_str());
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_EQ(FontListAt(scale), measured);
    ASSERT_EQ(access(file.c_str(), F_OK), 0);
    EXPECT_EQ(FontListAt(scale), measured);

    for (const char* bad : {"", "vellix font measures 1\tanother freetype\n", "garbage\n"}) {
      std::string damaged = ReadFile(file);
      damaged = *bad ? bad + damaged.substr(damaged.find('\n') + 1) : damaged.substr(0, damaged.size() / 2);
      WriteFile(file, damaged);
      EXPECT_EQ(FontListAt(scale), measured) << "from a file starting \"" << bad << "\"";
      EXPECT_EQ(ReadFile(file).rfind("vellix font measures 1\tfreetype ", 0), 0u);
    }
  }
  struct stat info;
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((cache + "/vellix").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // The first font's record alone, its ascent (the seventh number) one row
  // more: that font has it, the others are as measured.
  const std::string measured = FontListAt(1);
  const FontFace* first = FontAt(0);
  const int ascent = first->ascent;
  const std::string start = "0 " + std::to_string(first->em) + " " + (first->fixed ? "1" : "0") + " ";
  std::istringstream lines(ReadFile(file));
  std::string header, line, record;
  std::getline(lines, header);
  while (std::getline(lines, line))
    if (line.rfind(start, 0) == 0) record = line;
  ASSERT_FALSE(record.empty());
  std::istringstream fields(record);
  std::vector<std::string> numbers(13);
  for (std::string& number : numbers) fields >> number;
  numbers[6] = std::to_string(std::stoi(numbers[6]) + 1);
  std::string edited;
  for (const std::string& number : numbers) edited += number + " ";
  edited += record.substr(record.find(" /") + 1);
  WriteFile(file, header + "\n" + edited + "\n");
  FontListAt(1);
  EXPECT_EQ(FontAt(0)->ascent, ascent + 1);
  EXPECT_EQ(FontAt(0)->metrics.lMaxAscender, ascent + 1);
  EXPECT_EQ(FontListBytes().substr(FontListBytes().size() / FontCount()),
            measured.substr(measured.size() / FontCount()));
}

// Records of one font file at one size: found again from the file while
// the font file is as it was; not once it changed, nor from a file that is
// a link, not the user's, or made under another version.
TEST_F(FontMeasureFile, ARecordHoldsForTheFontFileAsItWas) {
  const std::string font = dir_ + "/face.ttf";
  WriteFile(font, "a font");
  struct stat made;
  ASSERT_EQ(stat(font.c_str(), &made), 0);
  const FontMeasureKey key{font, 0, 13, true};
  const FontMeasures put{11, 3, 7, 7, 6, 9, 2};
  {
    FontMeasureCache cache;
    cache.Open("v1", dir_ + "/store");
    FontMeasures found;
    EXPECT_FALSE(cache.Find(key, &found));
    cache.Put(key, put);
    cache.Put(FontMeasureKey{font, 0, 14, true}, FontMeasures{12, 3, 8, 8, 7, 10, 3});
    cache.Save();
  }
  const std::string file = dir_ + "/store/font-measures";
  const std::string good = ReadFile(file);
  auto found = [&](const std::string& version, FontMeasures* out = nullptr) {
    FontMeasureCache cache;
    cache.Open(version, dir_ + "/store");
    FontMeasures measures;
    const bool hit = cache.Find(key, &measures);
    if (out) *out = measures;
    return hit;
  };
  FontMeasures again;
  ASSERT_TRUE(found("v1", &again));
  EXPECT_EQ(std::memcmp(&again, &put, sizeof put), 0);
  EXPECT_FALSE(found("v2"));

  struct Case {
    const char* what;
    void (*spoil)(const std::string& file, const std::string& font);
  } cases[] = {
      {"a link to a good file",
       [](const std::string& file, const std::string&) {
         rename(file.c_str(), (file + ".real").c_str());
         symlink((file + ".real").c_str(), file.c_str());
       }},
      {"another user's file",
       [](const std::string& file, const std::string&) { ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0); }},
      {"a font file changed since",
       [](const std::string&, const std::string& font) {
         struct timeval times[2] = {{1000, 0}, {1000, 0}};
         utimes(font.c_str(), times);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::strcmp(c.what, "another user's file") == 0 && geteuid() != 0) continue;  // chown needs root
    const struct timespec times[2] = {made.st_mtim, made.st_mtim};
    utimensat(AT_FDCWD, font.c_str(), times, 0);
    unlink(file.c_str());
    unlink((file + ".real").c_str());
    WriteFile(file, good);
    chmod(file.c_str(), 0600);
    ASSERT_TRUE(found("v1"));
    c.spoil(file, font);
    EXPECT_FALSE(found("v1"));
  }
}

}  // namespace
