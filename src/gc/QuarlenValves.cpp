/*
 * Turns the typed text of each valve into sorted switching times, feeds them to the board through
 * bound parameters and keeps a status text in step with the PC's clock. Setting a text or loading
 * the settings only moves a valve to WriteClearRequested; the exchange itself advances in
 * ProcessAt, which has to be called again and again, since a pass moves a valve by at most one
 * write state. Record start and stop touch only the status tracking, never the writing. The
 * module's registry names contain its address, so that must be set before settings are loaded or
 * saved.
 */
#include "gc/QuarlenValves.h"

#include <algorithm>
#include <string>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/AcquisitionHost.h"
#include "gc/ModulBinding.h"
#include "gc/ParamQueue.h"

using namespace gcbind;

namespace {

const char* const kStartText = "Стартовое положение";

}  // namespace

CQuarlenParts::DevFlap::DevFlap() {
    for (auto& mode : m_valveMode) mode.SetInt(2);
    for (auto& status : m_status) status = U(kStartText);
}

void CQuarlenParts::DevFlap::BindTable(ParamQueue* q, uint8_t a, int o, bool withParam5) {
    m_queue = q;
    // The access level is read once, here, so a later change of level takes effect only when the
    // table is bound again.
    const int access = GetProgrammSetup().GetAccessLevel() >= 4 ? LOAD : RD;
    Bind(m_availability, q, a, o + 1, 80, access, ParamInDev::DisplayHex);
    if (withParam5) Bind(m_param5, q, a, o + 5, 80, access, ParamInDev::DisplayInt);
    Bind(m_positions, q, a, o + 2, 10, RW, ParamInDev::DisplayHex);
    Bind(m_clear, q, a, o + 3, 10, CMD, ParamInDev::DisplayHex);
    Bind(m_startPositions, q, a, o + 4, 10, RW, ParamInDev::DisplayHex);
    // Each per-valve group takes sixteen consecutive numbers: valve 0 has 11, 31, 51 and 71, valve
    // 15 has 26, 46, 66 and 86. With an offset of 1000 valve 0 starts at 1011.
    for (size_t v = 0; v < kValves; ++v) {
        const int n = static_cast<int>(v);
        Bind(m_valveMode[v], q, a, o + 11 + n, 10, RW, ParamInDev::DisplayInt);
        Bind(m_pulse[v], q, a, o + 31 + n, 10, CMD);
        Bind(m_startChannel[v], q, a, o + 51 + n, 10, RW, ParamInDev::DisplayInt);
        Bind(m_program[v], q, a, o + 71 + n, 10, CMD);
    }
}

void CQuarlenParts::DevFlap::UnbindAll() {
    for (ParamInDev* p : {&m_availability, &m_clear, &m_positions, &m_startPositions, &m_param5}) p->Unbind();
    for (size_t v = 0; v < kValves; ++v)
        for (ParamInDev* p : {&m_valveMode[v], &m_pulse[v], &m_startChannel[v], &m_program[v]}) p->Unbind();
}

void CQuarlenParts::DevFlap::BindParams(ParamQueue* q, uint8_t a) {
    BindTable(q, a, 0, true);
    Modul::BindParams(q, a);
}

void CQuarlenParts::DevFlap::DropUnsupportedParams(ParamQueue*) {
    // Only modificator 0 lacks parameter 5; the rest of the table stays bound.
    if (GetModificator() == 0) m_param5.Unbind();
}

// Does not go through Modul::BindParams, so the address and the presence flag are set here.
// Presence is assumed until DropUnsupportedParams withdraws it together with every binding.
void CQuarlenParts::DevFlapBU::BindParams(ParamQueue* q, uint8_t a) {
    BindTable(q, a, kNumberOffset, false);
    SetAddress(a);
    m_present = 1;
}

void CQuarlenParts::DevFlapBU::DropUnsupportedParams(ParamQueue*) {
    m_present = 0;
    UnbindAll();
}

// ---- Programmes ----

