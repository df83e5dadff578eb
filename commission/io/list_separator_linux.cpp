#include "commission/io/list_separator.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

char LocaleListSeparator() {
    // The environment's locale, read without setting the program's own: the window's toolkit
    // owns that.
    const locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) {
        return ',';
    }
    const bool decimalComma = std::strcmp(nl_langinfo_l(RADIXCHAR, locale), ",") == 0;
    freelocale(locale);
    return decimalComma ? ';' : ',';
}
