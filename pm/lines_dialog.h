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

// The template builder, one template at a time; each step that fails (no
// memory, offsets beyond 16 bits) releases what was built and gives none.
// Starts a template with its header and no items.
PDLGTEMPLATE BeginTemplate(USHORT type, USHORT codepage, USHORT focusItem);
// Adds the row as the next item (texts and control data kept for the strings
// area); the template, perhaps moved.
PDLGTEMPLATE AddTemplateItem(PDLGTEMPLATE templ, const ControlRow* row);
// Joins the strings area behind the items and points the items' offsets into
// it; the finished template (to ReleaseTemplate), none without any strings.
PDLGTEMPLATE FinishTemplate(PDLGTEMPLATE templ);
// Creates the dialog from the template and runs it until dismissed; the
// dismissal result, 0 (after a notice) when the dialog cannot be created.
ULONG RunModalDialog(PFNWP dialogProc, HWND owner, PDLGTEMPLATE templ);
// Builds and runs the lines-between-clears dialog over the main client; 1
// when a new LinesBetweenClears was set, 0 when cancelled or not built.
ULONG RunLinesDialog();
// The dialog's messages: shows the current limit, OK sets an accepted entry
// (a notice for a refused one), Default puts 1000000 in the entry.
MRESULT EXPENTRY LinesDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
// Sets the item's text to the value in decimal.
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
// The entry rules on the item's whole text.
LinesEntryVerdict ReadItemNumber(HWND dialog, ULONG itemId, ULONG* value);
// The entry rules on the whole text of the entry.
LinesEntryVerdict ParseLinesEntry(const char* text, ULONG* value);
// The notice text for a refused entry.
const char* LinesEntryNotice(LinesEntryVerdict verdict);
