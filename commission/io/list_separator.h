// The user's list separator, for a units file the window makes anew: a spreadsheet in a locale
// whose decimal point is ',' splits a CSV at ';', and would read a ',' file as one column.
#pragma once

// ';' or ',' (or a tab, where Windows' settings say so).
char LocaleListSeparator();
