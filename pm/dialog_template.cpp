// The dialog template builder: a DLGTEMPLATE header, one DLGTITEM per control
// row and, once finished, the strings area (texts, class names, control data)
// joined behind the items.
//
// While a template is being built its items' offsets count from the start of
// the strings area, which lives in a block of its own; finishing moves them to
// count from the start of the template. Every step that runs out of memory
// releases the template and the strings area and gives none.
#include "pm/dialog_template.h"

#include <cstring>

#include "console/memory.h"
#include "pm/lines_dialog.h"

namespace {

constexpr size_t ITEM_SIZE = sizeof(DLGTITEM);
constexpr size_t TEMPLATE_LIMIT = 0xFFFF;  // cbTemplate and every offset are 16 bits

// One build at a time: the strings area and its length. Control data may be
// the first bytes of the strings area; its item then carries offset 0, which
// finishing must still move, so that item is remembered (-1: none).
struct TemplateBuilderState {
  char* strings;
  size_t stringsLength;
  long dataAtStartItem;
};
TemplateBuilderState Builder = {nullptr, 0, -1};

void ResetStrings() {
  ConsoleFree(Builder.strings);
  Builder.strings = nullptr;
  Builder.stringsLength = 0;
  Builder.dataAtStartItem = -1;
}

// Gives up the whole build: the template and the strings area, once each.
PDLGTEMPLATE AbandonBuild(PDLGTEMPLATE templ) {
  ReleaseTemplate(templ);
  ResetStrings();
  return nullptr;
}

size_t TextSize(const char* text) { return text && *text ? std::strlen(text) + 1 : 0; }

size_t ItemCount(const DLGTEMPLATE* templ) { return (templ->cbTemplate - templ->offadlgti) / ITEM_SIZE; }

DLGTITEM* ItemAt(PDLGTEMPLATE templ, size_t index) {
  return (DLGTITEM*)((char*)templ + templ->offadlgti + index * ITEM_SIZE);
}

}  // namespace

void ReleaseTemplate(PDLGTEMPLATE templ) { ConsoleFree(templ); }

PDLGTEMPLATE BeginTemplate(USHORT type, USHORT codepage, USHORT focusItem) {
  ResetStrings();
  // Room for the header and one item: the block always keeps one item spare.
  auto* templ = (PDLGTEMPLATE)ConsoleTryResize(nullptr, DLGTEMPLATE_HEADER_SIZE + ITEM_SIZE);
  if (!templ) return nullptr;
  templ->cbTemplate = DLGTEMPLATE_HEADER_SIZE;
  templ->type = type;
  templ->codepage = codepage;
  templ->offadlgti = DLGTEMPLATE_HEADER_SIZE;
  templ->fsTemplateStatus = 1;
  templ->iItemFocus = focusItem;
  templ->coffPresParams = 0;
  return templ;
}

PDLGTEMPLATE AddTemplateItem(PDLGTEMPLATE templ, const ControlRow* row) {
  if (!templ || !row) return AbandonBuild(templ);

  const size_t textSize = TextSize(row->text);
  const size_t classSize = TextSize(row->className);
  size_t dataSize = row->controlDataLength;
  if (!row->controlData) dataSize = row->controlDataLength ? sizeof row->controlDataLength : 0;
  const size_t stringsGrowth = textSize + classSize + dataSize;

  // The finished template must still be addressable with 16-bit offsets.
  const size_t used = templ->cbTemplate;
  if (used + ITEM_SIZE + Builder.stringsLength + stringsGrowth > TEMPLATE_LIMIT) return AbandonBuild(templ);

  auto* grown = (PDLGTEMPLATE)ConsoleTryResize(templ, used + 2 * ITEM_SIZE);
  if (!grown) return AbandonBuild(templ);
  templ = grown;
  if (stringsGrowth) {
    char* strings = (char*)ConsoleTryResize(Builder.strings, Builder.stringsLength + stringsGrowth);
    if (!strings) return AbandonBuild(templ);
    Builder.strings = strings;
  }

  const size_t textAt = Builder.stringsLength;
  const size_t classAt = textAt + textSize;
  const size_t dataAt = classAt + classSize;

  DLGTITEM item = {};
  item.fsItemStatus = 0;
  item.cChildren = row->children;
  item.cchClassName = (USHORT)classSize;
  item.offClassName = classSize ? (USHORT)classAt : LOUSHORT(row->windowClass);
  item.cchText = (USHORT)textSize;
  item.offText = textSize ? (USHORT)textAt : 0;
  item.flStyle = row->style | WS_VISIBLE;
  item.x = (SHORT)row->x;
  item.y = (SHORT)row->y;
  item.cx = (SHORT)row->cx;
  item.cy = (SHORT)row->cy;
  item.id = row->id;
  item.offPresParams = 0xFFFF;
  item.offCtlData = dataSize ? (USHORT)dataAt : 0;
  if (dataSize && dataAt == 0) Builder.dataAtStartItem = (long)ItemCount(templ);
  std::memcpy((char*)templ + used, &item, ITEM_SIZE);
  templ->cbTemplate = (USHORT)(used + ITEM_SIZE);

  if (textSize) std::memcpy(Builder.strings + textAt, row->text, textSize);
  if (classSize) std::memcpy(Builder.strings + classAt, row->className, classSize);
  if (dataSize) {
    const void* data = row->controlData ? row->controlData : &row->controlDataLength;
    std::memcpy(Builder.strings + dataAt, data, dataSize);
  }
  Builder.stringsLength += stringsGrowth;
  return templ;
}

PDLGTEMPLATE FinishTemplate(PDLGTEMPLATE templ) {
  if (!templ || !Builder.strings) return AbandonBuild(templ);

  const size_t base = templ->cbTemplate;
  const size_t items = ItemCount(templ);
  for (size_t i = 0; i < items; ++i) {
    DLGTITEM* item = ItemAt(templ, i);
    if (item->cchText) item->offText = (USHORT)(item->offText + base);
    if (item->offCtlData || (long)i == Builder.dataAtStartItem) item->offCtlData = (USHORT)(item->offCtlData + base);
    if (item->cchClassName) item->offClassName = (USHORT)(item->offClassName + base);
  }

  auto* joined = (PDLGTEMPLATE)ConsoleTryResize(templ, base + Builder.stringsLength);
  if (!joined) return AbandonBuild(templ);
  std::memcpy((char*)joined + base, Builder.strings, Builder.stringsLength);
  joined->cbTemplate = (USHORT)(base + Builder.stringsLength);
  ResetStrings();
  return joined;
}
