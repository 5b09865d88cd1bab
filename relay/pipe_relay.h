// The pipe relay: the program's main function.
#pragma once

int PipeRelay(int argc, char** argv);
