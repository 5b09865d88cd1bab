// The colours and attributes text is drawn in, as SGR sequences (CSI ... m)
// set them: a client's running state, and the state a stored line starts
// in, kept after its text's terminator when it is not the default.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineNode;

// A colour: 0 the default, COLOUR_INDEXED | n one of the 256 indexed colours,
// COLOUR_RGB | 0xRRGGBB a direct one.
constexpr uint32_t COLOUR_DEFAULT = 0;
constexpr uint32_t COLOUR_INDEXED = 0x01000000;
constexpr uint32_t COLOUR_RGB = 0x02000000;
constexpr uint32_t COLOUR_KIND = 0xFF000000;

enum : uint16_t {
  STYLE_BOLD = 0x0001,
  STYLE_FAINT = 0x0002,
  STYLE_ITALIC = 0x0004,
  STYLE_UNDERLINE = 0x0008,
  STYLE_DOUBLE_UNDERLINE = 0x0010,
  STYLE_BLINK = 0x0020,
  STYLE_INVERSE = 0x0040,
  STYLE_CONCEAL = 0x0080,
  STYLE_STRIKE = 0x0100,
};

// All zero is the default state: black on white, no attributes.
struct TextStyle {
  uint32_t foreground;
  uint32_t background;
  uint16_t flags;
  uint16_t spare;
  bool operator==(const TextStyle&) const = default;
  bool IsDefault() const { return foreground == 0 && background == 0 && flags == 0; }
};

constexpr size_t TEXT_STYLE_BYTES = sizeof(TextStyle);

// Applies a complete control sequence to the state when it is an SGR one
// (ESC [ parameters m); any other sequence changes nothing. Unknown
// parameters are skipped, as xterm does.
void ApplySequenceStyle(TextStyle* style, const char* sequence, size_t length);

// Whether a complete sequence is an SGR one, which ApplySequenceStyle reads.
bool IsStyleSequence(const char* sequence, size_t length);

// The longest sequence StyleChange writes.
constexpr size_t STYLE_CHANGE_ROOM = 64;

// Writes to out (room for STYLE_CHANGE_ROOM bytes) an SGR sequence that
// takes text drawn in `from` to `to`, and gives its length: only what
// changes when nothing is to be turned off, else a reset and all of `to`.
// Gives 0 (writes nothing) when the two are the same.
size_t StyleChange(const TextStyle& from, const TextStyle& to, char* out);

// The erase-in-line mode of a complete sequence (ESC [ K: 0 to the end, 1 to
// the start, 2 the whole line), or -1 when it is no erase in line.
int EraseInLineMode(const char* sequence, size_t length);

// The state a stored line starts in (the default unless the node is styled).
TextStyle StoredStartStyle(const LineNode* line);
