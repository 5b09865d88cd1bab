// Joins the console layer to the run-time's start-up and shut-down: its
// initialiser and finaliser at priority 32, after the run-time's streams are
// set up and before the main function runs. A static object does it, so the
// executable is built with this file itself, not from an archive.
#include "hooks/console_hooks.h"
#include "pm/main_frame.h"

namespace {

const int consoleLayerRegistered =
    CrtRegisterInitializer(32, StartConsoleLayer) + CrtRegisterFinalizer(32, TermConsoleLayer);

}  // namespace
