#include "samplers/headspace/Vapron.h"

#include <algorithm>
#include <cstdarg>
#include <limits>

#include <wx/log.h>

#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKinds.h"
#include "devices/DeviceListChange.h"
#include "samplers/common/LinkedInstrument.h"

namespace {

struct ModeRow {
    const char* id;
    const char* name;
};

const ModeRow kModes[] = {
    {"VapronDM_Begin", "Начало"},
    {"VapronDM_Error", "Ошибка"},
    {"VapronDM_Init", "Инициализация"},
    {"VapronDM_Init2", "Инициализация 2"},
    {"VapronDM_Standby", "Ожидание"},
    {"VapronDM_Incubation", "Колебания"},
    {"VapronDM_WaitUpload", "Флакон под загрузку"},
    {"VapronDM_Upload", "Загрузка флакона"},
    {"VapronDM_WaitExpulsion", "Продувка иглы"},
    {"VapronDM_WaitToNeedle", "Флакон к игле"},
    {"VapronDM_ToNeedle", "Флакон под иглой"},
    {"VapronDM_WaitPumping", "Ожидание накалывания"},
    {"VapronDM_WaitAnalyseEnding_ForOneDoza", "Ожидание завершения анализа в серии"},
    {"VapronDM_Pumping", "Накачка"},
    {"VapronDM_Blowing", "Ручная продувка"},
    {"VapronDM_SwitchBlowingVial", "Переключение флаконов"},
    {"VapronDM_Doze", "Дозирование"},
    {"VapronDM_WaitRelease", "Ожидание опускания иглы"},
    {"VapronDM_TakeOutNeedle", "Ожидание опускания иглы"},
};

constexpr int kModeCount = static_cast<int>(sizeof kModes / sizeof kModes[0]);

const char* CodeText(int code) {
    switch (code) {
        case 0: return "Подготовка дозатора";
        case 1: return "Термостатирование";
        case 2: return "Флакон готов для дозирования";
        case 3: return "Флакон готов для загрузки";
        case 4: return "Флакон наколот";
        case 5: return "Флакон снят с иглы";
        case 9: return "Перемещение флакона к игле";
        case 10: return "Перемещение флакона для загрузки";
        case 11: return "Накалывание флакона";
        case 12: return "Опускание флакона";
        case 13: return "Калибровка барабана";
        case 15: return "Готов";
        case 90: return "Загрузка настроек крана";
        case 91: return "Загрузка настроек прибора";
        case 100: return "Не настроен на прибор";
        case 101: return "Настроен не на прибор Талверо ГХ-Кварлен";
        case 102: return "Прибор Талверо ГХ-Кварлен не подключён";
        case 103: return "В приборе нет платы кранов";
        case 104: return "Ошибки кранов в приборе";
        case 105: return "Настройки крана-4 не верны";
        case 106: return "Настройка дозирующего крана не верна";
        case 107: return "Неправильно настроен дозирующий кран";
        case 108: return "Настройка крана-4 не верна";
        default: return "Неизвестный режим";
    }
}

// The eleven configuration values under the device's key.
const char* const kDeviceIndex = "DeviceIndex";
const char* const kKranIndex = "KranIndex";
const char* const kStartChannelBits = "StartChannelBits";
const char* const kShowInfo = "ShowInfo";
const char* const kOneDozeRepeat = "OneDozeRepeat";
const char* const kUse3State = "Use3State";
const char* const kIncubationTime = "IncubationTime";
const char* const kPumpingTime = "PumpingTime";
const char* const kExpulsionTime = "ExpulsionTime";
const char* const kDozeTime = "DozeTime";
const char* const kCycleTime = "CycleTime";

void WriteTime(const CRegKey& key, const char* name, double value) { RegWriteString(key, name, FormatC("%f", value)); }

double ReadTime(const CRegKey& key, const char* name, const char* defaultText) {
    wxString text;
    RegReadString(text, key, name, defaultText);
    double value = 0.0;
    return ScanDoubleC(text, value) ? value : AtofC(defaultText);
}

bool ValidVial(int vial) { return vial >= 0 && vial < Vapron::kVials; }

}  // namespace

