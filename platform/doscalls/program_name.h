// The process's name, which the Control Program's own messages start with and
// the run-time hands on to the program (CrtProgramName).
#pragma once

namespace doscalls {

// OS2_APPNAME when set, else the name the process was started under, else
// "os2". Worked out once.
const char* ProgramName();

}  // namespace doscalls
