#include "devices/ADCChannel.h"

#include <chrono>

#include "base/NumberFormat.h"
#include "base/SettingsStore.h"

uint64_t MonotonicMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CADCChannel::Init(int index, CSerialADC* device) {
    m_nIndex = index;
    m_pDevice = device;
    m_bEnabled = false;
    m_bRecording = false;
}

bool CADCChannel::IsDelayElapsed() const {
    return m_fStartDelay <= 0 || m_nextStartTick == 0 || MonotonicMs() >= m_nextStartTick;
}

bool CADCChannel::IsStartAllowed() const {
    return m_bEnabled && !HasDocument() && !m_bWaitingForStart && IsDelayElapsed();
}

void CADCChannel::SaveSettings(const CRegKey& key) const {
    RegWriteDword(key, FormatC("InUse%d", m_nIndex), m_bInUse ? 1 : 0);
    RegWriteString(key, FormatC("LastMethod%d", m_nIndex), m_strMethod);
}

void CADCChannel::LoadSettings(const CRegKey& key) {
    m_bInUse = RegReadDword(key, FormatC("InUse%d", m_nIndex), 1) == 1;
    RegReadString(m_strMethod, key, FormatC("LastMethod%d", m_nIndex));
}

void CADCChannel::SetMethod(const wxString& method, const wxString& series, int repeatCount, bool loadDevSettings) {
    m_strMethod = method;
    m_strSeries = series;
    m_nRepeatCount = repeatCount;
    m_bLoadDevSettings = loadDevSettings;
}