Vapron::Vapron() : CSerialADC(0) {
    for (int i = 0; i < kVials; ++i) {
        m_vials[static_cast<size_t>(i)].index = i;
        m_vials[static_cast<size_t>(i)].name = wxString::Format(U("Проба %i"), i + 1);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    // The host is not asked here: the device list is still being built.
    InitStateLocked(false);
}

Vapron::~Vapron() { Disconnect(); }

uint64_t Vapron::Now() const { return GetAcquisitionHost().MonotonicMs(); }

void Vapron::Trace(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    const std::string text = VFormatCStd(format, args);
    va_end(args);
    wxLogTrace("vapron", "%s", wxString::FromUTF8(text));
}

// ---- Tables ----

wxString Vapron::GetModeName(int mode) {
    return U(mode >= 0 && mode < kModeCount ? kModes[mode].name : "Неизвестный режим");
}

const char* Vapron::GetModeId(int mode) { return mode >= 0 && mode < kModeCount ? kModes[mode].id : "?"; }

wxString Vapron::GetStatusCodeText(int code) { return U(CodeText(code)); }

wxString Vapron::GetRunKindName(int kind) {
    switch (kind) {
        case VapronLoading: return U("Загрузка флаконов");
        case VapronWork: return U("Работа");
        case VapronBlowing: return U("Продувка флакона");
        default: return wxString();
    }
}

int Vapron::ComputeHostStatus(const CVapronHostInputs& in) {
    if (!in.exists) return VapronHS_NoHost;
    if (!in.connected) return VapronHS_NotConnected;
    if (in.kind != DeviceQuarlen) return VapronHS_NotQuarlen;
    if (!in.craneExists) return VapronHS_BadDosingCrane;
    if (in.pendingReads > 0) return VapronHS_HostSettings;
    if (!in.craneAvailable) return VapronHS_BadDosingCrane;
    if (in.craneMode != 2) return VapronHS_DosingCraneNotExternal;
    return in.kran4Code;
}

wxString Vapron::StatusText(bool connected, int code) {
    if (!connected) return U("Дозатор не подключён: подключите его вручную");
    return GetStatusCodeText(code);
}

wxString Vapron::GetStatusText() const { return StatusText(IsConnected(), m_hostStatus); }

wxString Vapron::HostProblemText(int code, int craneIndex) {
    switch (code) {
        case 100: return U("Не настроен на прибор. Проверьте правильность настроек дозатора на хроматограф.");
        case 101:
            return U("Настроен не на прибор Талверо ГХ-Кварлен. Проверьте настройки дозатора. Прибор должен быть "
                     "Талверо ГХ-Кварлен");
        case 102: return U("Прибор Талверо ГХ-Кварлен не подключён. Подключите прибор Талверо ГХ-Кварлен (руки)");
        case 103:
            return U("В приборе, на который настроен дозатор нет платы управления кранами. Проверьте на тот ли прибор "
                     "настроен дозатор.");
        case 104:
            return U("В приборе обнаружены ошибки с кранами. Разберитесь сначала с ошибками кранов самого "
                     "хроматографа.");
        case 105: return U("Кран-4 должен быть задействован, а он отключён.\nВ режиме наладчика задействуйте Кран-4.");
        case 106:
            return wxString::Format(U("Настройка дозирующего крана не верна. В настройках дозатора выберите другой "
                                      "кран для дозирования (не кран-%d)"),
                                    craneIndex + 1);
        case 107:
            return U("Дозирующий кран не настроен на внешнее управление.\nВ настройках прибора Талверо ГХ-Кварлен у "
                     "дозирующего крана выберите \"Внешнее управление\".");
        case 108:
            return U("Кран-4 должен быть настроен как #30 или #41 (устройство ДРП), а это не так.\nВ режиме "
                     "наладчика установите тип Крана-4 в #30 или #41");
        default: return U("Нет ошибок");
    }
}

wxString Vapron::GetHostProblemText() const { return HostProblemText(m_hostStatus, GetConfig().craneIndex); }

// ---- Connection ----

int Vapron::Connect() {
    if (IsConnected()) return ConnectOk;
    JoinDeviceThreads();  // a mode thread that ended the last connection has left
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_connectFailure.Clear();
        if (!IsHostConnectedLocked()) {
            const int status = HostStatusLocked();
            m_connectFailure.Set(HostProblemText(status == VapronHS_NoHost ? status : VapronHS_NotConnected,
                                                 m_config.craneIndex));
            return kConnectNoHost;
        }
    }
    m_bConnected = true;
    if (!StartDeviceThread([this] { ThreadProc(); })) {
        Disconnect();
        return kConnectThreadFailed;
    }
    return ConnectOk;
}

