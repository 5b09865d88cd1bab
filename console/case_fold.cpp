// Simple case folding from the table of runs generated at build time.
#include "console/case_fold.h"

#include <algorithm>
#include <iterator>

#include "case_fold_table.h"  // generated from CaseFolding.txt

uint32_t FoldCase(uint32_t codepoint) {
  if (codepoint < 0x80) return codepoint >= 'A' && codepoint <= 'Z' ? codepoint + 32 : codepoint;
  // The last run that starts at or before the character.
  const CaseFoldRun* end = std::end(CASE_FOLD_RUNS);
  const CaseFoldRun* run = std::upper_bound(std::begin(CASE_FOLD_RUNS), end, codepoint,
                                            [](uint32_t c, const CaseFoldRun& r) { return c < r.first; });
  if (run == std::begin(CASE_FOLD_RUNS)) return codepoint;
  --run;
  if (codepoint > run->last || (codepoint - run->first) % run->step != 0) return codepoint;
  return static_cast<uint32_t>(static_cast<int64_t>(codepoint) + run->delta);
}
