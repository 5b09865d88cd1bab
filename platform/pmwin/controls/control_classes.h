// The predefined control classes that live outside the window core (static
// text, buttons, entry fields, list boxes and the dialog manager's own).
#pragma once

// Registers them with PmRegisterBuiltinClass; WinInitialize calls it after the
// core's own classes (frame, title bar, menu, scroll bar).
void RegisterDialogControlClasses();
