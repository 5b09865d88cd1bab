// Registration of the dialog control classes: static text, push buttons,
// entry fields and list boxes, each in its own file.
#include "pmwin/controls/control_classes.h"

#include "pmwin/controls/controls_internal.h"
#include "pmwin/core/pmwin_internal.h"

void RegisterDialogControlClasses() {
  PmRegisterBuiltinClass(3, ButtonWindowProc, CS_SIZEREDRAW, 0);       // WC_BUTTON
  PmRegisterBuiltinClass(5, StaticTextWindowProc, CS_SIZEREDRAW, 0);   // WC_STATIC
  PmRegisterBuiltinClass(6, EntryFieldWindowProc, CS_SIZEREDRAW, 0);   // WC_ENTRYFIELD
  PmRegisterBuiltinClass(7, ListBoxWindowProc, CS_SIZEREDRAW, 0);      // WC_LISTBOX
}
