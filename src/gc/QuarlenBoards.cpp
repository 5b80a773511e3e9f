/*
 * Implements the ignition board's single timed command and the programmable evaporator, whose user
 * text is turned into up to ten temperature and time points. Text from the page or the registry
 * goes through SetProgramText into ParseProgramText, which clears the points, writes them anew and
 * closes them with the end mark. The text, the read position and the cut flag are shared under
 * m_textLock for the whole parse. Binding ties the parameters to the queue, and periodic
 * processing marks the readings for renewal.
 */
#include "gc/QuarlenBoards.h"

#include <cmath>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "devices/AcquisitionHost.h"
#include "gc/ModulBinding.h"
#include "gc/ParamQueue.h"
#include "gc/ProgIspProgramText.h"

using namespace gcbind;

// ---- Ignition board ----

void CQuarlenParts::DevPodzhig::BindParams(ParamQueue* q, uint8_t a) {
    Bind(m_command, q, a, 8240, 62, ParamInDev::ModeCommand);
    Modul::BindParams(q, a);
}

// One parameter serves both kinds of board, so the odd modificator decides whether its seconds
// mean ignition or switching off; a call for the other kind is ignored.
void CQuarlenParts::DevPodzhig::Ignite(float seconds) {
    if (!IsSwitchOffBoard()) m_command.SetFloat(seconds);
}

void CQuarlenParts::DevPodzhig::Switch300VOff() {
    if (IsSwitchOffBoard()) m_command.SetFloat(kSwitchOffSeconds);
}

// ---- Programmable evaporator ----

CQuarlenParts::DevProgIsp::DevProgIsp() { m_display.SetInt(1); }

void CQuarlenParts::DevProgIsp::BindParams(ParamQueue* q, uint8_t a) {
    // Kept so that EndProgram can write to the queue's log; until then the general log is used.
    m_queue = q;
    constexpr int RW = ParamInDev::ModeReadWrite, RD = ParamInDev::ModeRead;
    // The level is looked at when binding, so the coefficients and the calibration stay unbound
    // below level 4.
    if (GetProgrammSetup().GetAccessLevel() >= 4) {
        Bind(m_pidP, q, a, 20, 80, ParamInDev::ModeReadWriteLoad);
        Bind(m_pidI, q, a, 21, 80, ParamInDev::ModeReadWriteLoad);
        Bind(m_pidD, q, a, 22, 80, ParamInDev::ModeReadWriteLoad);
        Bind(m_calibration, q, a, 23, 80, ParamInDev::ModeCommand);
    }
    Bind(m_setNow, q, a, 24, 50, RD);
    Bind(m_tempNow, q, a, 25, 50, RD);
    Bind(m_heating, q, a, 26, 50, RD);
    Bind(m_syncChannels, q, a, 27, 10, RW, ParamInDev::DisplayHex);
    Bind(m_param28, q, a, 28, 50, RD, ParamInDev::DisplayInt);
    Bind(m_display, q, a, 31, 10, RW, ParamInDev::DisplayHex);
    for (int k = 0; k < kPoints; ++k) Bind(m_pointTemp[static_cast<size_t>(k)], q, a, 101 + k, 10, RW);
    // Starts at point 1: the times take numbers 202 to 210, while the temperatures take 101 to
    // 110.
    for (int k = 1; k < kPoints; ++k) Bind(m_pointTime[static_cast<size_t>(k)], q, a, 201 + k, 10, RW);
    Modul::BindParams(q, a);
}

void CQuarlenParts::DevProgIsp::Process(CSerialADC&) { ProcessAt(GetAcquisitionHost().MonotonicMs()); }

void CQuarlenParts::DevProgIsp::ProcessAt(uint64_t nowMs) {
    // Nothing happens until more than ten seconds have passed since the last renewal.
    if (nowMs - m_lastRereadMs <= kRereadMs) return;
    m_tempNow.SetDirty();
    m_setNow.SetDirty();
    m_heating.SetDirty();
    m_lastRereadMs = nowMs;
}

bool CQuarlenParts::DevProgIsp::IsReady(uint32_t& notReady) {
    const float d = std::fabs(m_tempNow.GetFloat() - m_setNow.GetFloat());
    // A deviation equal to the tolerance is still ready: with 1.0, 99 against 100 passes and 98.5
    // does not. The bit is added to the mask and the others are left alone.
    if (m_tolerance < d) {
        notReady |= kNotReadyBit;
        return false;
    }
    return true;
}

// The parameter holds a bit mask, so channel 2 is stored as 0x4; masking with 31 keeps the shift
// defined.
void CQuarlenParts::DevProgIsp::SetSyncChannel(int channel) { m_syncChannels.SetInt(static_cast<int>(1u << (channel & 31))); }

int CQuarlenParts::DevProgIsp::GetSyncChannel() const {
    const int mask = m_syncChannels.GetInt();
    // The lowest of the four bits wins: 0x6 reads as channel 1. With none of them set the answer
    // is 0.
    for (int bit = 0; bit < 4; ++bit)
        if (mask & (1 << bit)) return bit;
    return 0;
}

wxString CQuarlenParts::DevProgIsp::GetProgramText() const {
    std::lock_guard<std::mutex> lock(m_textLock);
    return wxString::FromUTF8(m_text.c_str());
}

void CQuarlenParts::DevProgIsp::SetProgramText(const wxString& text) {
    {
        // The inner block releases the lock before ParseProgramText takes the same non-recursive
        // mutex.
        std::lock_guard<std::mutex> lock(m_textLock);
        m_text = text.utf8_string();
    }
    ParseProgramText();
}

