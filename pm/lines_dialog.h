// The lines-between-clears dialog, built as an in-memory dialog template.
#pragma once

#include "console/console_record.h"

struct ControlSpec {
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
extern const ControlSpec LinesDialogControls[LINES_DIALOG_CONTROL_COUNT];

PDLGTEMPLATE BeginTemplate(USHORT type, USHORT codepage, USHORT focusItem);
PDLGTEMPLATE AddTemplateItem(PDLGTEMPLATE templ, const ControlSpec* row);
PDLGTEMPLATE FinishTemplate(PDLGTEMPLATE templ);
ULONG RunModalDialog(PFNWP dialogProc, HWND owner, PDLGTEMPLATE templ);
ULONG RunLinesDialog();
MRESULT EXPENTRY LinesDialogProc(HWND dialog, ULONG message, MPARAM mp1, MPARAM mp2);
void SetItemNumber(HWND dialog, ULONG itemId, ULONG value);
bool ReadItemNumber(HWND dialog, ULONG itemId, ULONG* value);
// The entry rules on a text as the dialog reads it (at most 11 characters).
bool ParseLinesEntry(const char* text, ULONG* value);
