// Small program-wide services: numbers with the configured decimal places,
// unique start times of recordings and the list of method files.
#pragma once
#include <ctime>
#include <functional>
#include <mutex>
#include <vector>

#include <wx/string.h>

class CLogger;
class ProgrammSetup;

// Kinds of numbers that have their own number of decimal places.
enum NumberKind : int { NUMBER_CONCENTRATION = 0, NUMBER_HEIGHT = 1, NUMBER_AREA = 2, NUMBER_TIME = 3 };

// Formats x with the decimal places of its kind (3 for an unknown kind) in the
// style of option FloatType: 0 fixed, except exponential for 0 < |x| <= 5e-n;
// 1 fixed; 2 exponential; any other style leaves out unchanged.
void FormatNumber(wxString& out, double x, int kind, const ProgrammSetup& setup);
// The same with the program's options.
void FormatNumber(wxString& out, double x, int kind);

// Hands out start times for new recordings that are never the same second:
// a time asked for while the last one handed out is still now or up to 9 s
// ahead of the clock is the last one plus a second (the correction goes to
// the work log).
class CUniqueStartTime {
public:
    // clock: the local time in whole seconds; log: null for the program's log.
    explicit CUniqueStartTime(std::function<time_t()> clock = nullptr, CLogger* log = nullptr);
    time_t Get();

private:
    std::function<time_t()> m_clock;
    CLogger* m_log;
    std::mutex m_mutex;
    time_t m_last;
};

// Titles (names without folder and ".mtd", the extension in any letter case)
// of the method files of a folder, each once, in name order; folders are
// skipped.
std::vector<wxString> GetMethodFileTitles(const wxString& folder);
// The n-th title (0-based), empty when there are fewer files.
wxString GetMethodFileName(const wxString& folder, int n);
int GetMethodFileCount(const wxString& folder);