void CQuarlenParts::DevProgIsp::ClearProgram() {
    for (int k = 0; k < kPoints; ++k) {
        m_pointTemp[static_cast<size_t>(k)].SetFloat(0.0f);
        if (k > 0) m_pointTime[static_cast<size_t>(k)].SetFloat(0.0f);
    }
}

// The caller must hold m_textLock, since the text and the read position are both used.
bool CQuarlenParts::DevProgIsp::NextNumber(double& x) { return ReadProgIspNumber(m_text, m_readPos, x); }

void CQuarlenParts::DevProgIsp::SetTemp(int k, float t) {
    if (k >= kPoints) {
        // The write is dropped and remembered, which lets the parser run on with a growing index
        // and leave the cut to EndProgram.
        m_cut = true;
        return;
    }
    m_pointTemp[static_cast<size_t>(k)].SetFloat(t);
}

void CQuarlenParts::DevProgIsp::SetTime(int k, float t) {
    if (k >= kPoints) {
        m_cut = true;
        return;
    }
    m_pointTime[static_cast<size_t>(k)].SetFloat(t);
}

void CQuarlenParts::DevProgIsp::EndProgram(int k) {
    // Index 10 means that all ten points are in use; then, as after a cut, the tenth's time is
    // replaced by the end mark.
    if (k < kPoints && !m_cut) {
        SetTime(k, kEndMark);
        return;
    }
    SetTime(kPoints - 1, kEndMark);
    ParamQueue* queue = m_queue;
    CLogger& log = queue ? queue->GetLog() : GetLogger();
    const std::string name = GetShortName().utf8_string();
    log.Printf("%s: программа длиннее %d точек, обрезана после точки %d", name.c_str(), kPoints, kPoints);
}

// Without a "/", the numbers 50 2 10 100 give 50 at the start, 50 at 120 s, 100 at (2 + 50 / 10) *
// 60 = 420 s, and a further point at 100 with the end mark. Here m is the minutes so far, r the
// last rate and p the last temperature.
void CQuarlenParts::DevProgIsp::ParseProgramText() {
    std::lock_guard<std::mutex> lock(m_textLock);
    m_readPos = 0;
    m_cut = false;
    // Points the new text does not reach must not keep values of the former one.
    ClearProgram();
    double x = 0.0;
    if (m_text.find('/') == std::string::npos) {
        int q = 0, pos = 0;
        double m = 0.0, r = 0.0, p = 0.0;
        while (NextNumber(x)) {
            if (pos == 0) {
                SetTemp(q, static_cast<float>(x));
                if (r != 0.0) {
                    const double ramp = std::fabs(x - p) / std::fabs(r);
                    SetTime(q, static_cast<float>((m + ramp) * 60.0));
                    m += ramp;
                }
                ++q;
                // The same temperature goes into the next point too, which becomes the end of the
                // hold.
                SetTemp(q, static_cast<float>(x));
                p = x;
            } else if (pos == 1) {
                if (x == 0.0) {
                    // A zero hold needs no point of its own: stepping back lets the next
                    // temperature overwrite the duplicate just written.
                    --q;
                } else {
                    SetTime(q, static_cast<float>((m + x) * 60.0));
                    m += x;
                }
            } else {
                r = x;
            }
            if (++pos == 3) {
                pos = 0;
                ++q;
            }
        }
        EndProgram(q);
        return;
    }
    int j = 0;
    bool expectingTemp = true;
    while (NextNumber(x)) {
        if (expectingTemp)
            SetTemp(j, static_cast<float>(x));
        else
            SetTime(j, static_cast<float>(x));
        // The first number is the start temperature and has no time, so the alternation begins
        // with point 1.
        if (j > 0) {
            expectingTemp = !expectingTemp;
            if (!expectingTemp) continue;
        }
        ++j;
    }
    if (expectingTemp && j > 1) {
        // After a complete pair the last temperature is repeated: 50, 100, 60 give 50, then 100 at
        // 60 s, then 100 with the end mark.
        if (j < kPoints) SetTemp(j, m_pointTemp[static_cast<size_t>(j - 1)].GetFloat());
        EndProgram(j);
    } else if (!expectingTemp && j > 0) {
        EndProgram(j);
    } else if (m_cut) {
        EndProgram(kPoints);
    }
}

void CQuarlenParts::DevProgIsp::SaveSettings(const CRegKey& key) {
    // The address is part of the value names, so evaporators at different addresses do not
    // overwrite one another under the same key.
    const int a = GetAddress();
    RegWriteString(key, FormatC("ProgIsp_SetProgramm_%d", a), GetProgramText());
    RegWriteDouble(key, FormatC("ProgIsp_Dopusk_%d", a), m_tolerance);
    RegWriteDword(key, FormatC("ProgIsp_SyncChannel_%d", a), static_cast<uint32_t>(GetSyncChannel()));
}

void CQuarlenParts::DevProgIsp::LoadSettings(const CRegKey& key) {
    const int a = GetAddress();
    wxString text;
    RegReadString(text, key, FormatC("ProgIsp_SetProgramm_%d", a), "20");
    // Also parses the text, so loading rewrites the programme points at once.
    SetProgramText(text);
    m_tolerance = RegReadDouble(key, FormatC("ProgIsp_Dopusk_%d", a), 1.0);
    SetSyncChannel(static_cast<int>(RegReadDword(key, FormatC("ProgIsp_SyncChannel_%d", a), 1)));
}
