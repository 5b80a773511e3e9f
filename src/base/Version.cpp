/*
 * Builds the version, build date and revision texts from values fixed at compile time. Both
 * version texts go through one formatter, so the beta and alpha suffixes come out alike.
 */
#include "base/Version.h"

#include <wx/tokenzr.h>

#include "base/NumberFormat.h"

#ifndef TALVERO_REVISION
#define TALVERO_REVISION 0
#endif

namespace {

wxString FormatProgramVersionNumber(int major, int minor, int release, int build) {
    wxString text = FormatC("%d.%d.%d", major, minor, release);
    if (build == 1)
        text += " beta";
    else if (build == 2)
        text += " alpha";
    return text;
}

}  // namespace

wxString FormatProgramVersionText(int major, int minor, int release, int build) {
    return wxString::FromUTF8("Версия: ") + FormatProgramVersionNumber(major, minor, release, build);
}

wxString GetProgramVersionNumber() {
    int parts[4] = {0, 0, 0, 0};
    wxStringTokenizer tokens(TALVERO_VERSION, ".");
    for (int& part : parts) {
        if (!tokens.HasMoreTokens()) break;
        part = static_cast<int>(AtolC(tokens.GetNextToken()));
    }
    return FormatProgramVersionNumber(parts[0], parts[1], parts[2], parts[3]);
}

wxString GetProgramVersionText() { return wxString::FromUTF8("Версия: ") + GetProgramVersionNumber(); }

const char* GetBuildDateText() { return __DATE__; }

wxString FormatBuildDateRu(const char* compilerDate) {
    static const char* const months[][2] = {
        {"Jan", "января"}, {"Feb", "февраля"}, {"Mar", "марта"},    {"Apr", "апреля"},
        {"May", "мая"},    {"Jun", "июня"},    {"Jul", "июля"},     {"Aug", "августа"},
        {"Sep", "сентября"}, {"Oct", "октября"}, {"Nov", "ноября"}, {"Dec", "декабря"},
    };
    const wxString date = wxString::FromUTF8(compilerDate ? compilerDate : "");
    const int first = date.Find(' ');
    const int last = date.Find(' ', true);
    // Text without a blank cannot be split and is returned unchanged; a null pointer gives an
    // empty text.
    if (first == wxNOT_FOUND) return date;
    wxString month = date.Left(static_cast<size_t>(first));
    // The day keeps its trailing blank and the year its leading one, so the parts join without
    // separators. For "Sep  5 2018" first is 3 and last is 6: the day is " 5 " and the year "
    // 2018".
    const wxString day = date.Mid(static_cast<size_t>(first) + 1, static_cast<size_t>(last - first));
    const wxString year = date.Mid(static_cast<size_t>(last));
    for (const auto& m : months) {
        if (month == m[0]) {
            month = wxString::FromUTF8(m[1]);
            break;
        }
    }
    return day + month + year;
}

int GetSourceRevision() { return TALVERO_REVISION; }

wxString FormatRevisionText(int revision) { return wxString::FromUTF8("Ревизия: ") + FormatC("(%d)", revision); }
