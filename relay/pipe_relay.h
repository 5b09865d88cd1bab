// The pipe relay: the program's main function.
#pragma once

// The pipe the relay serves, and the program's version.
inline constexpr char kVellixPipeName[] = "\\PIPE\\VELLIX";
inline constexpr double kVellixVersion = 1.0;

int PipeRelay(int argc, char** argv);
