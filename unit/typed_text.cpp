#include "unit/typed_text.h"

#include <arpa/inet.h>

#include <cstring>

Ipv4Net DottedAddressValue(const std::string& text) {
    // The field read's limit keeps every text within 255 characters; the copy is bounded all the same.
    char buffer[kFieldTextLimit] = {};
    std::strncpy(buffer, text.c_str(), sizeof buffer - 1);
    return ::inet_addr(buffer);
}