void Vapron::ThreadProc() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        InitStateLocked(true);
        m_accumulateTick = Now();
    }
    while (IsConnected()) {
        Step();
        GetAcquisitionHost().WaitMs(m_stepMs, [this] { return !IsConnected(); });
    }
}

// ---- The machine ----

void Vapron::InitState() {
    std::lock_guard<std::mutex> lock(m_lock);
    InitStateLocked(true);
}

void Vapron::InitStateLocked(bool enter) {
    m_dosingVial = m_loadVial = m_blowVial = m_pendingVial = -1;
    m_motions = 0;
    m_lastMotionTick = 0;
    m_runKind = VapronLoading;
    m_hostStatus = 0;
    m_mode = VapronDM_Begin;
    m_enterMode = m_requestMode = -1;
    for (VapronVial& v : m_vials) v.time = 0.0;
    m_purgeTick = m_modeEntryTick = Now();
    m_soundPlayed = false;
    m_recordingTick = 0;
    m_doseCounter = 0;
    m_progress.clear();
    if (enter)
        SwitchModeLocked(VapronDM_Init);
    else
        m_mode = VapronDM_Init;
}

int Vapron::HostStatusLocked() const {
    return m_host ? ComputeHostStatus(m_host->ReadStatusInputs(m_config.hostIndex, m_config.craneIndex))
                  : static_cast<int>(VapronHS_NoHost);
}

bool Vapron::IsHostConnectedLocked() const { return m_host && m_host->IsHostConnected(m_config.hostIndex); }

bool Vapron::IsCraneBlockReadyLocked() {
    return !m_host || m_host->IsCraneBlockReady(m_config.hostIndex, m_config.craneIndex);
}

void Vapron::SwitchModeLocked(int m) {
    if (m_enterMode == -1 && m == m_mode) return;
    if (m_enterMode == m) return;
    m_enterMode = m;
    TryEnterLocked();
}

bool Vapron::TryEnterLocked() {
    if (m_enterMode == -1) return true;
    if (!IsCraneBlockReadyLocked()) {
        if (!m_modeChanging)
            Trace("\n ------ ожидание готовности кранов перед переходом в режим ----------------------");
        m_modeChanging = true;
        if (m_host) m_host->SetStatusPolling(m_config.hostIndex, m_config.craneIndex, true);
        return false;
    }
    const int m = m_enterMode;
    m_enterMode = -1;
    EnterLocked(m);
    return true;
}

void Vapron::EnterLocked(int m) {
    m_previousMode = m_mode;
    m_mode = m;
    const uint64_t now = Now();
    m_modeEntryTick = now;
    LogMessage(3, "%s", GetModeName(m).utf8_str().data());
    if (m >= VapronDM_Init) Trace("\n ------SwitchTo %s", GetModeId(m));
    const int host = m_config.hostIndex;
    const int crane = m_config.craneIndex;
    CVapronHost* h = m_host.get();
    if (h) h->SetStatusPolling(host, crane, false);
    auto cranePosition = [&](int position) {
        if (h) h->SetDosingCranePosition(host, crane, position);
    };
    switch (m) {
        case VapronDM_Init:
            m_loadVial = m_dosingVial = m_blowVial = -1;
            m_motions |= kMoveNeedle | kMoveShaking;
            cranePosition(0);
            if (h) {
                h->SetDosingCraneDelay(host, crane, 0.0);
                h->SetStatusPolling(host, crane, true);
                h->SetValve1(host, false);
            }
            break;
        case VapronDM_Init2:
            cranePosition(3);
            if (h) h->SetStatusPolling(host, crane, true);
            break;
        case VapronDM_Standby:
            m_loadVial = m_dosingVial = m_blowVial = -1;
            m_motions |= kMoveNeedle | kMoveShaking;
            cranePosition(3);
            if (h) h->SetValve1(host, false);
            break;
        case VapronDM_Incubation: m_motions |= kMoveShaking; break;
        case VapronDM_WaitUpload: m_motions |= kMoveToArm; break;
        case VapronDM_Upload:
            if (ValidVial(m_loadVial)) {
                m_vials[static_cast<size_t>(m_loadVial)].flags &= ~kDone;
                m_vials[static_cast<size_t>(m_loadVial)].time = 0.0;
            }
            break;
        case VapronDM_WaitToNeedle:
            m_motions |= kMoveNeedle | kMoveShaking | kMoveToNeedle;
            cranePosition(0);
            m_purgeTick = now;
            break;
        case VapronDM_WaitPumping:
            m_needlePosition = 1;
            m_motions |= kMoveNeedle;
            break;
        case VapronDM_WaitAnalyseEnding_ForOneDoza:
            if (!m_config.onlyOnePumping) cranePosition(0);
            break;
        case VapronDM_Pumping:
            if (m_previousMode == VapronDM_WaitAnalyseEnding_ForOneDoza) cranePosition(0);
            if (h) h->SetDosingCraneDelay(host, crane, m_config.dosingSec);
            m_pumpingTick = now;
            break;
        case VapronDM_Blowing:
            if (ValidVial(m_blowVial)) {
                m_vials[static_cast<size_t>(m_blowVial)].flags &= ~kDone;
                m_vials[static_cast<size_t>(m_blowVial)].time = 0.0;
            }
            if (h) h->SetValve1(host, true);
            m_pumpingTick = now;
            break;
        case VapronDM_SwitchBlowingVial:
            m_needlePosition = 0;
            m_motions |= kMoveNeedle;
            if (h) h->SetValve1(host, false);
            break;
        case VapronDM_Doze:
            cranePosition(m_config.onlyOnePumping || m_doseCounter == m_config.dosesPerVial - 1 ? 3 : 1);
            m_startLinkedDue = true;
            m_doseTick = now;
            break;
        case VapronDM_WaitRelease:
        case VapronDM_TakeOutNeedle:
            m_needlePosition = 0;
            m_motions |= kMoveNeedle;
            break;
        default: break;
    }
    m_modeChanging = false;
}

