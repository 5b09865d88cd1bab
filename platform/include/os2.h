// The one header the program includes: our OS/2 interfaces on Linux.
#pragma once

#include "os2def.h"
#include "os2dos.h"
#include "os2win.h"
#include "os2gpi.h"
#include "os2ctls.h"
#include "crt.h"
