// WinMessageBox. Without a display the caption and text go to standard error
// and the box counts as answered with OK, so a program without a screen still
// tells its user what happened and carries on.
#include <unistd.h>

#include <string>

#include "display_state.h"
#include "message_box_internal.h"
#include "os2win.h"

void MessageBoxToStandardError(PCSZ pszText, PCSZ pszCaption) {
  std::string line;
  if (pszCaption && *pszCaption) line += std::string(pszCaption) + ": ";
  if (pszText) line += pszText;
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle) {
  (void)hwndParent;
  (void)hwndOwner;
  (void)idWindow;
  (void)flStyle;
  if (!PmDisplayAvailable()) {
    MessageBoxToStandardError(pszText, pszCaption);
    return MBID_OK;
  }
  // The windowed box is not built yet: until it is, the text still reaches
  // the user through standard error.
  MessageBoxToStandardError(pszText, pszCaption);
  return MBID_OK;
}