void Vapron::Step() {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_requestMode != -1) {
        const int m = m_requestMode;
        m_requestMode = -1;
        SwitchModeLocked(m);
    }
    if (!TryEnterLocked()) return;  // the mode change still waits for the crane block

    m_hostStatus = HostStatusLocked();
    if (!IsHostConnectedLocked()) {
        SwitchModeLocked(VapronDM_Error);
        const wxString stopped = SeriesStoppedLocked();
        const int host = m_config.hostIndex;
        lock.unlock();
        CADCManager* manager = GetManager();
        wxString gone = manager ? samplers::LinkedInstrumentGone(*manager, host) : wxString();
        if (gone.empty()) gone = U("Прибор, через который работает дозатор, отключён");
        Disconnect();
        // Raised once the sampler is down: the disconnection clears its list.
        GetErrorList().Raise(kFaultLink, ". " + gone + ". " + (stopped.empty() ? wxString() : stopped + ". ") +
                                             U("Дозатор отключён. Подключите прибор, затем дозатор."));
        return;
    }
    if (IsStatusError(m_hostStatus)) {
        SwitchModeLocked(VapronDM_Error);
        return;
    }
    ActLocked(lock);
    MotionStepLocked(Now());
    PlayInfoSoundLocked();
    if (m_startLinkedDue) StartLinkedChannels(lock);
}

wxString Vapron::SeriesStoppedLocked() const {
    if (m_runKind != VapronWork) return wxString();
    int dosed = 0, waiting = 0;
    for (const VapronVial& v : m_vials) {
        if (!(v.flags & kWorking)) continue;
        ++((v.flags & kDone) ? dosed : waiting);
    }
    return wxString::Format(U("Серия остановлена: дозировано флаконов: %d, ждут дозирования: %d"), dosed, waiting);
}

