#include "commission/io/list_separator.h"

#include <windows.h>

char LocaleListSeparator() {
    wchar_t separator[4] = {};
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SLIST, separator, 4) == 0) {
        return ',';
    }
    // Only the separators the units file reads; another (an Arabic comma) writes ','.
    switch (separator[0]) {
        case L';': return ';';
        case L'\t': return '\t';
        default: return ',';
    }
}
