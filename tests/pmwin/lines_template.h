// A dialog template builder for tests: items described row by row, laid out
// as header, DLGTITEM records, then a strings area (texts, class names and
// control data, offsets from the start of the template). LinesTemplate() is
// the seven-row "Set Number Of Lines Between Clears" dialog.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "os2win.h"

// Packs dialog descriptions into one flat byte image. Rows go through BuildTemplate in a single
// pass that fills records and strings side by side; offsets are final at once because the row
// count fixes where the strings begin. LinesRows supplies a ready set of rows, while ItemOffset
// and PutUShort find and overwrite fields in a finished image. Nothing is shared between calls.
struct TemplateRow {
  PSZ cls;  // WC_* constant
  const char* text;
  USHORT id;
  SHORT x, y, cx, cy;
  // Copied unchecked into the record, so it must agree with the rows that follow.
  USHORT children;
  ULONG style;
  std::vector<uint8_t> ctlData;
  const char* className = nullptr;  // a class by name instead of cls
};

inline std::vector<uint8_t> BuildTemplate(const std::vector<TemplateRow>& rows, USHORT focus = 0xFFFF) {
  std::vector<uint8_t> strings;
  std::vector<DLGTITEM> items;
  const size_t itemsEnd = DLGTEMPLATE_HEADER_SIZE + rows.size() * sizeof(DLGTITEM);
  for (const TemplateRow& row : rows) {
    DLGTITEM item{};
    item.cChildren = row.children;
    if (row.text && *row.text) {
      // The count includes the terminating NUL. In LinesRows the first title takes 35 bytes, its
      // control data the next 4, so the second text starts at itemsEnd + 39; no padding is added.
      item.cchText = static_cast<USHORT>(std::strlen(row.text) + 1);
      item.offText = static_cast<USHORT>(itemsEnd + strings.size());
      strings.insert(strings.end(), row.text, row.text + item.cchText);
    }
    if (row.className) {
      item.cchClassName = static_cast<USHORT>(std::strlen(row.className) + 1);
      item.offClassName = static_cast<USHORT>(itemsEnd + strings.size());
      strings.insert(strings.end(), row.className, row.className + item.cchClassName);
    } else {
      // cchClassName stays 0 here, which tells a class constant's low 16 bits from a real string
      // offset.
      item.offClassName = static_cast<USHORT>(reinterpret_cast<uintptr_t>(row.cls) & 0xFFFF);
    }
    if (!row.ctlData.empty()) {
      item.offCtlData = static_cast<USHORT>(itemsEnd + strings.size());
      strings.insert(strings.end(), row.ctlData.begin(), row.ctlData.end());
    }
    item.flStyle = row.style | WS_VISIBLE;
    item.x = row.x;
    item.y = row.y;
    item.cx = row.cx;
    item.cy = row.cy;
    item.id = row.id;
    item.offPresParams = 0xFFFF;
    items.push_back(item);
  }
  std::vector<uint8_t> bytes(itemsEnd + strings.size());
  // Built after the loop because it holds the total size, which must fit in 16 bits like every
  // offset.
  USHORT header[7] = {static_cast<USHORT>(bytes.size()), 0, 437, DLGTEMPLATE_HEADER_SIZE, 1, focus, 0};
  std::memcpy(bytes.data(), header, sizeof header);
  std::memcpy(bytes.data() + DLGTEMPLATE_HEADER_SIZE, items.data(), items.size() * sizeof(DLGTITEM));
  std::memcpy(bytes.data() + itemsEnd, strings.data(), strings.size());
  return bytes;
}

// The frame comes first and its 6 counts the controls after it; adding or removing a control means
// changing that number too.
inline std::vector<TemplateRow> LinesRows() {
  const ULONG button = WS_TABSTOP | BS_AUTOSIZE | BS_PUSHBUTTON;
  return {
      {WC_FRAME,
       "Set Number Of Lines Between Clears",
       100,
       12,
       45,
       215,
       45,
       6,
       WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
       {3, 0, 0, 0}},
      {WC_STATIC, "Number Of Lines Between Clears:", 101, 4, 29, 150, 8, 0, SS_TEXT, {}},
      {WC_ENTRYFIELD, "10000", 102, 157, 29, 47, 8, 0, WS_TABSTOP | ES_MARGIN | ES_RIGHT, {}},
      {WC_BUTTON, "~OK", DID_OK, 4, 4, 40, 14, 0, button, {}},
      {WC_BUTTON, "~Default", 103, 58, 4, 40, 14, 0, button, {}},
      {WC_BUTTON, "Cancel", DID_CANCEL, 112, 4, 40, 14, 0, button, {}},
      {WC_BUTTON, "Help", 104, 166, 4, 40, 14, 0, WS_TABSTOP | BS_NOPOINTERFOCUS | BS_HELP | BS_PUSHBUTTON, {}},
  };
}

inline std::vector<uint8_t> LinesTemplate() { return BuildTemplate(LinesRows()); }

// Stores the low byte first: 0x1234 becomes 0x34, 0x12. Both offset and offset + 1 must lie inside
// bytes.
inline void PutUShort(std::vector<uint8_t>& bytes, size_t offset, USHORT value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Index 0 is the first row's record; an index equal to the row count gives the start of the
// strings.
inline size_t ItemOffset(size_t index) { return DLGTEMPLATE_HEADER_SIZE + index * sizeof(DLGTITEM); }
