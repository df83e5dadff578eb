// Hardware addresses as unit labels and switch tables print them. The command-line front (--hw,
// the units file) turns them into the one form the dialog's Go accepts; the desktop program's
// field keeps that one form.
#pragma once

#include <string>

// The colon form of a hardware address written as 12-34-56-78-9A-BC, 123456789ABC or
// 1234.5678.9abc (either case); any other text, the colon form included, unchanged, so that the
// same checks as the dialog's Go accept or reject it.
std::string ColonHardwareAddress(const std::string& text);
