#include "net/system_error_text.h"

std::string SystemErrorText(int) { return {}; }
