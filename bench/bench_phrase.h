// The text the display benchmarks put after each line's number: for "utf8" a
// phrase of multi-byte characters ("Grüße Русский ┌──┐ █ €"), for "ascii" as
// many bytes of ASCII words, for anything else nothing.
#pragma once

#include <string>

inline std::string BenchPhrase(const char* kind) {
  const std::string utf8 =
      " Gr\xC3\xBC\xC3\x9F"
      "e \xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9 "
      "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90 \xE2\x96\x88 \xE2\x82\xAC";
  if (kind && std::string(kind) == "utf8") return utf8;
  if (!kind || std::string(kind) != "ascii") return {};
  std::string ascii = " " + std::string(utf8.size() - 1, 'x');
  for (size_t i = 6; i < ascii.size(); i += 7) ascii[i] = ' ';
  return ascii;
}