void Vapron::ActLocked(std::unique_lock<std::mutex>& lock) {
    (void)lock;
    const uint64_t now = Now();
    const int host = m_config.hostIndex;
    const int status = m_hostStatus;
    const bool busy = IsMechanismBusy(status);
    auto reset = [&] { m_accumulateTick = now; };
    auto accumulate = [&] { AccumulateVialTimesLocked(now); };
    switch (m_mode) {
        case VapronDM_Error:
            reset();
            SwitchModeLocked(VapronDM_Init);
            break;
        case VapronDM_Init:
            reset();
            if (m_host->IsHostQueueIdle(host) && now - m_modeEntryTick > 3000 && IsCraneBlockReadyLocked())
                SwitchModeLocked(VapronDM_Init2);
            break;
        case VapronDM_Init2:
            reset();
            if (IsCraneBlockReadyLocked()) SwitchModeLocked(VapronDM_Standby);
            break;
        case VapronDM_Standby:
            reset();
            if (m_runKind == VapronBlowing && m_pendingVial != -1) {
                if (busy || now - m_lastMotionTick < kMotionGapMs || m_motions != 0) break;
                m_loadVial = m_pendingVial;
                m_pendingVial = -1;
                SwitchModeLocked(VapronDM_WaitUpload);
            }
            if (m_loadVial != -1) {
                SwitchModeLocked(VapronDM_WaitUpload);
            } else if (m_runKind == VapronWork && SelectNextVialLocked() && !busy) {
                SwitchModeLocked(IsDoseAllowedLocked(now) ? VapronDM_WaitToNeedle : VapronDM_Incubation);
            }
            break;
        case VapronDM_Incubation:
            accumulate();
            if (m_loadVial != -1)
                SwitchModeLocked(VapronDM_WaitUpload);
            else if (!SelectNextVialLocked())
                SwitchModeLocked(VapronDM_Standby);
            else if (IsDoseAllowedLocked(now))
                SwitchModeLocked(VapronDM_WaitToNeedle);
            break;
        case VapronDM_WaitUpload:
            accumulate();
            if (status == 3) SwitchModeLocked(m_runKind == VapronBlowing ? VapronDM_Standby : VapronDM_Upload);
            break;
        case VapronDM_Upload: reset(); break;
        case VapronDM_WaitExpulsion: {
            accumulate();
            const double elapsed = static_cast<double>(now - m_purgeTick);
            if (elapsed < m_config.purgeSec * 1000.0) {
                m_progress = FormatCStd("Производится продувка иглы. Осталось %.0f сек.",
                                        m_config.purgeSec - elapsed / 1000.0);
            } else {
                m_progress.clear();
                SwitchModeLocked(VapronDM_ToNeedle);
            }
            break;
        }
        case VapronDM_WaitToNeedle:
            accumulate();
            if (status == 2) SwitchModeLocked(m_runKind == VapronWork ? VapronDM_WaitExpulsion : VapronDM_ToNeedle);
            break;
        case VapronDM_ToNeedle:
            accumulate();
            SwitchModeLocked(VapronDM_WaitPumping);
            break;
        case VapronDM_WaitPumping:
            accumulate();
            if (status == 4) SwitchModeLocked(m_runKind == VapronWork ? VapronDM_Pumping : VapronDM_Blowing);
            break;
        case VapronDM_WaitAnalyseEnding_ForOneDoza:
            accumulate();
            if (m_host->IsAnalysisFinished(host, m_config.startChannelBits)) SwitchModeLocked(VapronDM_Pumping);
            break;
        case VapronDM_Pumping: {
            accumulate();
            const double elapsed = static_cast<double>(now - m_pumpingTick);
            if (elapsed < m_config.pumpingMin * 60000.0) {
                m_progress =
                    FormatCStd("Производится накачка. Осталось %.0f сек.", m_config.pumpingMin * 60.0 - elapsed / 1000.0);
            } else {
                m_progress.clear();
                SwitchModeLocked(VapronDM_Doze);
            }
            break;
        }
        case VapronDM_Blowing: accumulate(); break;
        case VapronDM_SwitchBlowingVial:
            accumulate();
            if (status == 5) SwitchModeLocked(VapronDM_WaitToNeedle);
            break;
        case VapronDM_Doze:
            accumulate();
            if (static_cast<double>(now - m_doseTick) > m_config.dosingSec * 1000.0) {
                if (ValidVial(m_dosingVial)) {
                    VapronVial& v = m_vials[static_cast<size_t>(m_dosingVial)];
                    v.flags = (v.flags | kDone) & ~kAnalysing;
                }
                if (++m_doseCounter < m_config.dosesPerVial) {
                    SwitchModeLocked(VapronDM_WaitAnalyseEnding_ForOneDoza);
                } else {
                    m_doseCounter = 0;
                    SwitchModeLocked(VapronDM_WaitRelease);
                }
            }
            break;
        case VapronDM_WaitRelease:
            accumulate();
            if (status == 5) SwitchModeLocked(VapronDM_Incubation);
            break;
        case VapronDM_TakeOutNeedle:
            accumulate();
            if (status == 5) SwitchModeLocked(VapronDM_Init);
            break;
        default: break;
    }
}

void Vapron::AccumulateVialTimesLocked(uint64_t now) {
    const double seconds = static_cast<double>(now - m_accumulateTick) / 1000.0;
    for (VapronVial& v : m_vials) v.time += seconds;
    m_accumulateTick = now;
}

