// The menu commands that act on a console's text or show information: Save
// As, Copy, Clear and About, and the notice box they report through.
#include "pm/menu_commands.h"

#include <cstdio>
#include <cstring>

#include "console/about.h"
#include "console/control_sequence.h"
#include "console/line_store.h"
#include "console/line_times.h"
#include "pm/console_view.h"
#include "pm/main_frame.h"

namespace {

// The clipboard text before its terminating NUL holds at most this many bytes.
constexpr size_t CLIPBOARD_TEXT_LIMIT = 65534;
constexpr ULONG NOTICE_STYLE = MB_OK | MB_MOVEABLE;
constexpr ULONG ABOUT_STYLE = MB_OK | MB_INFORMATION | MB_MOVEABLE;

// Whether a line ends one the client wrote: the next line is not the rest of
// it, wrapped by the store.
bool EndsWrittenLine(const LineNode* line) { return !line->next || !line->next->continues; }

// What goes before stored line n (`line`) in a file saved with times: the
// time it came and a blank, for a line the client began; else nothing.
size_t TimePrefix(const ConsoleRecord* console, const LineNode* line, ULONG n, char* out) {
  LineClockReading time;
  if (line->continues || !LineArrival(console, n, &time)) return 0;
  const int length = FormatIsoTime(time.wallMs, out);
  out[length] = ' ';
  return static_cast<size_t>(length) + 1;
}

// Writes every stored line as it was received, control sequences included,
// with CR LF after each line the client wrote (a wrapped one comes out
// whole), and with times the time in front of each; false as soon as a
// write fails.
bool WriteLines(const ConsoleRecord* console, CrtStream* file, bool withTimes) {
  char prefix[LINE_TIME_TEXT + 1];
  ULONG n = 1;
  for (const LineNode* line = console->firstLine; line; line = line->next, ++n) {
    const size_t stamp = withTimes ? TimePrefix(console, line, n, prefix) : 0;
    if (stamp && CrtWriteStream(prefix, 1, stamp, file) != stamp) return false;
    size_t length = std::strlen(line->text);
    if (length && CrtWriteStream(line->text, 1, length, file) != length) return false;
    if (EndsWrittenLine(line) && CrtWriteStream("\r\n", 1, 2, file) != 2) return false;
  }
  return true;
}

// The length of the saved file: every line, and CR LF after each line the
// client wrote (and the times in front).
unsigned long long ExportedBytes(const ConsoleRecord* console, bool withTimes) {
  unsigned long long total = 0;
  char prefix[LINE_TIME_TEXT + 1];
  ULONG n = 1;
  for (const LineNode* line = console->firstLine; line; line = line->next, ++n)
    total += std::strlen(line->text) + (EndsWrittenLine(line) ? 2 : 0) +
             (withTimes ? TimePrefix(console, line, n, prefix) : 0);
  return total;
}

// The bytes of the line the client wrote that starts at `line` (it and the
// lines that continue it) as shown, without control sequences, and where
// the next one starts.
size_t ShownLength(const LineNode* line, const LineNode** next) {
  size_t total = 0;
  for (;;) {
    const size_t length = std::strlen(line->text);
    total += length - SequenceBytes(line->text, length);
    if (EndsWrittenLine(line)) break;
    line = line->next;
  }
  *next = line->next;
  return total;
}

}  // namespace

