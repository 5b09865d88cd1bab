// Fuzzes the dialog template builder and the window layer's template reader:
// rows made from the input are built into a template, which the reader must
// accept and give back item for item; the raw input is read as a template
// too, which may be refused but must never be read outside its bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pm/dialog_template.h"
#include "pm/lines_dialog.h"
#include "pmwin/controls/dialog_template.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  USHORT Short() { return (USHORT)(Byte() | Byte() << 8); }
  std::string Text(size_t max) {
    size_t length = Byte() % (max + 1);
    std::string s;
    while (s.size() < length && at < size) {
      char c = (char)Byte();
      s.push_back(c ? c : 'z');  // texts are NUL-ended
    }
    return s;
  }
};

struct Row {
  ControlRow control;
  std::string text, className;
  std::vector<uint8_t> data;
  bool hasData;
};

void BuildAndReadBack(Input* in) {
  size_t count = 1 + in->Byte() % 12;
  std::vector<Row> rows(count);
  for (size_t i = 0; i < count; ++i) {
    Row& r = rows[i];
    r.text = in->Text(40);
    const ULONG classIndex = 1 + in->Byte() % 9;
    bool named = in->Byte() & 1;
    if (named) r.className = "#" + std::to_string(classIndex);
    // Control data as the window layer reads it: a frame's is its four bytes
    // of creation flags, any other control's starts with its own size.
    uint8_t dataMode = in->Byte() % 3;  // none, bytes, the length field itself
    if (dataMode == 1 && classIndex == 1) dataMode = 2;
    size_t dataLength = 2 + in->Byte() % 9;
    if (dataMode == 1) {
      r.data = {(uint8_t)dataLength, 0};
      while (r.data.size() < dataLength) r.data.push_back(in->Byte());
    }
    ControlRow& s = r.control;
    s = ControlRow{};
    s.x = in->Short();
    s.y = in->Short();
    s.cx = in->Short() & 0x7FFF;  // sizes are never negative
    s.cy = in->Short() & 0x7FFF;
    s.id = in->Short();
    s.children = i == 0 ? (USHORT)(count - 1) : 0;
    s.style = (ULONG)in->Short() << 16 | in->Short();
    s.windowClass = 0xFFFF0000u | classIndex;
    s.className = named ? r.className.c_str() : nullptr;
    s.text = r.text.c_str();
    s.presParams = "";
    if (dataMode == 1) {
      s.controlData = r.data.data();
      s.controlDataLength = (ULONG)r.data.size();
    } else if (dataMode == 2) {
      s.controlDataLength = 4;  // with no pointer, these four bytes are the data
      r.data = {4, 0, 0, 0};
    }
    r.hasData = !r.data.empty();
  }

  PDLGTEMPLATE templ = BeginTemplate(0, 437, 0xFFFF);
  for (Row& r : rows) {
    if (!templ) std::abort();
    templ = AddTemplateItem(templ, &r.control);
  }
  if (!templ) std::abort();
  templ = FinishTemplate(templ);
  bool anyStrings = false;
  for (const Row& r : rows) anyStrings |= !r.text.empty() || !r.className.empty() || r.hasData;
  if (!templ) {
    if (anyStrings) std::abort();
    return;
  }

  DialogTemplateDesc desc;
  std::string reason;
  if (!ParseDialogTemplate(templ, templ->cbTemplate, &desc, &reason)) {
    std::fprintf(stderr, "built template refused: %s\n", reason.c_str());
    std::abort();
  }
  if (desc.items.size() != count) std::abort();
  for (size_t i = 0; i < count; ++i) {
    const Row& r = rows[i];
    const DialogItemDesc& item = desc.items[i];
    if (item.text != r.text || item.id != r.control.id) std::abort();
    if (item.style != (r.control.style | WS_VISIBLE)) std::abort();
    if (item.classIndex != (r.control.windowClass & 0xFFFF)) std::abort();  // "#n" names too
    if (item.controlData != r.data) std::abort();
  }
  ReleaseTemplate(templ);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  BuildAndReadBack(&in);

  // The raw bytes as a template of their own.
  std::vector<uint8_t> copy(data, data + size);
  DialogTemplateDesc desc;
  std::string reason;
  if (copy.size() >= 2) ParseDialogTemplate(copy.data(), copy.size(), &desc, &reason);
  return 0;
}