bool Vapron::AnyEligibleLocked() const {
    return std::any_of(m_vials.begin(), m_vials.end(), [this](const VapronVial& v) { return IsEligible(v); });
}

bool Vapron::SelectNextVialLocked() {
    int best = -1;
    for (int i = 0; i < kVials; ++i) {
        const VapronVial& v = m_vials[static_cast<size_t>(i)];
        if (IsEligible(v) && (best == -1 || v.time > m_vials[static_cast<size_t>(best)].time)) best = i;
    }
    if (best == -1) return false;
    m_dosingVial = best;
    return true;
}

bool Vapron::IsDoseAllowedLocked(uint64_t now) {
    if (!ValidVial(m_dosingVial)) return false;
    const double incubation = m_config.incubationMin * 60.0;
    const double vialTime = m_vials[static_cast<size_t>(m_dosingVial)].time;
    if (vialTime < incubation) {
        m_progress = FormatCStd("Ожидание термостатирования флакона %d. Осталось %.0f сек.", m_dosingVial + 1,
                                incubation - vialTime);
        return false;
    }
    const double purged = static_cast<double>(now - m_purgeTick);
    if (purged < m_config.purgeSec * 1000.0) {
        m_progress = FormatCStd("Ожидание продувки иглы. Осталось %.0f сек.", m_config.purgeSec - purged / 1000.0);
        return false;
    }
    if (!m_host->IsHostReady(m_config.hostIndex)) {
        m_progress = "Ожидание готовности хроматографа.";
        return false;
    }
    if (!m_host->IsAnalysisFinished(m_config.hostIndex, m_config.startChannelBits)) {
        m_progress = "Ожидание завершения анализа.";
        return false;
    }
    m_progress.clear();
    return true;
}

void Vapron::MotionStepLocked(uint64_t now) {
    if (IsMechanismBusy(m_hostStatus) || now - m_lastMotionTick < kMotionGapMs || m_motions == 0) return;
    const int host = m_config.hostIndex;
    const int bit = m_motions & -m_motions;
    m_motions &= ~bit;
    m_lastMotionTick = now;
    switch (bit) {
        case kMoveNeedle:
            m_host->SetNeedlePosition(host, m_needlePosition);
            Trace("\n ============= Иглу в положение %d ===========", m_needlePosition);
            break;
        case kMoveShaking:
            m_host->SetShaking(host, m_mode == VapronDM_Incubation);
            Trace("\n ============= Крутить столом %d ===========", m_mode == VapronDM_Incubation ? 1 : 0);
            break;
        case kMoveToNeedle: {
            const int vial = m_runKind == VapronWork ? m_dosingVial : m_runKind == VapronBlowing ? m_blowVial : m_loadVial;
            if (vial != -1) m_host->MoveVialToNeedle(host, vial);
            Trace("\n ============= Виалу %d к игле===========", vial);
            break;
        }
        case kMoveToArm:
            if (m_loadVial != -1) m_host->MoveVialToArm(host, m_loadVial);
            Trace("\n ============= Виалу %d к руке ===========", m_loadVial);
            break;
        default: break;
    }
}

wxString Vapron::DosingVialNameLocked() const {
    return ValidVial(m_dosingVial) ? m_vials[static_cast<size_t>(m_dosingVial)].name : wxString("??");
}

void Vapron::StartLinkedChannels(std::unique_lock<std::mutex>& lock) {
    m_startLinkedDue = false;
    CSampleInfo info;
    info.m_nNumberInSeries = 1;
    info.m_nVial = m_dosingVial;
    info.m_strSample = DosingVialNameLocked();
    const int host = m_config.hostIndex;
    const int mask = m_config.startChannelBits & 15;  // host channels 0 to 3
    // The start commands wait for the window thread, which may be reading
    // this driver: they go out without the driver's lock.
    lock.unlock();
    m_host->StartLinkedChannels(host, mask, info, *this);
    lock.lock();
    m_recordingTick = Now();
}

bool Vapron::IsOperatorNeededLocked() const {
    int n = 0;
    double t = std::numeric_limits<double>::max();
    for (const VapronVial& v : m_vials) {
        if (!(v.flags & kWorking) || (v.flags & kDone)) continue;
        ++n;
        t = std::min(t, v.time);
    }
    return t - m_config.cycleMin * 60.0 * n > 0;
}

