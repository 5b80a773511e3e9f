/*
 * Keeps one fault text per device slot and turns the texts into orders for the alarm window.
 * CDeviceAlarmTexts guards its slots with one lock, so threads can write while the timer reads.
 * CErrorAlarm touches no window: its handlers return an Action to be carried out, and share the
 * playing flag and the time of the last dismissal.
 */
#include "devices/DeviceAlarm.h"

#include <algorithm>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"

void CDeviceAlarmTexts::SetDeviceText(int device, const wxString& text, const void* owner) {
    if (device < 0 || device >= kSlots) return;
    std::lock_guard<std::mutex> lock(m_lock);
    // The owner is only compared, never dereferenced, so the pointer may outlive its fault list.
    if (!m_texts[device].empty() && m_owners[device] == owner) return;
    m_texts[device] = text;
    m_owners[device] = owner;
}

void CDeviceAlarmTexts::ClearDeviceText(int device, const void* owner) {
    if (device < 0 || device >= kSlots) return;
    std::lock_guard<std::mutex> lock(m_lock);
    if (owner && m_owners[device] != owner) return;
    m_texts[device].clear();
    m_owners[device] = nullptr;
}

bool CDeviceAlarmTexts::AnyFaults() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(std::begin(m_texts), std::end(m_texts), [](const wxString& t) { return !t.empty(); });
}

wxString CDeviceAlarmTexts::GetDeviceText(int device) const {
    if (device < 0 || device >= kSlots) return wxString();
    std::lock_guard<std::mutex> lock(m_lock);
    return m_texts[device];
}

wxString CDeviceAlarmTexts::FormatFaults(const CADCManager& devices) const {
    wxString texts[kSlots];
    {
        // Copied first: the device names are asked without this lock held.
        std::lock_guard<std::mutex> lock(m_lock);
        std::copy(std::begin(m_texts), std::end(m_texts), std::begin(texts));
    }
    wxString out;
    // Bounded by both sizes: with 12 devices the first 10 are listed, with 3 only those 3.
    const int count = std::min(devices.GetDeviceCount(), kSlots);
    for (int d = 0; d < count; ++d) {
        if (texts[d].empty()) continue;
        out += FormatC("Прибор %d (", d + 1) + devices.GetDeviceName(d) + "): " + texts[d] + "\r\n";
    }
    return out;
}

CDeviceAlarmTexts& GetDeviceAlarmTexts() {
    static CDeviceAlarmTexts texts;
    return texts;
}

CErrorAlarm::CErrorAlarm(CDeviceAlarmTexts& texts, Clock clock, CLogger* log)
    : m_texts(texts), m_clock(std::move(clock)), m_pLog(log) {
    // The host is looked up at each reading, so one installed later is used too.
    if (!m_clock) m_clock = [] { return GetAcquisitionHost().MonotonicMs(); };
}

CErrorAlarm::Action CErrorAlarm::OnTimer(bool visible, const CADCManager& devices) {
    Action a;
    if (m_texts.AnyFaults()) {
        // Before any dismissal the window shows at once. After one at 50000 ms, a tick at 70000 is
        // still quiet and one at 70001 shows it again.
        if (!visible && (!m_lastDismissal || m_clock() - *m_lastDismissal > kQuietMs)) {
            a.show = true;
            // The alarm sounds only when the program's sounds are on.
            a.startSound = GetProgrammSetup().GetUseSound() != 0;
            m_bPlaying = a.startSound;
        }
        // The text is refreshed at each tick with faults, also while the window is already open or
        // kept quiet.
        a.setText = true;
        a.text = m_texts.FormatFaults(devices);
    } else {
        if (m_bPlaying) {
            a.stopSound = true;
            m_bPlaying = false;
        }
        a.hide = visible;
    }
    return a;
}

CErrorAlarm::Action CErrorAlarm::OnDismiss(bool visible) {
    Action a;
    // The quiet time belongs to the whole alarm, not to one device: a new fault on another device
    // waits for its end too.
    m_lastDismissal = m_clock();
    a.stopSound = m_bPlaying;
    m_bPlaying = false;
    a.hide = visible;
    (m_pLog ? *m_pLog : GetLogger()).Printf("~ Все ошибки временно пропущены оператором");
    return a;
}

CErrorAlarm::Action CErrorAlarm::OnDestroy() {
    Action a;
    // A stop is asked for only if this alarm started the sound; no dismissal time is recorded
    // here.
    a.stopSound = m_bPlaying;
    m_bPlaying = false;
    return a;
}
