// Reading an in-memory dialog template (DLGTEMPLATE, DLGTITEM records and the
// strings area behind them) into a list of item descriptions. Every offset and
// length is checked against cbTemplate before it is read, so a malformed
// template is refused as a whole and never read outside its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os2win.h"

struct DialogItemDesc {
  // A predefined class by index (WC_FRAME's 1, WC_BUTTON's 3, ...), or 0 when
  // the item names its class.
  unsigned classIndex = 0;
  std::string className;
  std::string text;
  ULONG style = 0;
  // Position and size in dialog units, relative to the parent item (the
  // screen's lower-left corner for the first item).
  int x = 0, y = 0, cx = 0, cy = 0;
  USHORT id = 0;
  // Index of the parent in the list, -1 for the first item (the dialog).
  int parent = -1;
  // Control data copied out of the template (empty when there is none).
  std::vector<uint8_t> controlData;
};

struct DialogTemplateDesc {
  USHORT codepage = 0;
  // Index of the item to get the focus, or -1 to leave it to the dialog.
  int focusItem = -1;
  // In template order; item 0 is the dialog window itself.
  std::vector<DialogItemDesc> items;
};

// Deepest nesting of items the reader follows (the dialog is level 0).
constexpr int DIALOG_TEMPLATE_MAX_DEPTH = 16;

// Reads the template; false (and the reason) when it is malformed. The bytes
// available are the template's own cbTemplate: the caller vouches that it
// owns that many bytes at `bytes`. `limit` caps what is believed when the
// caller knows the block is smaller (for example a fuzzer's input).
bool ParseDialogTemplate(const void* bytes, size_t limit, DialogTemplateDesc* out, std::string* reason);

// The class index for a class name of the "#n" form, or 0.
unsigned DialogClassIndexFromName(const std::string& name);
