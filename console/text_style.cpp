// Reading SGR sequences into a text style: the reset, the attributes and
// their offs, the 8 + 8 colours, 256 colours and direct colours in both the
// semicolon and the colon form; and the style a stored line starts in.
#include "console/text_style.h"

#include <cstring>

#include "console/console_record.h"

namespace {

// One parameter of an SGR sequence with its colon-separated parts; a part
// left empty is -1.
constexpr int MAX_PARTS = 6;
struct Parameter {
  int parts[MAX_PARTS];
  int count;  // parts seen (1 for a plain number)
};

// The parameters between ESC [ and the final byte, at most `room` of them.
int SplitParameters(const char* p, size_t length, Parameter* out, int room) {
  int n = 0;
  size_t i = 0;
  while (n < room) {
    Parameter& parameter = out[n];
    parameter.count = 0;
    for (;;) {
      int value = -1;
      while (i < length && p[i] >= '0' && p[i] <= '9') {
        value = (value < 0 ? 0 : value) * 10 + (p[i] - '0');
        if (value > 99999) value = 99999;  // absurd numbers stay absurd, not negative
        ++i;
      }
      if (parameter.count < MAX_PARTS) parameter.parts[parameter.count++] = value;
      if (i < length && p[i] == ':') {
        ++i;
        continue;
      }
      break;
    }
    ++n;
    if (i >= length || p[i] != ';') break;
    ++i;
  }
  return n;
}

bool IsByte(int v) { return v >= 0 && v <= 255; }

// 38 and 48: the colour from the parts of a colon form (38:5:n, 38:2::r:g:b,
// 38:2:r:g:b) or from the parameters after it (38;5;n, 38;2;r;g;b). Returns
// the parameters used after the first; the colour is left as it was when
// the form is incomplete or out of range.
int ExtendedColour(const Parameter* list, int at, int n, uint32_t* colour) {
  const Parameter& first = list[at];
  if (first.count > 1) {
    const int* p = first.parts;
    if (p[1] == 5 && first.count >= 3 && IsByte(p[2])) *colour = COLOUR_INDEXED | uint32_t(p[2]);
    if (p[1] == 2 && first.count >= 5) {
      // With a colour space id (38:2:id:r:g:b) the channels start one later.
      const int c = first.count >= 6 ? 3 : 2;
      if (IsByte(p[c]) && IsByte(p[c + 1]) && IsByte(p[c + 2]))
        *colour = COLOUR_RGB | uint32_t(p[c]) << 16 | uint32_t(p[c + 1]) << 8 | uint32_t(p[c + 2]);
    }
    return 0;
  }
  if (at + 1 >= n) return 0;
  const int kind = list[at + 1].parts[0];
  if (kind == 5) {
    if (at + 2 < n && IsByte(list[at + 2].parts[0])) *colour = COLOUR_INDEXED | uint32_t(list[at + 2].parts[0]);
    return at + 2 < n ? 2 : 1;
  }
  if (kind == 2) {
    if (at + 4 < n && IsByte(list[at + 2].parts[0]) && IsByte(list[at + 3].parts[0]) && IsByte(list[at + 4].parts[0]))
      *colour = COLOUR_RGB | uint32_t(list[at + 2].parts[0]) << 16 | uint32_t(list[at + 3].parts[0]) << 8 |
                uint32_t(list[at + 4].parts[0]);
    return at + 4 < n ? 4 : n - at - 1;
  }
  return 1;
}

// The usual SGR: up to 8 plain numbers (no colon forms), each a reset, an
// attribute or a colour of the 8 + 8, or 38/48 with 5;n. Gives false for
// anything else, which the general reading below takes.
bool ApplyPlainSgr(TextStyle* style, const char* p, size_t length) {
  int values[8];
  int n = 0;
  size_t i = 0;
  for (;;) {
    int value = 0;
    while (i < length && p[i] >= '0' && p[i] <= '9' && value < 10000) value = value * 10 + (p[i++] - '0');
    if (n == 8) return false;
    values[n++] = value;
    if (i >= length) break;
    if (p[i] != ';') return false;
    ++i;
  }
  for (int k = 0; k < n; ++k) {
    const int v = values[k];
    if (v == 0) {
      *style = TextStyle{};
    } else if (v >= 30 && v <= 37) {
      style->foreground = COLOUR_INDEXED | uint32_t(v - 30);
    } else if (v >= 40 && v <= 47) {
      style->background = COLOUR_INDEXED | uint32_t(v - 40);
    } else if ((v == 38 || v == 48) && k + 2 < n && values[k + 1] == 5 && IsByte(values[k + 2])) {
      (v == 38 ? style->foreground : style->background) = COLOUR_INDEXED | uint32_t(values[k + 2]);
      k += 2;
    } else if (v == 1) {
      style->flags |= STYLE_BOLD;
    } else if (v == 39) {
      style->foreground = COLOUR_DEFAULT;
    } else if (v == 49) {
      style->background = COLOUR_DEFAULT;
    } else {
      return false;
    }
  }
  return true;
}

void ApplySgr(TextStyle* style, const char* p, size_t length) {
  // The fast reading works on a copy, so that a form it leaves to the
  // general one has changed nothing.
  TextStyle quick = *style;
  if (ApplyPlainSgr(&quick, p, length)) {
    *style = quick;
    return;
  }
  constexpr int MAX_PARAMETERS = 64;
  Parameter list[MAX_PARAMETERS];
  const int n = SplitParameters(p, length, list, MAX_PARAMETERS);
  for (int i = 0; i < n; ++i) {
    const int v = list[i].parts[0] < 0 ? 0 : list[i].parts[0];
    uint16_t& f = style->flags;
    switch (v) {
      case 0: *style = TextStyle{}; break;
      case 1: f |= STYLE_BOLD; break;
      case 2: f |= STYLE_FAINT; break;
      case 3: f |= STYLE_ITALIC; break;
      case 4: {
        const int form = list[i].count > 1 ? list[i].parts[1] : 1;
        f &= uint16_t(~(STYLE_UNDERLINE | STYLE_DOUBLE_UNDERLINE));
        if (form == 2)
          f |= STYLE_UNDERLINE | STYLE_DOUBLE_UNDERLINE;
        else if (form != 0)
          f |= STYLE_UNDERLINE;  // single, curly, dotted, dashed
        break;
      }
      case 5:
      case 6: f |= STYLE_BLINK; break;
      case 7: f |= STYLE_INVERSE; break;
      case 8: f |= STYLE_CONCEAL; break;
      case 9: f |= STYLE_STRIKE; break;
      case 21: f |= STYLE_UNDERLINE | STYLE_DOUBLE_UNDERLINE; break;
      case 22: f &= uint16_t(~(STYLE_BOLD | STYLE_FAINT)); break;
      case 23: f &= uint16_t(~STYLE_ITALIC); break;
      case 24: f &= uint16_t(~(STYLE_UNDERLINE | STYLE_DOUBLE_UNDERLINE)); break;
      case 25: f &= uint16_t(~STYLE_BLINK); break;
      case 27: f &= uint16_t(~STYLE_INVERSE); break;
      case 28: f &= uint16_t(~STYLE_CONCEAL); break;
      case 29: f &= uint16_t(~STYLE_STRIKE); break;
      case 38: i += ExtendedColour(list, i, n, &style->foreground); break;
      case 39: style->foreground = COLOUR_DEFAULT; break;
      case 48: i += ExtendedColour(list, i, n, &style->background); break;
      case 49: style->background = COLOUR_DEFAULT; break;
      default:
        if (v >= 30 && v <= 37)
          style->foreground = COLOUR_INDEXED | uint32_t(v - 30);
        else if (v >= 40 && v <= 47)
          style->background = COLOUR_INDEXED | uint32_t(v - 40);
        else if (v >= 90 && v <= 97)
          style->foreground = COLOUR_INDEXED | uint32_t(v - 90 + 8);
        else if (v >= 100 && v <= 107)
          style->background = COLOUR_INDEXED | uint32_t(v - 100 + 8);
        break;
    }
  }
}

}  // namespace

