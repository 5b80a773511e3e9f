/*
 * Looks up user texts by number in a map built from the compiled-in list on first use, then fills
 * them in either printf style or by %1 and %2.
 */
#include "base/StringTable.h"

#include <cstdarg>
#include <string>
#include <unordered_map>

#include "base/NumberFormat.h"

namespace {

struct Entry {
    int id;
    const char* text;
};

const Entry kStrings[] = {
#include "strings.inc"
};

const std::unordered_map<int, wxString>& Table() {
    static const std::unordered_map<int, wxString> table = [] {
        std::unordered_map<int, wxString> t;
        // emplace keeps the first text when an id occurs twice.
        for (const Entry& e : kStrings) t.emplace(e.id, wxString::FromUTF8(e.text));
        return t;
    }();
    return table;
}

}  // namespace

wxString LoadStr(int id) {
    const auto& t = Table();
    const auto it = t.find(id);
    return it == t.end() ? wxString() : it->second;
}

bool HasStr(int id) { return Table().count(id) != 0; }

wxString FormatStr(int id, ...) {
    // This local string keeps the bytes behind format.c_str() alive during formatting; an unknown
    // id gives an empty format.
    const std::string format = LoadStr(id).utf8_string();
    va_list args;
    va_start(args, id);
    const std::string text = VFormatCStd(format.c_str(), args);
    va_end(args);
    return wxString::FromUTF8(text.c_str());
}

wxString FormatPercentArgs(const wxString& pattern, const wxString& arg1, const wxString& arg2) {
    wxString out;
    for (size_t i = 0; i < pattern.length(); ++i) {
        // Inserted arguments are not scanned again, so a "%2" inside arg1 stays as text. Only one
        // digit is read: "%10" gives arg1 followed by "0".
        if (pattern[i] == '%' && i + 1 < pattern.length() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? arg1 : arg2;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

wxString FormatMessageStr(int id, const wxString& arg1, const wxString& arg2) {
    return FormatPercentArgs(LoadStr(id), arg1, arg2);
}
