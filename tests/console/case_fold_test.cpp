// Simple case folding, read from the table generated at build time: one
// character to one, the runs of every other code point kept apart from the
// code points between them, and the full-folding-only entries left out.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "console/case_fold.h"

namespace {

TEST(CaseFold, FoldsEachCharacterToOne) {
  const std::vector<std::pair<uint32_t, uint32_t>> folds = {
      {'A', 'a'},           {'z', 'z'},       {'1', '1'}, {0x00C9, 0x00E9},  // É -> é
      {0x00E9, 0x00E9},     {0x03A3, 0x03C3},                                // Σ -> σ
      {0x03C2, 0x03C3},                                                      // final ς -> σ
      {0x212A, 'k'},                                                         // Kelvin sign
      {0x017F, 's'},                                                         // long s
      {0x1E9E, 0x00DF},                                                      // capital sharp s -> ß (simple, not "ss")
      {0x0100, 0x0101},    // Ā -> ā, a run of every other code point
      {0x0101, 0x0101},    // ... whose small letters stay
      {0x0130, 0x0130},    // İ folds only in full (or Turkic) folding
      {0x10400, 0x10428},  // Deseret, beyond the first plane
      {0x10FFFF, 0x10FFFF},
  };
  for (const auto& [from, to] : folds) EXPECT_EQ(FoldCase(from), to) << std::hex << from;
}

}  // namespace
