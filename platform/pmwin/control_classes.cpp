// Registration of the dialog control classes (see control_classes.h).
#include "pmwin/control_classes.h"

void RegisterDialogControlClasses() {}