void CQuarlenParts::DevFlap::ParseLocked(int v, const wxString& text) {
    // The caller must hold m_lock and have checked v, as Slot only casts.
    const size_t s = Slot(v);
    m_text[s] = text.Clone();
    std::vector<double>& times = m_times[s];
    times.clear();
    const std::string t = text.utf8_string();
    const char* const separators = " \r\n\t;:\\|/";
    // Splits at the separators and stops at the first piece with a foreign character, keeping the
    // times before it. "3.5; 1 abc 7" gives 3.5 and 1, sorted to 1 and 3.5. A comma is not a
    // separator, so "1,5" ends the parsing.
    for (size_t pos = t.find_first_not_of(separators); pos != std::string::npos;) {
        const size_t end = t.find_first_of(separators, pos);
        std::string piece = t.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        const size_t first = piece.find_first_not_of(" \t\r\n");
        piece = first == std::string::npos ? std::string() : piece.substr(first, piece.find_last_not_of(" \t\r\n") - first + 1);
        // A piece that is no number swallows the rest of the text.
        if (piece.empty() || piece.find_first_not_of("0123456789.eE-") != std::string::npos) break;
        times.push_back(AtofC(piece.c_str()));
        pos = end == std::string::npos ? end : t.find_first_not_of(separators, end);
    }
    // Restarts the writing from the clear even if an older programme was half written. An empty
    // text goes the same way and so erases the valve's programme in the board.
    m_writeState[s] = WriteClearRequested;
    // ProcessAt waits for the times one after another by index, so a later time placed first would
    // hold back the status of the earlier ones.
    std::sort(times.begin(), times.end());
}

void CQuarlenParts::DevFlap::SetProgramText(int v, const wxString& text) {
    if (!IsValve(v)) return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ParseLocked(v, text);
}

wxString CQuarlenParts::DevFlap::GetProgramText(int v) const {
    if (!IsValve(v)) return wxString();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Clone gives the caller its own characters instead of a buffer shared with the string the
    // lock guards.
    return m_text[Slot(v)].Clone();
}

std::vector<double> CQuarlenParts::DevFlap::GetProgramTimes(int v) const {
    if (!IsValve(v)) return {};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_times[Slot(v)];
}

wxString CQuarlenParts::DevFlap::GetValveStatusText(int v) const {
    if (!IsValve(v)) return wxString();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_status[Slot(v)].Clone();
}

int CQuarlenParts::DevFlap::GetWriteState(int v) const {
    if (!IsValve(v)) return WriteIdle;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_writeState[Slot(v)];
}

// Sets the valve's mode parameter, not its switching times; a number outside 0-15 is ignored.
void CQuarlenParts::DevFlap::SetValveProgram(int v, int mode) {
    if (IsValve(v)) m_valveMode[Slot(v)].SetInt(mode);
}

int CQuarlenParts::DevFlap::GetStartChannel(int v) const { return IsValve(v) ? m_startChannel[Slot(v)].GetInt() : 0; }

void CQuarlenParts::DevFlap::SetStartChannel(int v, int channel) {
    if (IsValve(v)) m_startChannel[Slot(v)].SetInt(channel);
}

void CQuarlenParts::DevFlap::Process(CSerialADC&) { ProcessAt(GetAcquisitionHost().MonotonicMs()); }

void CQuarlenParts::DevFlap::ProcessAt(uint64_t now) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Sampled once before the loop, so all valves judge the same clear command, and the new one is
    // issued only after the loop.
    const bool pending = m_clear.IsPending();
    const bool failed = m_clear.IsFailed();
    int mask = 0;
    for (size_t v = 0; v < kValves; ++v) {
        ParamInDev& program = m_program[v];
        switch (m_writeState[v]) {
        case WriteClearRequested:
            if (pending) break;
            // One bit per valve: valves 0 and 3 waiting together give 1 | 8 = 9, cleared by a
            // single command.
            mask |= 1 << v;
            program.MarkDone();
            m_writeState[v] = WriteClearing;
            break;
        case WriteClearing:
            if (pending) break;
            if (failed) {
                // A failed clear is requested again on the next pass; no time is written before a
                // clear has gone through.
                m_writeState[v] = WriteClearRequested;
            } else {
                m_writeIndex[v] = 0;
                m_writeState[v] = WriteNext;
            }
            break;
        case WriteNext:
            if (m_writeIndex[v] < m_times[v].size()) {
                // Times are kept in minutes and sent in seconds: 2.5 becomes 150.
                program.SetFloat(static_cast<float>(m_times[v][m_writeIndex[v]] * 60.0));
                m_writeState[v] = WriteSent;
            } else {
                m_writeState[v] = WriteIdle;
            }
            break;
        case WriteSent:
            // One unsuccessful attempt starts the whole programme again from the clear, not just
            // the time that was being sent.
            if (program.GetAttempts() != 0) {
                m_writeState[v] = WriteClearRequested;
            } else if (program.IsDone()) {
                ++m_writeIndex[v];
                m_writeState[v] = WriteNext;
            }
            break;
        default: break;
        }
    }
    // Skipped when no valve asks, otherwise every pass would issue a clear with an empty mask.
    if (mask != 0) m_clear.SetInt(mask);
    for (size_t v = 0; v < kValves; ++v) {
        const size_t k = m_switchIndex[v];
        // A start of 0 means no recording is running. Once the index reaches the number of times,
        // the text of the last switch stays.
        if (m_startMs[v] == 0 || k >= m_times[v].size()) continue;
        // Compares in milliseconds, so 2.5 minutes is passed after 150000. A valve advances by one
        // switch per pass, so several overdue switches are reported over successive passes.
        if (static_cast<double>(now - m_startMs[v]) > m_times[v][k] * 60.0 * 1000.0) {
            m_status[v] = FormatC("Переключение %d выполнено", static_cast<int>(k + 1));
            m_switchIndex[v] = k + 1;
        }
    }
}

