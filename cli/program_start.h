// What main does first, per system: the arguments as UTF-8 strings, and on Windows the console's
// stops taken as Linux takes its signals (cli/console_control.h) and handed to the event loops.
#pragma once

#include <string>
#include <vector>

// The program's arguments in UTF-8, the program's name first. On Linux they are argv as given;
// on Windows they are read again from the command line's UTF-16, since argv holds them in the
// ANSI code page, where a name outside it ("Conexión" on a Greek system) cannot be written.
std::vector<std::string> StartProgram(int argc, char** argv);
