// The work log "Talvero.log": time-stamped lines about what happened, in code
// page 1251, appended from any thread. Each entry is
//   "\r\n%02d/%02d/%04d %02d:%02d:%02d %s"   (day, month, year, local time, text)
// so the file begins with an empty line. Texts often begin with a marker and
// a blank: "." program events, "!" errors, "*" warnings, "-" instrument
// events, "#" plug-and-play, "t" instrument status, "$" requests of other
// programs.
//
// The log keeps itself small: above 40,000,000 bytes it is cut to its last
// 20,000,000 bytes from a line start; in the edition without notifications
// (option SpecialVersion 2) it is set aside above 15,000,000 bytes as
// "<year><month>.log" (then "<year><month>1.log", ...) and started anew.
#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include <wx/string.h>

class CLogger {
public:
    struct Settings {
        std::function<wxString()> folder;     // the log folder, asked by Start
        std::function<int()> specialVersion;  // the edition, asked at every append
        std::function<time_t()> clock;        // time of the entries and of archive names
        uint64_t trimAbove = 40000000;
        uint64_t trimKeep = 20000000;
        uint64_t archiveAbove = 15000000;
    };

    // The program's log: folder and edition from the options, the system clock.
    CLogger();
    explicit CLogger(Settings settings);
    virtual ~CLogger();  // writes the stop line
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // Starts writing into "<folder>/Talvero.log" with the start line. Lines
    // before the start and after the stop are dropped.
    void Start();
    // Writes the stop line and stops writing.
    void Stop();

    // Appends an entry: formats the UTF-8 text (printf style, numbers with "."),
    // adds the line break and the time stamp.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintfV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // Appends the formatted text alone, to finish a line that Printf began.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // The log file's path; empty while the log is not writing.
    wxString GetPath() const;

    static constexpr const char* kFileName = "Talvero.log";

private:
    void Append(const std::string& utf8);
    void Archive();
    void Trim();

    Settings m_settings;
    std::atomic<bool> m_writing{false};
    mutable std::mutex m_lock;
    std::string m_path;    // file system bytes of the log's path
    std::string m_folder;  // and of its folder
};

// The program's one work log; made on first use, stopped at exit.
CLogger& GetLogger();
