// Static controls (WC_STATIC): text with its DT_ alignment (and word
// wrapping with DT_WORDBREAK), group boxes, and system icons (SS_ICON with the
// text "#n", n an SPTR_ number). They never take the focus.
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "codepage437.h"
#include "pmwin/controls/controls_internal.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

std::vector<std::string> LinesOf(const std::string& text, ULONG style, int width) {
  if (style & DT_WORDBREAK) return PmWrapText(text, width, style & DT_MNEMONIC);
  std::string line;
  for (char c : text)
    if (c != '\r' && c != '\n') line += c;
  return {line};
}

void PaintText(const PmCanvas& canvas, const std::string& text, ULONG style, bool enabled) {
  std::vector<std::string> lines = LinesOf(text, style, canvas.width);
  bool mnemonic = style & DT_MNEMONIC;
  int lineHeight = PmTextHeight();
  int total = lineHeight * static_cast<int>(lines.size());
  int top = 0;
  if (style & DT_BOTTOM)
    top = canvas.height - total;
  else if (style & DT_VCENTER)
    top = (canvas.height - total) / 2;
  for (const std::string& line : lines) {
    int w = PmTextWidth(line.c_str(), mnemonic);
    int x = 0;
    if (style & DT_RIGHT)
      x = canvas.width - w;
    else if (style & DT_CENTER)
      x = (canvas.width - w) / 2;
    PmText(canvas, x, top, line.c_str(), enabled ? PM_RGB_TEXT : PM_RGB_DISABLED_TEXT, mnemonic);
    top += lineHeight;
  }
}

void PaintGroupBox(const PmCanvas& canvas, const std::string& text, bool mnemonic) {
  int half = PmTextHeight() / 2;
  SurfaceRect box{0, half, canvas.width, canvas.height - half};
  // An etched line: shadow, then light one pixel inside.
  const int e = DevicePixels(1);
  PmBevel(canvas, box, false, 1);
  PmBevel(canvas, {box.x + e, box.y + e, box.width - 2 * e, box.height - 2 * e}, true, 1);
  if (!text.empty()) {
    int w = PmTextWidth(text.c_str(), mnemonic);
    PmFill(canvas, {6 * e, 0, w + 4 * e, PmTextHeight()}, PM_RGB_FACE);
    PmText(canvas, 8 * e, 0, text.c_str(), PM_RGB_TEXT, mnemonic);
  }
}

void Paint(HWND hwnd) {
  PmCanvas canvas;
  if (!PmBeginPaintCanvas(hwnd, &canvas) || !canvas.surface) return;
  PmFill(canvas, {0, 0, canvas.width, canvas.height}, PM_RGB_FACE);
  // The whole text, however long (a message box's may hold long paths).
  std::string text(static_cast<size_t>(std::max<LONG>(0, WinQueryWindowTextLength(hwnd))) + 1, '\0');
  LONG length = WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data());
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
  switch (style & 0xFF) {
    case SS_GROUPBOX: PaintGroupBox(canvas, text, style & DT_MNEMONIC); break;
    case SS_ICON:
      if (text.size() > 1 && text[0] == '#') {
        LONG sptr = std::atol(text.c_str() + 1);
        int size = std::min(canvas.width, canvas.height);
        PmDrawIcon(canvas, WinQuerySysPointer(HWND_DESKTOP, sptr, FALSE), 0, 0, size);
      }
      break;
    case SS_FGNDRECT: PmFill(canvas, {0, 0, canvas.width, canvas.height}, PM_RGB_TEXT); break;
    default: PaintText(canvas, text, style, WinIsWindowEnabled(hwnd)); break;
  }
}

// The longest start of `piece` that fits, cut between characters (never
// inside a UTF-8 sequence); at least one character, so that wrapping always
// moves on.
size_t FittingStart(const std::string& piece, const std::function<bool(const std::string&)>& fits) {
  size_t cut = 0;
  while (cut < piece.size()) {
    int cells = 0;
    size_t next = cut + static_cast<size_t>(NextCharacter(piece.data() + cut, piece.size() - cut, &cells));
    if (cut > 0 && !fits(piece.substr(0, next))) break;
    cut = next;
  }
  return cut;
}

}  // namespace

std::vector<std::string> PmWrapText(const std::string& text, int width, bool mnemonic) {
  std::vector<std::string> lines;
  std::function<bool(const std::string&)> fits = [&](const std::string& s) {
    return PmTextWidth(s.c_str(), mnemonic) <= width;
  };
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph;
    for (size_t i = start; i < end; ++i)
      if (text[i] != '\r') paragraph += text[i];
    start = end + 1;
    // Blanks are kept as they are, leading ones and runs inside the line
    // included (text laid out with blanks stays laid out); a line breaks
    // only where it would pass the width, at the blanks before the word that
    // does not fit, and those blanks go with the break.
    if (fits(paragraph)) {
      lines.push_back(paragraph);
      continue;
    }
    const size_t linesBefore = lines.size();
    std::string line;
    size_t i = 0;
    while (i < paragraph.size()) {
      size_t wordStart = paragraph.find_first_not_of(' ', i);
      if (wordStart == std::string::npos) break;  // blanks at the end of a broken paragraph
      size_t wordEnd = paragraph.find(' ', wordStart);
      if (wordEnd == std::string::npos) wordEnd = paragraph.size();
      std::string piece = paragraph.substr(i, wordEnd - i);  // the blanks, then the word
      if (fits(line + piece)) {
        line += piece;
        i = wordEnd;
        continue;
      }
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
        i = wordStart;
        continue;
      }
      // Alone on its line and still too wide: cut between characters.
      size_t cut = FittingStart(piece, fits);
      if (cut == piece.size()) {
        line = piece;
        i = wordEnd;
      } else {
        lines.push_back(piece.substr(0, cut));
        i += cut;
      }
    }
    if (!line.empty() || lines.size() == linesBefore) lines.push_back(line);
  }
  return lines;
}

MRESULT EXPENTRY StaticTextWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: return MRFROMLONG(0);
    case WM_PAINT: Paint(hwnd); return MRFROMLONG(0);
    case WM_SETWINDOWPARAMS:
    case WM_ENABLE: WinInvalidateRect(hwnd, nullptr, FALSE); break;
    case WM_HITTEST: break;
    default: break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
