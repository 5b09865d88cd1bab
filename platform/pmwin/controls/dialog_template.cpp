// The dialog template reader: header, the tree of DLGTITEM records (each item
// followed by its children, cChildren of them, each with its own subtree) and
// the texts, class names and control data the items point at.
#include "pmwin/controls/dialog_template.h"

#include <cstring>

namespace {

constexpr unsigned kItemSize = sizeof(DLGTITEM);
constexpr unsigned kHighestClassIndex = 9;  // WC_TITLEBAR

USHORT ReadUShort(const uint8_t* p) { return static_cast<USHORT>(p[0] | (p[1] << 8)); }

struct Reader {
  const uint8_t* bytes;
  size_t size;  // bytes that may be read: min(cbTemplate, limit)
  USHORT offItems;
  std::vector<DialogItemDesc>* items;
  std::string* reason;
  // What the items point at, checked once the items' extent is known.
  std::vector<std::pair<size_t, size_t>> referenced;

  bool Fail(const std::string& why) {
    if (reason) *reason = why;
    return false;
  }

  bool InBounds(size_t offset, size_t length) const { return offset <= size && length <= size - offset; }

  // A string field: cch bytes at off, the text ending at the first NUL or at
  // cch bytes, whichever comes first.
  bool ReadString(USHORT off, USHORT cch, const char* what, std::string* out) {
    if (cch == 0) {
      out->clear();
      return true;
    }
    if (off < DLGTEMPLATE_HEADER_SIZE || !InBounds(off, cch)) return Fail(std::string(what) + " outside the template");
    referenced.emplace_back(off, cch);
    const char* p = reinterpret_cast<const char*>(bytes + off);
    out->assign(p, strnlen(p, cch));
    return true;
  }

  bool ReadControlData(const DLGTITEM& raw, DialogItemDesc* item) {
    if (raw.offCtlData == 0 || raw.offCtlData == 0xFFFF) return true;
    if (raw.offCtlData < DLGTEMPLATE_HEADER_SIZE) return Fail("control data inside the header");
    size_t length;
    if (item->classIndex == 1) {
      // A dialog frame's control data is its 32-bit FCF_ creation flags.
      length = 4;
    } else {
      // Other controls' data start with their own 16-bit size.
      if (!InBounds(raw.offCtlData, 2)) return Fail("control data outside the template");
      length = ReadUShort(bytes + raw.offCtlData);
      if (length < 2) return Fail("control data with a size below 2");
    }
    if (!InBounds(raw.offCtlData, length)) return Fail("control data outside the template");
    referenced.emplace_back(raw.offCtlData, length);
    item->controlData.assign(bytes + raw.offCtlData, bytes + raw.offCtlData + length);
    return true;
  }

  // Reads the item at `index` and its subtree; `next` gets the index after it.
  bool ReadSubtree(size_t index, int parent, int depth, size_t* next) {
    if (depth > DIALOG_TEMPLATE_MAX_DEPTH) return Fail("items nested too deeply");
    size_t offset = offItems + index * kItemSize;
    if (!InBounds(offset, kItemSize)) return Fail("item " + std::to_string(index) + " outside the template");
    DLGTITEM raw;
    std::memcpy(&raw, bytes + offset, kItemSize);

    DialogItemDesc item;
    item.parent = parent;
    item.style = raw.flStyle;
    item.x = raw.x;
    item.y = raw.y;
    item.cx = raw.cx;
    item.cy = raw.cy;
    item.id = raw.id;
    if (raw.cchClassName == 0) {
      item.classIndex = raw.offClassName;
    } else {
      if (!ReadString(raw.offClassName, raw.cchClassName, "class name", &item.className)) return false;
      item.classIndex = DialogClassIndexFromName(item.className);
      if (item.classIndex != 0)
        item.className.clear();
      else if (item.className.empty())
        return Fail("empty class name");
    }
    if (item.className.empty() && (item.classIndex == 0 || item.classIndex > kHighestClassIndex))
      return Fail("unknown class index " + std::to_string(item.classIndex));
    if (item.cx < 0 || item.cy < 0) return Fail("negative item size");
    if (!ReadString(raw.offText, raw.cchText, "text", &item.text)) return false;
    if (!ReadControlData(raw, &item)) return false;

    int self = static_cast<int>(items->size());
    items->push_back(std::move(item));
    size_t at = index + 1;
    for (unsigned child = 0; child < raw.cChildren; ++child) {
      if (!ReadSubtree(at, self, depth + 1, &at)) return false;
    }
    *next = at;
    return true;
  }
};

}  // namespace

unsigned DialogClassIndexFromName(const std::string& name) {
  if (name.size() < 2 || name.size() > 4 || name[0] != '#') return 0;
  unsigned value = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    value = value * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return value >= 1 && value <= kHighestClassIndex ? value : 0;
}

bool ParseDialogTemplate(const void* bytes, size_t limit, DialogTemplateDesc* out, std::string* reason) {
  auto fail = [&](const char* why) {
    if (reason) *reason = why;
    return false;
  };
  if (!bytes || !out) return fail("no template");
  if (limit < DLGTEMPLATE_HEADER_SIZE) return fail("shorter than its header");
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  USHORT cbTemplate = ReadUShort(p);
  if (cbTemplate < DLGTEMPLATE_HEADER_SIZE + kItemSize) return fail("cbTemplate too small for one item");
  if (cbTemplate > limit) return fail("cbTemplate larger than the block");
  USHORT offItems = ReadUShort(p + 6);
  if (offItems < DLGTEMPLATE_HEADER_SIZE) return fail("items overlap the header");

  DialogTemplateDesc desc;
  desc.codepage = ReadUShort(p + 4);
  USHORT focus = ReadUShort(p + 10);

  Reader reader{p, cbTemplate, offItems, &desc.items, reason};
  size_t end = 0;
  if (!reader.ReadSubtree(0, -1, 0, &end)) return false;
  // Texts and control data live outside the item records: data that overlaps
  // them means the item count and the offsets disagree.
  size_t itemsEnd = offItems + end * kItemSize;
  for (auto [offset, length] : reader.referenced)
    if (offset < itemsEnd && offset + length > offItems) return fail("item data overlaps the item records");
  desc.focusItem = focus < desc.items.size() ? focus : -1;
  *out = std::move(desc);
  return true;
}
