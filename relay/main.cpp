// The process entry: the run-time's start-up, with the relay as main function.
#include "os2.h"
#include "relay/pipe_relay.h"

int main(int argc, char** argv) { CrtStart(argc, argv, PipeRelay); }
