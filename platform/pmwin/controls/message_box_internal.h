// The message box's parts that other files of the layer use.
#pragma once

#include "os2def.h"

// "caption: text" and a line feed on standard error (the caption part left
// out when there is none).
void MessageBoxToStandardError(PCSZ pszText, PCSZ pszCaption);
