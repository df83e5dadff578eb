// What the Windows socket layer asks of the adapters beyond their names.
#pragma once

#include <string_view>

// Whether two adapter names (UTF-8) are one name as Windows compares them: without regard to case,
// character by character of UTF-16 ("Conexión" and "CONEXIÓN" are).
bool SameAdapterName(std::string_view a, std::string_view b);
