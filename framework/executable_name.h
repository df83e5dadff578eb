// Where the application's name comes from: the running executable's file, found the way the
// system offers.
#pragma once

#include <string>

// The executable's file name without its folder and extension.
std::string ExecutableBaseName();
