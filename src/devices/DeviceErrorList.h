// A device's faults: drivers report instrument faults by code (with an
// optional text of details); the list keeps each fault once, remembers the
// first fault of a trouble as the stop reason, writes every report into the
// work log, announces it to other programs (TalveroErrorMessage through the
// acquisition host: wParam the device index, lParam the code) and puts the
// first fault of its device into the alarm texts.
//
// Codes 1 to 87 are faults and are kept; 88 and above are messages and
// warnings, which are logged and announced but never kept (codes 88
// "Предупреждение-" and 91 "Сообщение-" carry the message itself in their
// text), unless raised as faults (Raise: a lost link).
//
// A message that comes again and again (noise on a line breaks frame after
// frame) is logged and announced when it begins; its repeats, each within
// kRepeatGapMs of the one before, are counted and summed up in one line
// ("... повторилась N раз за M с", announced again) when the minute since
// its last line is up and when it ends: kRepeatGapMs without it, Poll,
// Clear or the next report seeing that. Time is the acquisition host's.
//
// Any thread: drivers report from their own threads and clear from there or
// from the GUI thread; each report, clearing and report text takes the
// list's lock.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <wx/string.h>

class CDeviceAlarmTexts;
class CLogger;

// One fault.
class CErrorOne {
public:
    // Code 0 and no text.
    CErrorOne() = default;
    // The code, no text, stamped now.
    explicit CErrorOne(int code);
    // Sets both and stamps the tick.
    void Set(int code, const wxString& text);

    int GetCode() const { return m_nCode; }
    const wxString& GetText() const { return m_strText; }
    // Milliseconds of the monotonic clock when the fault was made.
    uint64_t GetTick() const { return m_nTick; }
    // The code's text followed directly by the fault's own text.
    wxString GetFullText() const;

private:
    int m_nCode = 0;
    wxString m_strText;
    uint64_t m_nTick = 0;
};

// The text of a fault's code; "Неизвестная ошибка %d" outside 1 to 96.
wxString GetDeviceErrorText(const CErrorOne& fault);

class CDeviceErrorList {
public:
    static constexpr int kFirstMessageCode = 88;
    static constexpr uint64_t kRepeatGapMs = 5000;
    static constexpr uint64_t kSummaryEveryMs = 60000;
    // Repeated messages followed at once; the oldest is summed up when
    // another comes beyond them.
    static constexpr size_t kMaxRepeated = 32;

    CDeviceErrorList();
    // A list with faults empties its device's alarm text as it goes: the
    // device has left the program's list.
    ~CDeviceErrorList();
    CDeviceErrorList(const CDeviceErrorList&) = delete;
    CDeviceErrorList& operator=(const CDeviceErrorList&) = delete;

    void Add(int code, const wxString& text);
    void AddCode(int code) { Add(code, wxString()); }
    // Reports a fault that is kept whatever its code: a message code that
    // stands for a fault of the device (the link to the instrument lost,
    // 92 and 93). Otherwise as Add.
    void Raise(int code, const wxString& text);
    // Empties the list and resets the stop reason; a list that had faults
    // writes "- Все ошибки сброшены" and empties its device's alarm text.
    // Repeated messages are summed up and forgotten.
    void Clear();
    // Sums up the repeated messages that have ended. Cheap when there are
    // none; a device's reader calls it while it waits.
    void Poll();
    // "Останов прибора произошёл по причине: \r\n<stop reason>\r\n\r\n" when
    // there is one, then "Ошибки: \r\n" and each fault's full text and
    // "\r\n" when there are faults.
    wxString GetReport() const;

    // A new number (the device moved in the list) takes the device's alarm
    // text along: the alarm names the device by its number.
    void SetDeviceIndex(int index);
    int GetDeviceIndex() const;
    // Copies, under the lock.
    std::vector<CErrorOne> GetFaults() const;
    CErrorOne GetStopReason() const;

    // Where the device name of the log lines comes from (any thread).
    void SetNameSource(std::function<wxString()> name);
    // Where the lines go (null: the work log) and which alarm texts the
    // first fault sets (null: the program's). Before use.
    void SetLog(CLogger* log) { m_pLog = log; }
    void SetAlarmTexts(CDeviceAlarmTexts* texts) { m_pAlarm = texts; }

private:
    // A message being repeated: its line, when that or its last summary
    // was written, its last repeat and the repeats since the line.
    struct Repeated {
        int code;
        wxString text;
        wxString line;
        uint64_t lineTick;
        uint64_t lastTick;
        int count;
    };

    CLogger& Log() const;
    CDeviceAlarmTexts& Alarm() const;
    void Report(int code, const wxString& text, bool keep);
    // Writes the summary of a repeated message when it has repeats since
    // its line; true when it wrote one (to be announced).
    bool SumUpLocked(Repeated& r);
    // Sums up and forgets the repeated messages ended by now (all with
    // every); adds the codes to announce.
    void EndRepeatsLocked(uint64_t now, bool every, std::vector<int>& announce);
    void Announce(int index, const std::vector<int>& codes) const;

    mutable std::mutex m_lock;
    std::vector<CErrorOne> m_faults;
    CErrorOne m_stopReason;
    int m_nDeviceIndex = -1;
    std::function<wxString()> m_name;
    CLogger* m_pLog = nullptr;
    CDeviceAlarmTexts* m_pAlarm = nullptr;
    std::vector<Repeated> m_repeated;
};
