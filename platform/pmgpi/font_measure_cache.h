// What sizing a font costs to find out (the ink of its code page 437 glyphs,
// hinted, and a few advances), kept between runs in the user's cache
// directory so that a start does not load every glyph of every size again.
//
// The file is $XDG_CACHE_HOME/vellix/font-measures (else ~/.cache/...), the
// directory 0700 and the file 0600, both the user's own. A record holds for
// one font file as it was (its path, face index, modification time and
// size) at one pixel size; the file as a whole for one FreeType version and
// FREETYPE_PROPERTIES setting. A file that is not the user's, not a regular
// file, or not exactly in the expected form is ignored and, when the next
// save comes, replaced.
#pragma once

#include <string>
#include <vector>

struct FontMeasures {
  int ascent = 0;   // rows above the baseline (the cell's)
  int descent = 0;  // rows below it
  int zeroAdvance = 0;
  int average = 0;  // the average character width
  int xTop = 0;     // rows of 'x' above the baseline
  int dTop = 0;     // of 'd'
  int pBottom = 0;  // rows of 'p' below it
};

struct FontMeasureKey {
  std::string path;
  int index = 0;  // the face in the file
  int em = 0;     // pixels
  bool fixed = false;
};

class FontMeasureCache {
 public:
  // `version` names what the measures depend on besides the font file (the
  // rasteriser's version and settings); a file made under another is not
  // used. An empty `directory` is the user's cache directory.
  void Open(const std::string& version, const std::string& directory = {});
  bool Find(const FontMeasureKey& key, FontMeasures* out) const;
  void Put(const FontMeasureKey& key, const FontMeasures& measures);
  // Writes the records when one was put since the open (a new file put in
  // place of the old, so a reader never sees half of it).
  void Save();
  // The file's path, empty when there is no usable cache directory.
  const std::string& FilePath() const { return file_; }

 private:
  struct Record {
    FontMeasureKey key;
    long long mtimeSeconds = 0, mtimeNanos = 0, size = 0;
    FontMeasures measures;
  };
  bool Read();
  std::string version_;
  std::string directory_;
  std::string file_;
  std::vector<Record> records_;
  bool dirty_ = false;
};