void Vapron::PlayInfoSoundLocked() {
    if (!GetProgrammSetup().GetUseSound() || !m_config.showInfo || m_runKind != VapronWork) return;
    if (IsOperatorNeededLocked()) {
        if (!m_soundPlayed) GetAcquisitionHost().PlaySound("info.wav");
        m_soundPlayed = true;
    } else {
        m_soundPlayed = false;
    }
}

// ---- Operator requests ----

void Vapron::SetRunKind(int kind) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_runKind = kind;
    m_requestMode = kind == VapronBlowing && m_needlePosition == 1 ? VapronDM_TakeOutNeedle : VapronDM_Init;
}

void Vapron::OnVialClicked(int vial) {
    if (!ValidVial(vial)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    switch (m_runKind) {
        case VapronWork: {
            m_loadVial = vial == m_loadVial ? -1 : vial;
            const bool needlePhase = m_mode >= VapronDM_WaitToNeedle && m_mode <= VapronDM_TakeOutNeedle;
            if (!needlePhase) m_requestMode = m_loadVial == -1 ? VapronDM_Incubation : VapronDM_WaitUpload;
            break;
        }
        case VapronLoading:
            if (vial == m_loadVial) {
                m_loadVial = -1;
                m_requestMode = VapronDM_Standby;
            } else {
                m_loadVial = vial;
                m_requestMode = VapronDM_WaitUpload;
            }
            break;
        case VapronBlowing:
            if (vial == m_blowVial) {
                m_pendingVial = vial;
                m_blowVial = -1;
                m_requestMode = VapronDM_Standby;
            } else {
                m_requestMode = m_blowVial >= 0 ? VapronDM_SwitchBlowingVial : VapronDM_WaitToNeedle;
                m_blowVial = vial;
            }
            break;
        default: break;
    }
}

void Vapron::ToggleVialWorking(int vial) {
    if (!ValidVial(vial)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_vials[static_cast<size_t>(vial)].flags ^= kWorking;
}

void Vapron::SetVialName(int vial, const wxString& name) {
    if (!ValidVial(vial)) return;
    std::lock_guard<std::mutex> lock(m_lock);
    m_vials[static_cast<size_t>(vial)].name = name;
}

bool Vapron::StartSeries() {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (SelectNextVialLocked()) {
            m_runKind = VapronWork;
            m_requestMode = VapronDM_Incubation;
            m_soundPlayed = false;
            return true;
        }
    }
    TalveroMessageBox(U("Ни одна из проб не помечена как рабочая."), MB_OK | MB_ICONWARNING);
    return false;
}

void Vapron::StopSeries() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_runKind = VapronLoading;
    m_requestMode = VapronDM_Standby;
    for (VapronVial& v : m_vials) v.flags &= ~kAnalysing;
}

// ---- Reading ----

int Vapron::GetMode() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_mode;
}

int Vapron::GetRunKind() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_runKind;
}

wxString Vapron::GetProgressText() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return wxString::FromUTF8(m_progress);
}

bool Vapron::IsOperatorNeeded() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return IsOperatorNeededLocked();
}

bool Vapron::IsVialMoving(int vial, int loadVial, int blowVial, int s) {
    if (!ValidVial(vial) || (vial != loadVial && vial != blowVial)) return false;
    if (s == 0 || s == 1 || s == 2 || s == 5 || (s >= 9 && s <= 12) || s == 91) return true;
    return (s == 4 && vial != blowVial) || (s == 3 && vial != loadVial);
}

bool Vapron::IsVialMoving(int vial) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return IsVialMoving(vial, m_loadVial, m_blowVial, m_hostStatus);
}

Vapron::View Vapron::GetView() const {
    View v;
    v.connected = IsConnected();
    std::lock_guard<std::mutex> lock(m_lock);
    v.mode = m_mode;
    v.runKind = m_runKind;
    v.hostStatus = m_hostStatus;
    // The host is asked under its manager's lock, as the steps do.
    v.freshStatus = HostStatusLocked();
    v.loadVial = m_loadVial;
    v.blowVial = m_blowVial;
    v.dosingVial = m_dosingVial;
    v.motionSettled = Now() - m_lastMotionTick >= kMotionGapMs;
    v.vials = m_vials;
    v.progress = wxString::FromUTF8(m_progress);
    v.operatorNeeded = IsOperatorNeededLocked();
    v.config = m_config;
    return v;
}