bool IsStyleSequence(const char* sequence, size_t length) {
  // ESC [ parameters m, with digits, ';' and ':' only: a private marker
  // (ESC [ > 4 m) or an intermediate byte makes it something else.
  if (length < 3 || sequence[1] != '[' || sequence[length - 1] != 'm') return false;
  for (size_t i = 2; i + 1 < length; ++i) {
    const char c = sequence[i];
    if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return false;
  }
  return true;
}

void ApplySequenceStyle(TextStyle* style, const char* sequence, size_t length) {
  if (IsStyleSequence(sequence, length)) ApplySgr(style, sequence + 2, length - 3);
}

namespace {

// Appends ";n" (or "n" at the start of the parameters) to out at *at.
void AddParameter(char* out, size_t* at, bool* first, unsigned n) {
  if (!*first) out[(*at)++] = ';';
  *first = false;
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0) out[(*at)++] = digits[--count];
}

// The parameters that set a colour: 30-37 / 90-97 (or 40-47 / 100-107) for
// the first 16, the 256-colour and direct forms for the rest, 39 / 49 for
// the default.
void AddColour(char* out, size_t* at, bool* first, uint32_t colour, unsigned base) {
  const uint32_t value = colour & ~COLOUR_KIND;
  if ((colour & COLOUR_KIND) == COLOUR_INDEXED) {
    if (value < 8) return AddParameter(out, at, first, base + value);
    if (value < 16) return AddParameter(out, at, first, base + 60 + value - 8);
    AddParameter(out, at, first, base + 8);
    AddParameter(out, at, first, 5);
    return AddParameter(out, at, first, value);
  }
  if ((colour & COLOUR_KIND) == COLOUR_RGB) {
    AddParameter(out, at, first, base + 8);
    AddParameter(out, at, first, 2);
    AddParameter(out, at, first, value >> 16);
    AddParameter(out, at, first, (value >> 8) & 0xFF);
    return AddParameter(out, at, first, value & 0xFF);
  }
  AddParameter(out, at, first, base + 9);
}

}  // namespace

