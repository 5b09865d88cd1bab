// Fuzz target for the dialog template reader: arbitrary bytes, as a block of
// exactly that size, must be read or refused without touching anything past
// the block; what is accepted must be a consistent tree.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pmwin/controls/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap block of exactly `size` bytes, so AddressSanitizer catches any
  // read beyond it.
  std::vector<uint8_t> block(data, data + size);
  block.shrink_to_fit();
  DialogTemplateDesc desc;
  std::string reason;
  if (ParseDialogTemplate(block.data(), block.size(), &desc, &reason)) {
    if (desc.items.empty() || desc.items[0].parent != -1) std::abort();
    for (size_t i = 1; i < desc.items.size(); ++i) {
      int parent = desc.items[i].parent;
      if (parent < 0 || static_cast<size_t>(parent) >= i) std::abort();
      if (desc.items[i].cx < 0 || desc.items[i].cy < 0) std::abort();
    }
    if (desc.focusItem >= static_cast<int>(desc.items.size())) std::abort();
  } else if (reason.empty()) {
    std::abort();
  }
  return 0;
}
