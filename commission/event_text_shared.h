// What the three families of commission's text share: the events (event_text.cpp), the progress
// and reload lines (progress_text.cpp) and the summary (summary_text.cpp). Their callers include
// commission/event_text.h; this is for those three files alone.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "commission/commission_event.h"

// A vocabulary as a table: each value (`key`) with its words. The first entry stands for a value
// that the table lacks.
template <typename Entry, std::size_t kCount, typename Key>
const Entry& WordsOf(const Entry (&table)[kCount], Key key) {
    for (const Entry& entry : table) {
        if (entry.key == key) {
            return entry;
        }
    }
    return table[0];
}

// One line of JSON. Names from outside (an interface's, which Linux lets hold any byte) need not
// be UTF-8: bytes that are not become U+FFFD rather than the library's exception, which would end
// the program.
std::string JsonText(const nlohmann::json& object);
// "this host (HW)" for one of this host's own addresses, else the device's hardware address.
std::string HolderText(const AddressHolder& holder);
// A reason's words around its detail: "address in use by " and "02:00:00:00:00:09"; "" for none.
std::string ReasonSentence(ReasonCode code, const std::string& detail);
