// wrenset-commission's command line: a units file to open and how to serve it, so that a
// shortcut opens a list and starts serving in one step.
#pragma once

#include <string>
#include <vector>

#include "commission_ui/serve_choice.h"

extern const char kCommissionHelp[];

struct CommissionOptions {
    std::string unitsPath;  // empty: none
    ServeChoice serve;
    bool serveAtOnce = false;
    bool help = false;
};

// The arguments after the program's name into `options`: empty, or the usage fault.
std::string ReadCommandLine(const std::vector<std::string>& arguments, CommissionOptions& options);
