/*
 * Formats numbers by the program's options, corrects start times that would repeat and lists
 * method files by title. The parts are independent of each other; CUniqueStartTime alone keeps
 * state between calls, guarded by its mutex.
 */
#include "base/AppServices.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"

void FormatNumber(wxString& out, double x, int kind, const ProgrammSetup& setup) {
    int n = 3;
    switch (kind) {
    case NUMBER_CONCENTRATION:
        n = setup.GetNumZnakovC();
        break;
    case NUMBER_HEIGHT:
        n = setup.GetNumZnakovH();
        break;
    case NUMBER_AREA:
        n = setup.GetNumZnakovS();
        break;
    case NUMBER_TIME:
        n = setup.GetNumZnakovT();
        break;
    default:
        break;
    }
    // The setting is limited before either style uses it as a precision.
    n = std::clamp(n, 0, ProgrammSetup::kMaxDecimalPlaces);
    const auto exponential = [&] { out = FormatC("%.*e", n, x); };
    const auto fixed = [&] { out = FormatC("%.*f", n, x); };
    switch (setup.GetFloatType()) {
    case 0: {
        const double ax = std::fabs(x);
        // With n = 3 the limit is 0.005: 0.004 becomes 4.000e-03, while 0.006 stays 0.006. Zero
        // fails the first test and is written fixed.
        if (ax > 0 && ax <= 5 * (1 / std::pow(10.0, n)))
            exponential();
        else
            fixed();
        break;
    }
    case 1:
        fixed();
        break;
    case 2:
        exponential();
        break;
    default:
        break;
    }
}

void FormatNumber(wxString& out, double x, int kind) { FormatNumber(out, x, kind, GetProgrammSetup()); }

// m_last starts at the current time, so a first request within the same second is already
// corrected. m_clock must stay declared before m_last, whose initialiser calls it.
CUniqueStartTime::CUniqueStartTime(std::function<time_t()> clock, CLogger* log)
    : m_clock(clock ? std::move(clock) : [] { return time(nullptr); }), m_log(log), m_last(m_clock()) {}

time_t CUniqueStartTime::Get() {
    // Held over the comparison and the update, so two threads cannot both build on the same last
    // time.
    std::lock_guard<std::mutex> lock(m_mutex);
    const time_t now = m_clock();
    const time_t limit = now + 10;
    // With the clock at 100, a last time of 99 gives 100, and 103 gives 104. A last time of 110 or
    // more is dropped in favour of the clock.
    if (now <= m_last && m_last < limit) {
        ++m_last;
        const auto text = [](time_t t) {
            tm p {};
            localtime_r(&t, &p);
            return FormatCStd("%02d.%02d.%04d %02d:%02d:%02d", p.tm_mday, p.tm_mon + 1, p.tm_year + 1900, p.tm_hour,
                              p.tm_min, p.tm_sec);
        };
        (m_log ? *m_log : GetLogger())
            .Printf("  Коррекция времени начала записи. Сейчас %s, скорректировано на %s.", text(now).c_str(),
                    text(m_last).c_str());
        return m_last;
    }
    m_last = now;
    return now;
}

std::vector<wxString> GetMethodFileTitles(const wxString& folder) {
    namespace fs = std::filesystem;
    std::vector<wxString> titles;
    std::error_code ec;
    // Errors go to ec instead of being thrown: an unreadable folder gives an empty list, and a
    // failure midway ends the loop with the titles found so far.
    for (fs::directory_iterator it(fs::path(static_cast<const char*>(folder.fn_str())), ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& p = it->path();
        if (!wxString(p.extension().c_str(), *wxConvFileName).IsSameAs(".mtd", false) || it->is_directory(ec)) continue;
        titles.emplace_back(p.stem().c_str(), *wxConvFileName);
    }
    // Names equal but for case are ordered by exact comparison, which puts identical titles side
    // by side for std::unique; "Abc" and "abc" both remain.
    std::sort(titles.begin(), titles.end(), [](const wxString& a, const wxString& b) {
        const int order = cp1251::CompareNoCase(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    // "X.mtd" and "X.MTD" are one method.
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
    return titles;
}

wxString GetMethodFileName(const wxString& folder, int n) {
    // The folder is read anew on each call, so an index holds only as long as the files do not
    // change.
    const std::vector<wxString> titles = GetMethodFileTitles(folder);
    return n >= 0 && n < static_cast<int>(titles.size()) ? titles[static_cast<size_t>(n)] : wxString();
}

int GetMethodFileCount(const wxString& folder) { return static_cast<int>(GetMethodFileTitles(folder).size()); }
