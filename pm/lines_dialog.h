// The lines-between-clears dialog, built as an in-memory dialog template.
#pragma once

#include "console/console_record.h"

struct ControlRow {
  USHORT x, y, cx, cy;
  USHORT id;
  USHORT children;
  ULONG style;
  ULONG windowClass;  // WC_* class; the low 16 bits are the class index
  const char* className;
  const char* text;
  const char* presParams;  // ignored by the builder
  const void* controlData;
  ULONG controlDataLength;
};

enum : int { LINES_DIALOG_CONTROL_COUNT = 7 };
extern const ControlRow LinesDialogControls[LINES_DIALOG_CONTROL_COUNT];

PDLGTEMPLATE BeginTemplate(USHORT type, USHORT codepage, USHORT focusItem);
PDLGTEMPLATE AddTemplateItem(PDLGTEMPLATE templ, const ControlRow* row);
PDLGTEMPLATE FinishTemplate(PDLGTEMPLATE templ);
ULONG RunModalDialog(PFNWP dialogProc, HWND owner, PDLGTEMPLATE templ);
ULONG RunLinesDialog();
MRESULT EXPENTRY LinesDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
void SetItemNumber(HWND dialog, ULONG itemId, ULONG value);
// What the entry rules make of an entry: blanks around one unsigned number
// from 1 to 4294967295 (an optional plus sign before it) is accepted; the
// value is set only then.
enum LinesEntryVerdict : int {
  LINES_ENTRY_ACCEPTED,
  LINES_ENTRY_NOT_ABOVE_ZERO,  // empty, blanks only, zero, or a minus sign
  LINES_ENTRY_TOO_LARGE,       // a number beyond 4294967295
  LINES_ENTRY_NOT_A_NUMBER,    // anything else
};
LinesEntryVerdict ReadItemNumber(HWND dialog, ULONG itemId, ULONG* value);
// The entry rules on the whole text of the entry.
LinesEntryVerdict ParseLinesEntry(const char* text, ULONG* value);
// The notice text for a refused entry.
const char* LinesEntryNotice(LinesEntryVerdict verdict);
