// How a units file was written, read with it so that what is written for the same user follows it:
// a saved list, and a report that their spreadsheet opens as columns.
#pragma once

enum class TextEncoding { kUtf8, kUtf16Le, kUtf16Be };

struct TextForm {
    char separator = ',';
    TextEncoding encoding = TextEncoding::kUtf8;
    bool byteOrderMark = false;  // UTF-16 always has one
};
