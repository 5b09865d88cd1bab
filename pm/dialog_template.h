// The in-memory dialog template builder's own memory: the block a finished
// template lives in is released here (the builder itself is declared in
// pm/lines_dialog.h).
#pragma once

#include "os2.h"

// Releases a template given by the builder (none is allowed).
void ReleaseTemplate(PDLGTEMPLATE templ);
