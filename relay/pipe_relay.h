// The pipe relay: the program's main function.
#pragma once

// The pipe the relay serves, and the program's version.
inline constexpr char kVellixPipeName[] = "\\PIPE\\VELLIX";
inline constexpr double kVellixVersion = 1.0;

// Titles the application, makes the pipe and prints what its clients write,
// one after another, for the life of the process; -1 (after telling the user)
// when the pipe cannot be made. The arguments are not used.
int PipeRelay(int argc, char** argv);