std::array<Vapron::VapronVial, Vapron::kVials> Vapron::GetVials() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_vials;
}

int Vapron::GetDosingVial() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_dosingVial;
}

wxString Vapron::GetDosingVialName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return DosingVialNameLocked();
}

int Vapron::GetLoadVial() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_loadVial;
}

int Vapron::GetBlowVial() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_blowVial;
}

int Vapron::GetPendingMotions() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_motions;
}

int Vapron::GetDoseCounter() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_doseCounter;
}

Vapron::Config Vapron::GetConfig() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_config;
}

void Vapron::SetConfig(const Config& config) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_config = config;
}

// ---- Registry ----

void Vapron::SaveSettings(const CRegKey& key) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const Config& c = m_config;
        RegWriteDword(key, kDeviceIndex, static_cast<uint32_t>(c.hostIndex));
        RegWriteDword(key, kKranIndex, static_cast<uint32_t>(c.craneIndex));
        RegWriteDword(key, kStartChannelBits, static_cast<uint32_t>(c.startChannelBits));
        RegWriteDword(key, kShowInfo, static_cast<uint32_t>(c.showInfo));
        RegWriteDword(key, kOneDozeRepeat, static_cast<uint32_t>(c.dosesPerVial));
        RegWriteDword(key, kUse3State, static_cast<uint32_t>(c.onlyOnePumping));
        WriteTime(key, kIncubationTime, c.incubationMin);
        WriteTime(key, kPumpingTime, c.pumpingMin);
        WriteTime(key, kExpulsionTime, c.purgeSec);
        WriteTime(key, kDozeTime, c.dosingSec);
        WriteTime(key, kCycleTime, c.cycleMin);
        for (int i = 0; i < kVials; ++i) {
            const VapronVial& v = m_vials[static_cast<size_t>(i)];
            RegWriteString(key, wxString::Format("SampleName_%d", i), v.name);
            RegWriteDword(key, wxString::Format("SampleStatus_%d", i), static_cast<uint32_t>(v.flags));
        }
    }
    CSerialADC::SaveSettings(key);
}

void Vapron::LoadSettings(const CRegKey& key) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        Config& c = m_config;
        c.hostIndex = static_cast<int>(RegReadDword(key, kDeviceIndex, 0));
        c.craneIndex = static_cast<int>(RegReadDword(key, kKranIndex, 0));
        c.startChannelBits = static_cast<int>(RegReadDword(key, kStartChannelBits, 1));
        c.showInfo = static_cast<int>(RegReadDword(key, kShowInfo, 0));
        c.dosesPerVial = static_cast<int>(RegReadDword(key, kOneDozeRepeat, 1));
        c.onlyOnePumping = static_cast<int>(RegReadDword(key, kUse3State, 1));
        c.incubationMin = ReadTime(key, kIncubationTime, "10.0");
        c.pumpingMin = ReadTime(key, kPumpingTime, "3.0");
        c.purgeSec = ReadTime(key, kExpulsionTime, "5.0");
        c.dosingSec = ReadTime(key, kDozeTime, "15.0");
        c.cycleMin = ReadTime(key, kCycleTime, "60.0");
        for (int i = 0; i < kVials; ++i) {
            VapronVial& v = m_vials[static_cast<size_t>(i)];
            RegReadString(v.name, key, wxString::Format("SampleName_%d", i), wxString::Format(U("Проба %i"), i + 1));
            v.flags = static_cast<int>(RegReadDword(key, wxString::Format("SampleStatus_%d", i), 0)) & ~kAnalysing;
        }
    }
    CSerialADC::LoadSettings(key);
}

void Vapron::TakeDefaultLink(int device) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_config.hostIndex = device;
}

void Vapron::OnDeviceListChanged(const CDeviceListChange& change) {
    std::lock_guard<std::mutex> lock(m_lock);
    samplers::FollowLinkedDevice(m_config.hostIndex, change, *this);
}

void RegisterVapron(CDeviceKinds& kinds, Vapron::HostMaker maker) {
    // No port of its own: it works through its host's cranes.
    kinds.Register({DeviceVapron, GetDeviceKindName(DeviceVapron), false,
                    [maker] {
                        auto sampler = std::make_unique<Vapron>();
                        if (maker) sampler->SetHost(maker(*sampler));
                        return std::unique_ptr<CSerialADC>(std::move(sampler));
                    },
                    0, false});
}
