#include "cli/program_start.h"

// Linux passes the bytes that were typed, UTF-8 on any system this program runs on; Ctrl+C and
// SIGTERM keep their default action except where a command's loop takes them.
std::vector<std::string> StartProgram(int argc, char** argv) { return {argv, argv + argc}; }
