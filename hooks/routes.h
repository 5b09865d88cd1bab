// The run-time's write, open, close and exit routes as the console layer
// answers them, through the hook table's slots.
#pragma once

// Registers the routes with the run-time. While a slot is empty its route
// falls back to the system, so joining them early is harmless.
void JoinConsoleRoutes();

// True for "con" and "\dev\con" in any case, as the whole name.
bool IsConsoleDeviceName(const char* name);
