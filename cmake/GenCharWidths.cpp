// Build-time generator of the character width table: reads the Unicode
// Character Database as Debian's unicode-data package installs it and writes
// a header with a two-level table of cells per code point (0, 1 or 2).
//
//   gen_char_widths UCD_DIR OUTPUT.h
//
// The rule, for every code point:
//   0  combining marks (Mn, Me) and format characters (Cf), except the soft
//      hyphen and the prepended concatenation marks, which are shown; the
//      Hangul medial and final jamo (U+1160-11FF, U+D7B0-D7FF), which join
//      the initial consonant before them into one syllable
//   2  East Asian Wide and Fullwidth, with the file's own defaults for
//      unassigned code points (the CJK blocks and planes 2 and 3 are wide)
//   1  everything else, unassigned code points and spacing marks (Mc) too
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCodePoints = 0x110000;
constexpr uint32_t kBlock = 256;  // code points per second-level block

struct Range {
  uint32_t first, last;
  std::string value;
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  size_t e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool ParseRange(const std::string& field, uint32_t* first, uint32_t* last) {
  std::string f = Trim(field);
  size_t dots = f.find("..");
  try {
    *first = static_cast<uint32_t>(std::stoul(f.substr(0, dots), nullptr, 16));
    *last = dots == std::string::npos ? *first : static_cast<uint32_t>(std::stoul(f.substr(dots + 2), nullptr, 16));
  } catch (const std::exception&) {
    return false;
  }
  return *first <= *last && *last < kCodePoints;
}

// The lines "RANGE ; VALUE # comment" of a UCD file, in order; with defaults
// set, also its "# @missing: RANGE; VALUE" lines (which come first and are
// overridden by the explicit lines).
bool ReadRanges(const std::string& path, bool defaults, std::vector<Range>* out) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "gen_char_widths: cannot read %s\n", path.c_str());
    return false;
  }
  std::vector<Range> missing, listed;
  std::string line;
  while (std::getline(in, line)) {
    bool isMissing = line.rfind("# @missing:", 0) == 0;
    if (isMissing) {
      if (!defaults) continue;
      line = line.substr(11);
    } else {
      line = line.substr(0, line.find('#'));
    }
    size_t semi = line.find(';');
    if (semi == std::string::npos) continue;
    Range r;
    if (!ParseRange(line.substr(0, semi), &r.first, &r.last)) {
      std::fprintf(stderr, "gen_char_widths: %s: bad line: %s\n", path.c_str(), line.c_str());
      return false;
    }
    r.value = Trim(line.substr(semi + 1));
    (isMissing ? missing : listed).push_back(r);
  }
  out->insert(out->end(), missing.begin(), missing.end());
  out->insert(out->end(), listed.begin(), listed.end());
  return true;
}

// The values of a property for every code point, the later lines winning.
template <typename Fn>
void Apply(const std::vector<Range>& ranges, Fn&& fn) {
  for (const Range& r : ranges)
    for (uint32_t c = r.first; c <= r.last; ++c) fn(c, r.value);
}

std::string VersionOf(const std::string& path) {
  std::ifstream in(path);
  std::string first;
  std::getline(in, first);  // "# DerivedGeneralCategory-15.0.0.txt"
  size_t dash = first.rfind('-');
  size_t dot = first.rfind(".txt");
  return dash == std::string::npos || dot == std::string::npos ? "?" : first.substr(dash + 1, dot - dash - 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen_char_widths UCD_DIR OUTPUT.h\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<Range> categories, eastAsian, properties;
  if (!ReadRanges(dir + "/extracted/DerivedGeneralCategory.txt", false, &categories) ||
      !ReadRanges(dir + "/extracted/DerivedEastAsianWidth.txt", true, &eastAsian) ||
      !ReadRanges(dir + "/PropList.txt", false, &properties))
    return 1;

  std::vector<uint8_t> cells(kCodePoints, 1);
  // Long names in the @missing lines ("Wide"), short ones elsewhere ("W").
  Apply(eastAsian, [&](uint32_t c, const std::string& v) {
    cells[c] = (v == "W" || v == "F" || v == "Wide" || v == "Fullwidth") ? 2 : 1;
  });
  Apply(categories, [&](uint32_t c, const std::string& v) {
    if (v == "Mn" || v == "Me" || v == "Cf") cells[c] = 0;
  });
  Apply(properties, [&](uint32_t c, const std::string& v) {
    if (v == "Prepended_Concatenation_Mark") cells[c] = 1;
  });
  cells[0x00AD] = 1;  // the soft hyphen is shown where the line is cut
  for (uint32_t c = 0x1160; c <= 0x11FF; ++c) cells[c] = 0;
  for (uint32_t c = 0xD7B0; c <= 0xD7FF; ++c) cells[c] = 0;

  // Second level: blocks of 256 widths at two bits each, shared where equal.
  std::map<std::vector<uint8_t>, size_t> blockIndex;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<size_t> first;
  for (uint32_t base = 0; base < kCodePoints; base += kBlock) {
    std::vector<uint8_t> packed(kBlock / 4, 0);
    for (uint32_t i = 0; i < kBlock; ++i)
      packed[i / 4] = static_cast<uint8_t>(packed[i / 4] | (cells[base + i] << (2 * (i % 4))));
    auto [it, added] = blockIndex.emplace(packed, blocks.size());
    if (added) blocks.push_back(packed);
    first.push_back(it->second);
  }

  std::ostringstream h;
  h << "// Generated at build time by cmake/GenCharWidths.cpp from the Unicode "
    << VersionOf(dir + "/extracted/DerivedGeneralCategory.txt") << " data in " << dir << "; do not edit.\n"
    << "// Cells of code point c: (kCellBlocks[kCellBlockOf[c >> 8]][(c & 255) >> 2] >> 2 * (c & 3)) & 3.\n"
    << "#pragma once\n\n#include <cstdint>\n\n"
    << "constexpr uint16_t kCellBlockOf[" << first.size() << "] = {";
  for (size_t i = 0; i < first.size(); ++i) h << (i % 24 ? " " : "\n    ") << first[i] << ",";
  h << "\n};\n\nconstexpr uint8_t kCellBlocks[" << blocks.size() << "][" << kBlock / 4 << "] = {\n";
  for (const auto& block : blocks) {
    h << "    {";
    for (size_t i = 0; i < block.size(); ++i) h << (i ? "," : "") << unsigned(block[i]);
    h << "},\n";
  }
  h << "};\n";

  std::ofstream out(argv[2], std::ios::trunc);
  out << h.str();
  return out.good() ? 0 : 1;
}
