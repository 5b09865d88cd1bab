// Build-time generator of the case folding table: reads CaseFolding.txt of
// the Unicode Character Database as Debian's unicode-data package installs
// it and writes a header of Unicode simple case folding (the C and S
// entries) as runs {first, last, step, delta}: every code point from first
// to last in steps of step folds to itself plus delta.
//
//   gen_case_fold CASE_FOLDING.txt OUTPUT.h
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Run {
  uint32_t first, last, step;
  int64_t delta;
};

std::string Field(std::istringstream& in) {
  std::string field;
  std::getline(in, field, ';');
  const size_t b = field.find_first_not_of(" \t"), e = field.find_last_not_of(" \t");
  return b == std::string::npos ? std::string() : field.substr(b, e - b + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_case_fold CASE_FOLDING.txt OUTPUT.h\n");
    return 2;
  }
  std::ifstream source(argv[1]);
  if (!source) {
    std::fprintf(stderr, "gen_case_fold: cannot read %s\n", argv[1]);
    return 1;
  }
  std::map<uint32_t, uint32_t> folds;
  std::string line, version = "CaseFolding.txt";
  while (std::getline(source, line)) {
    if (line.rfind("# CaseFolding-", 0) == 0) version = line.substr(2);
    line = line.substr(0, line.find('#'));
    if (line.find(';') == std::string::npos) continue;
    std::istringstream fields(line);
    const std::string code = Field(fields), status = Field(fields), mapping = Field(fields);
    if (status == "C" || status == "S")
      folds[static_cast<uint32_t>(std::stoul(code, nullptr, 16))] =
          static_cast<uint32_t>(std::stoul(mapping, nullptr, 16));
  }
  if (folds.empty()) {
    std::fprintf(stderr, "gen_case_fold: no foldings in %s\n", argv[1]);
    return 1;
  }
  // Consecutive code points (step 1), or every other one (the alternating
  // capital and small letters of many blocks), that fold by the same delta.
  std::vector<Run> runs;
  for (const auto& [cp, folded] : folds) {
    const int64_t delta = int64_t(folded) - int64_t(cp);
    if (!runs.empty()) {
      Run& r = runs.back();
      const bool single = r.first == r.last;
      if (r.delta == delta && ((single && (cp == r.last + 1 || cp == r.last + 2)) || cp == r.last + r.step)) {
        if (single) r.step = cp - r.last;
        r.last = cp;
        continue;
      }
    }
    runs.push_back({cp, cp, 1, delta});
  }
  std::ofstream out(argv[2]);
  out << "// Generated at build time by gen_case_fold from " << version << ".\n"
      << "#pragma once\n\n#include <cstdint>\n\n"
      << "struct CaseFoldRun {\n  uint32_t first, last;\n  uint8_t step;\n  int32_t delta;\n};\n\n"
      << "constexpr CaseFoldRun CASE_FOLD_RUNS[] = {\n";
  char entry[80];
  for (const Run& r : runs) {
    std::snprintf(entry, sizeof entry, "    {0x%04X, 0x%04X, %u, %lld},\n", r.first, r.last, r.step,
                  static_cast<long long>(r.delta));
    out << entry;
  }
  out << "};\n";
  return out ? 0 : 1;
}
