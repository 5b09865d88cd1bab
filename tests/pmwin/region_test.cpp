// Regions against a naive model: a grid of cells, each in or out. Random
// sequences of add, subtract, intersect, offset and copies must cover
// exactly the model's cells with disjoint, non-empty rectangles, past the
// few rectangles kept inline as well as within them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pmwin/core/region.h"

namespace {

constexpr int kSize = 24;  // the model's grid; rectangles reach a little beyond it

struct Model {
  std::vector<bool> cells = std::vector<bool>(kSize * kSize, false);
  static bool Inside(int x, int y) { return x >= 0 && y >= 0 && x < kSize && y < kSize; }
  void Set(const IRect& r, bool on) {
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x)
        if (Inside(x, y)) cells[y * kSize + x] = on;
  }
  void Keep(const IRect& r) {
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x)
        if (!r.containsPoint(x, y)) cells[y * kSize + x] = false;
  }
};

// Rectangles stay inside the grid so that the model sees all of them.
IRect RandomRect(std::mt19937& rng) {
  std::uniform_int_distribution<int> at(0, kSize - 1);
  int x0 = at(rng), y0 = at(rng), x1 = at(rng), y1 = at(rng);
  if (x1 < x0) std::swap(x0, x1);
  if (y1 < y0) std::swap(y0, y1);
  return {x0, y0, x1 + (rng() % 3 == 0 ? 0 : 1), y1 + 1};  // sometimes empty
}

void ExpectMatches(const Region& region, const Model& model, int step) {
  std::vector<int> hits(kSize * kSize, 0);
  long long area = 0;
  for (const IRect& r : region.rects()) {
    ASSERT_FALSE(r.empty()) << "step " << step;
    ASSERT_TRUE(Model::Inside(r.x0, r.y0) && Model::Inside(r.x1 - 1, r.y1 - 1)) << "step " << step;
    area += r.area();
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) ++hits[y * kSize + x];
  }
  long long cells = 0;
  for (int i = 0; i < kSize * kSize; ++i) {
    ASSERT_LE(hits[i], 1) << "overlapping rectangles at step " << step;
    ASSERT_EQ(hits[i] == 1, model.cells[i]) << "cell " << i % kSize << "," << i / kSize << " at step " << step;
    cells += model.cells[i];
  }
  EXPECT_EQ(region.area(), area);
  EXPECT_EQ(area, cells);
  EXPECT_EQ(region.empty(), cells == 0);
}

TEST(Region, RandomOperationsCoverExactlyWhatANaiveModelCovers) {
  std::mt19937 rng(20261222);
  for (int run = 0; run < 200; ++run) {
    Region region;
    Model model;
    for (int step = 0; step < 60; ++step) {
      const IRect r = RandomRect(rng);
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2:
          region.add(r);
          model.Set(r, true);
          break;
        case 3:
        case 4:
          region.subtract(r);
          model.Set(r, false);
          break;
        case 5:
          region.intersect(r);
          model.Keep(r);
          break;
        case 6: {
          // A copy is independent of its source, and a region added to or
          // taken from another combines like its rectangles one by one.
          Region copy = region;
          Region other(r);
          other.add(RandomRect(rng));
          region = Region();
          region.add(copy);
          Model otherModel;
          for (const IRect& o : other.rects()) otherModel.Set(o, true);
          if (rng() % 2) {
            region.add(other);
            for (int i = 0; i < kSize * kSize; ++i) model.cells[i] = model.cells[i] || otherModel.cells[i];
          } else {
            region.subtract(other);
            for (int i = 0; i < kSize * kSize; ++i) model.cells[i] = model.cells[i] && !otherModel.cells[i];
          }
          copy.clear();
          break;
        }
        default: {
          // Moving away and back leaves the cells as they were.
          int dx = static_cast<int>(rng() % 7) - 3, dy = static_cast<int>(rng() % 7) - 3;
          region.offset(dx, dy);
          region.offset(-dx, -dy);
          break;
        }
      }
      ExpectMatches(region, model, step);
      if (HasFatalFailure()) return;
    }
  }
}

TEST(Region, SimplifyKeepsTheBoundsAndSelfOperationsAreSafe) {
  Region region;
  for (int i = 0; i < 10; ++i) region.add(IRect{i * 3, i, i * 3 + 2, i + 1});
  ASSERT_EQ(region.rects().size(), 10u);
  const IRect bounds = region.bounds();
  EXPECT_EQ(bounds, (IRect{0, 0, 29, 10}));
  region.simplify(10);
  EXPECT_EQ(region.rects().size(), 10u);
  region.simplify(4);
  ASSERT_EQ(region.rects().size(), 1u);
  EXPECT_EQ(region.rects()[0], bounds);

  region.add(region);
  EXPECT_EQ(region.area(), bounds.area());
  region.subtract(region);
  EXPECT_TRUE(region.empty());
}

// A window that scrolls up a band at a time: the invalid band moves with the
// pixels and the band uncovered below joins it, one rectangle however often.
TEST(Region, RectanglesThatContinueEachOtherJoin) {
  Region invalid(IRect{0, 90, 200, 100});
  for (int step = 0; step < 5; ++step) {
    invalid.offset(0, -10);
    invalid.add(IRect{0, 90, 200, 100});
  }
  ASSERT_EQ(invalid.rects().size(), 1u);
  EXPECT_EQ(invalid.rects()[0], (IRect{0, 40, 200, 100}));
  Region row(IRect{0, 0, 10, 5});
  row.add(IRect{10, 0, 30, 5});
  row.add(IRect{30, 1, 40, 5});  // a different span stays apart
  EXPECT_EQ(row.rects().size(), 2u);
  EXPECT_EQ(row.area(), 10 * 5 + 20 * 5 + 10 * 4);
}

}  // namespace