void CQuarlenParts::DevFlap::OnRecordStart(int channel) {
    // The host's clock may read 0 at its start, which means "not running".
    const uint64_t now = std::max<uint64_t>(GetAcquisitionHost().MonotonicMs(), 1);
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // Start channels are stored from 1 and the channel argument counts from 0: channel 0 starts
    // the valves that hold 1. A stored 0 matches no channel.
    for (size_t v = 0; v < kValves; ++v)
        if (m_startChannel[v].GetInt() == channel + 1) {
            m_status[v] = U(kStartText);
            m_switchIndex[v] = 0;
            m_startMs[v] = now;
        }
}

void CQuarlenParts::DevFlap::OnRecordStop(int channel) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (size_t v = 0; v < kValves; ++v)
        if (m_startChannel[v].GetInt() == channel + 1) {
            m_status[v] = U(kStartText);
            m_switchIndex[v] = 0;
            m_startMs[v] = 0;
        }
}

// ---- Registry ----

wxString CQuarlenParts::DevFlap::PositionsName() const { return FormatC("PositionStartProgramm_%d", GetAddress()); }
wxString CQuarlenParts::DevFlap::TextName(int v) const { return FormatC("SetPrograms_%d_%d", GetAddress(), v); }
wxString CQuarlenParts::DevFlap::ChannelName(int v) const { return FormatC("FlapChannel_%d_%d", GetAddress(), v); }
wxString CQuarlenParts::DevFlapBU::PositionsName() const { return "PositionStartProgramm_BU"; }
wxString CQuarlenParts::DevFlapBU::TextName(int v) const { return FormatC("SetPrograms_BU_%d", v); }
wxString CQuarlenParts::DevFlapBU::ChannelName(int v) const { return FormatC("FlapChannel_BU_%d", v); }

void CQuarlenParts::DevFlap::SaveSettings(const CRegKey& key) {
    RegWriteDword(key, PositionsName(), static_cast<uint32_t>(m_startPositions.GetInt()));
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    for (int v = 0; v < kValves; ++v) {
        // The text is saved as typed, including any part the parser dropped; the times are derived
        // again at loading.
        RegWriteString(key, TextName(v), m_text[Slot(v)]);
        RegWriteDword(key, ChannelName(v), static_cast<uint32_t>(m_startChannel[Slot(v)].GetInt()));
    }
}

void CQuarlenParts::DevFlap::LoadSettings(const CRegKey& key) {
    m_startPositions.SetInt(static_cast<int>(RegReadDword(key, PositionsName(), 0)));
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (LogsLoad()) {
        // The queue is null until BindTable has run; the general logger then takes the message.
        ParamQueue* queue = m_queue;
        (queue ? queue->GetLog() : GetLogger()).Printf(" Плата клапанов (адрес %d): настройки загружены", GetAddress());
    }
    for (int v = 0; v < kValves; ++v) {
        wxString text;
        RegReadString(text, key, TextName(v));
        // Takes m_lock a second time on this thread, which works only because the mutex is
        // recursive.
        SetProgramText(v, text);
        // With the times gone but the clear still requested, ProcessAt erases the valve's
        // programme and writes nothing after it, while GetProgramText still returns the loaded
        // text.
        if (!KeepsTimesAtLoad()) m_times[Slot(v)].clear();
        m_startChannel[Slot(v)].SetInt(static_cast<int>(RegReadDword(key, ChannelName(v), 0)));
        m_writeState[Slot(v)] = WriteClearRequested;
    }
}
