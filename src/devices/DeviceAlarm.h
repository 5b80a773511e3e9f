// The alarm over device faults: the first fault of each device (ten slots,
// one per device index) as the fault lists set and clear them, and what the
// alarm window does with them at its timer and when the operator dismisses
// it. GUI-free; the window (CErrorDialog, devices/ui) only carries it out.
//
// The texts are written from the drivers' threads and the GUI thread and
// read by the window's timer: every access takes the record's lock.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include <wx/string.h>

class CADCManager;
class CLogger;

class CDeviceAlarmTexts {
public:
    static constexpr int kSlots = 10;

    // Sets the device's text when 0 <= device < kSlots and its text is
    // empty or another owner's (a fault list gone from that number: its
    // device was removed, or moved in the list). owner: the fault list that
    // writes; one owner's first text stays.
    void SetDeviceText(int device, const wxString& text, const void* owner = nullptr);
    // Empties the device's text (0 <= device < kSlots); given an owner, only
    // when the text is that owner's.
    void ClearDeviceText(int device, const void* owner = nullptr);
    // Some text is not empty.
    bool AnyFaults() const;
    wxString GetDeviceText(int device) const;
    // One line "Прибор %d (%s): %s\r\n" (number, name, text) for each device
    // of the list, in order, whose text is not empty.
    wxString FormatFaults(const CADCManager& devices) const;

private:
    mutable std::mutex m_lock;
    wxString m_texts[kSlots];
    const void* m_owners[kSlots] = {};
};

// The program's one record, which the fault lists write and the alarm window shows.
CDeviceAlarmTexts& GetDeviceAlarmTexts();

// The alarm window's decisions. Every kTimerMs it is shown with the looping
// alarm sound (when the option UseSound is on) while some device has a
// fault, unless the operator dismissed it less than kQuietMs ago; it is
// hidden and silenced when the faults are gone.
class CErrorAlarm {
public:
    static constexpr int kTimerMs = 3000;
    static constexpr uint64_t kQuietMs = 20000;
    using Clock = std::function<uint64_t()>;  // milliseconds, monotonic

    // What the window is to do.
    struct Action {
        bool show = false;
        bool hide = false;
        bool startSound = false;
        bool stopSound = false;
        bool setText = false;
        wxString text;
    };

    // clock: null takes the acquisition host's; log: null is the work log.
    explicit CErrorAlarm(CDeviceAlarmTexts& texts, Clock clock = nullptr, CLogger* log = nullptr);

    // A tick of the window's timer.
    Action OnTimer(bool visible, const CADCManager& devices);
    // "Закрыть" or Esc: hidden and silent for kQuietMs; written into the log.
    Action OnDismiss(bool visible);
    // The window goes: the sound stops when it plays.
    Action OnDestroy();
    bool IsPlaying() const { return m_bPlaying; }

private:
    CDeviceAlarmTexts& m_texts;
    Clock m_clock;
    CLogger* m_pLog;
    std::optional<uint64_t> m_lastDismissal;
    bool m_bPlaying = false;
};