size_t StyleChange(const TextStyle& from, const TextStyle& to, char* out) {
  if (from == to) return 0;
  size_t at = 0;
  bool first = true;
  out[at++] = '\x1b';
  out[at++] = '[';
  // Attributes are only ever turned on here; one to be turned off takes a
  // reset, after which `to` is written from the default.
  const bool reset = (from.flags & ~to.flags) != 0 || to.IsDefault();
  const TextStyle base = reset ? TextStyle{} : from;
  if (reset) AddParameter(out, &at, &first, 0);
  const uint16_t added = static_cast<uint16_t>(to.flags & ~base.flags);
  static constexpr struct {
    uint16_t flag;
    unsigned parameter;
  } ATTRIBUTES[] = {{STYLE_BOLD, 1},  {STYLE_FAINT, 2},   {STYLE_ITALIC, 3},  {STYLE_UNDERLINE, 4},
                    {STYLE_BLINK, 5}, {STYLE_INVERSE, 7}, {STYLE_CONCEAL, 8}, {STYLE_STRIKE, 9}};
  for (const auto& attribute : ATTRIBUTES) {
    if (!(added & attribute.flag)) continue;
    // A double underline is its own parameter (it sets the underline too).
    const bool twice = attribute.flag == STYLE_UNDERLINE && (to.flags & STYLE_DOUBLE_UNDERLINE);
    AddParameter(out, &at, &first, twice ? 21 : attribute.parameter);
  }
  if ((added & STYLE_DOUBLE_UNDERLINE) && !(added & STYLE_UNDERLINE)) AddParameter(out, &at, &first, 21);
  if (to.foreground != base.foreground) AddColour(out, &at, &first, to.foreground, 30);
  if (to.background != base.background) AddColour(out, &at, &first, to.background, 40);
  out[at++] = 'm';
  return at;
}

int EraseInLineMode(const char* sequence, size_t length) {
  if (length < 3 || sequence[1] != '[' || sequence[length - 1] != 'K') return -1;
  if (length == 3) return 0;
  if (length == 4 && sequence[2] >= '0' && sequence[2] <= '2') return sequence[2] - '0';
  return -1;
}

TextStyle StoredStartStyle(const LineNode* line) {
  TextStyle style;
  std::memcpy(&style, line->text + std::strlen(line->text) + 1, sizeof style);
  return style;
}
