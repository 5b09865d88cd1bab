// The dialog control classes (static text, push buttons, entry fields, list
// boxes, each in its own file) entered into the core's table of predefined
// classes, which WinInitialize registers. The core does not know the controls:
// this file, linked whole into every program of the platform, tells it.
#include <iterator>

#include "pmwin/controls/controls_internal.h"
#include "pmwin/core/pmwin_internal.h"

namespace {

const PmBuiltinClass kControlClasses[] = {
    {PM_CLASS_BUTTON, ButtonWindowProc, CS_SIZEREDRAW, 0},
    {PM_CLASS_STATIC, StaticTextWindowProc, CS_SIZEREDRAW, 0},
    {PM_CLASS_ENTRYFIELD, EntryFieldWindowProc, CS_SIZEREDRAW, 0},
    {PM_CLASS_LISTBOX, ListBoxWindowProc, CS_SIZEREDRAW, 0},
};

[[maybe_unused]] const bool provided = (PmProvideBuiltinClasses(kControlClasses, std::size(kControlClasses)), true);

}  // namespace