void SaveConsoleAs(ConsoleRecord* console, bool withTimes) {
  if (!console) return;

  FILEDLG dialog;
  std::memset(&dialog, 0, sizeof dialog);
  dialog.cbSize = sizeof dialog;  // the record holds pointers: larger than on OS/2
  dialog.fl = FDS_CENTER | FDS_PRELOAD_VOLINFO | FDS_SAVEAS_DIALOG | FDS_ENABLEFILELB;
  dialog.pszTitle = const_cast<PSZ>("Save File Name Selection");
  dialog.pszOKButton = const_cast<PSZ>("~Save");
  std::strcpy(dialog.szFullFile, "*.*");

  // The menu bar owns the file dialog and every box this command shows.
  HWND owner = WinWindowFromID(hwndMainFrame, FID_MENU);
  if (WinFileDlg(HWND_DESKTOP, owner, &dialog) == NULLHANDLE) {
    ShowNotice(owner, "Error", "Could not create dialog box");
    return;
  }
  if (dialog.lReturn != DID_OK) return;
  dialog.szFullFile[CCHMAXPATH - 1] = '\0';

  // The old file is replaced only once the whole text is safely written, and
  // only a regular file is: a pipe or a device would block or swallow it.
  const char* notAFile = nullptr;
  const char* refused = nullptr;
  CrtStream* file = CrtOpenReplacement(dialog.szFullFile, &notAFile, &refused);
  if (!file) {
    char text[256];
    if (notAFile)
      std::snprintf(text, sizeof text, "Error opening file: it is %s, not a regular file", notAFile);
    else if (refused)
      std::snprintf(text, sizeof text, "Error opening file: it is %s", refused);
    ShowNotice(owner, dialog.szFullFile, notAFile || refused ? text : "Error opening file");
    return;
  }
  // Room for the whole text first: a full disk is found before the old file
  // changes, even where it is written in place.
  if (CrtReserveReplacement(file, ExportedBytes(console, withTimes)) != 0) {
    CrtCloseStream(file);
    ShowNotice(owner, dialog.szFullFile, "Error writing file");
    return;
  }
  bool written = WriteLines(console, file, withTimes);
  if (CrtCloseStream(file) != 0) written = false;
  ShowNotice(owner, dialog.szFullFile, written ? "Data saved to file" : "Error writing file");
}

void CopyConsoleToClipboard(ConsoleRecord* console) {
  if (!console) return;

  size_t total = 0;
  for (const LineNode *line = console->firstLine, *next; line && total <= CLIPBOARD_TEXT_LIMIT; line = next)
    total += ShownLength(line, &next) + 2;
  if (total > CLIPBOARD_TEXT_LIMIT) total = CLIPBOARD_TEXT_LIMIT;

  PVOID block = nullptr;
  if (DosAllocSharedMem(&block, nullptr, (ULONG)(total + 1), PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE)) {
    ShowNotice(NULLHANDLE, "Copy to Clipboard Error", "Out of Memory");
    return;
  }

  // Whole lines only, as the client wrote them and as they are shown: the
  // first line that does not fit ends the text.
  char* text = (char*)block;
  size_t offset = 0;
  for (const LineNode *line = console->firstLine, *next; line; line = next) {
    size_t end = offset + ShownLength(line, &next) + 2;
    if (end > CLIPBOARD_TEXT_LIMIT) break;
    for (const LineNode* piece = line; piece != next; piece = piece->next)
      offset += StripControlSequences(piece->text, std::strlen(piece->text), text + offset);
    text[end - 2] = '\r';
    text[end - 1] = '\n';
    offset = end;
  }
  text[offset] = '\0';

  if (!WinOpenClipbrd(hab)) {
    DosFreeMem(block);  // never handed over: still ours to release
    return;
  }
  WinEmptyClipbrd(hab);
  WinSetClipbrdData(hab, (uintptr_t)block, CF_TEXT, CFI_POINTER);
  WinCloseClipbrd(hab);
}

void ClearConsole(ConsoleRecord* console) {
  if (!console || console->readingInput) return;
  ClearLines(console);
  BlankWindow(console);
}

void ShowAbout(HWND owner) { WinMessageBox(HWND_DESKTOP, owner, AboutText, AboutCaption, 0, ABOUT_STYLE); }

void ShowNotice(HWND owner, const char* caption, const char* text) {
  WinMessageBox(HWND_DESKTOP, owner, text, caption, 0, NOTICE_STYLE);
}
