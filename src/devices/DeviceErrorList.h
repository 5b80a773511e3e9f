// A device's faults: drivers report instrument faults by code (with an
// optional text of details); the list keeps each fault once, remembers the
// first fault of a trouble as the stop reason, writes every report into the
// work log, announces it to other programs (TalveroErrorMessage through the
// acquisition host: wParam the device index, lParam the code) and puts the
// first fault of its device into the alarm texts.
//
// Codes 1 to 87 are faults and are kept; 88 and above are messages and
// warnings, which are logged and announced but never kept (codes 88
// "Warning-" and 91 "Msg-" carry the message itself in their text).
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

    CDeviceErrorList();

    void Add(int code, const wxString& text);
    void AddCode(int code) { Add(code, wxString()); }
    // Empties the list and resets the stop reason; a list that had faults
    // writes "- Все ошибки сброшены" and empties its device's alarm text.
    void Clear();
    // "Останов прибора произошёл по причине: \r\n<stop reason>\r\n\r\n" when
    // there is one, then "Ошибки: \r\n" and each fault's full text and
    // "\r\n" when there are faults.
    wxString GetReport() const;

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
    CLogger& Log() const;
    CDeviceAlarmTexts& Alarm() const;

    mutable std::mutex m_lock;
    std::vector<CErrorOne> m_faults;
    CErrorOne m_stopReason;
    int m_nDeviceIndex = -1;
    std::function<wxString()> m_name;
    CLogger* m_pLog = nullptr;
    CDeviceAlarmTexts* m_pAlarm = nullptr;
};
