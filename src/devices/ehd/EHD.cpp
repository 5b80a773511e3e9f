#include "devices/ehd/EHD.h"

#include <algorithm>
#include <cmath>

#include "base/CommandIds.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKinds.h"

namespace {

// What each register's write is logged as (empty: no name).
const char* const kRegisterNames[30] = {
    "Напряжение рабоч. электрода (мл. байт)",
    "Напряжение рабоч. электрода (ст. байт)",
    "Напряжение очистки          (мл. байт)",
    "Напряжение очистки          (ст. байт)",
    "Напряжение восстановления   (мл. байт)",
    "Напряжение восстановления   (ст. байт)",
    "Температура колонок         (мл. байт)",
    "Температура колонок         (ст. байт)",
    "Время очистки (1=40мс)                ",
    "Время восстановления (1=40мс)         ",
    "Время задержки  (1=40мс)              ",
    "Режим - постоянный ЭХД                ",
    "Режим - импульсный ЭХД                ",
    "Режим - Кондуктометр                  ",
    "Старт анализа                         ",
    "Стоп анализа                          ",
    "Переключение на точный масштаб М2     ",
    "Термостат детектора включить          ",
    "Термостат детектора отключить         ",
    "",
    "Термостат колонок включить            ",
    "Термостат колонок отключить           ",
    "Температура колонок         (мл. байт)",
    "Температура колонок         (ст. байт)",
    "Uяч = 0.5d в режиме кондуктометра",
    "Uяч = 1.0d в режиме кондуктометра",
    "Uяч = 1.5d в режиме кондуктометра",
    "Uяч = 2.0d в режиме кондуктометра",
    "Ячейка с большой площадью (Цвет)   ",
    "Ячейка с малой площадью (Биотроник)",
};

bool IsVoltage(int param) {
    return param == CEHD::ParWorkingVoltage || param == CEHD::ParCleaningVoltage ||
           param == CEHD::ParRestorationVoltage;
}
bool IsTemperature(int param) { return param == CEHD::ParDetectorTemp || param == CEHD::ParColumnTemp; }
bool IsTime(int param) {
    return param == CEHD::ParCleaningTime || param == CEHD::ParRestorationTime || param == CEHD::ParDelayTime;
}

double Celsius(int code) { return code * 100.0 / 4095.0; }

uint64_t Now() { return GetAcquisitionHost().MonotonicMs(); }

// The registry values in their order, with their defaults when missing.
struct RegistryValue {
    const char* name;
    int param;  // 0: the invert flag
    uint32_t missing;
};
const RegistryValue kRegistryValues[] = {
    {"DetRezhim", CEHD::ParMode, 0},
    {"TermostatDEnable", CEHD::ParDetectorThermostat, 1},
    {"TermostatKEnable", CEHD::ParColumnThermostat, 1},
    {"Diapazon", CEHD::ParRange, 0},
    {"Tdet", CEHD::ParDetectorTemp, 819},
    {"Tkol", CEHD::ParColumnTemp, 819},
    {"Toch", CEHD::ParCleaningTime, 3},
    {"Twost", CEHD::ParRestorationTime, 3},
    {"Tzad", CEHD::ParDelayTime, 3},
    {"Uoch", CEHD::ParCleaningVoltage, 2047},
    {"Urel", CEHD::ParWorkingVoltage, 2047},
    {"Uwost", CEHD::ParRestorationVoltage, 2047},
    {"InvertSignal", 0, 0},
};

}  // namespace

CEHD::CEHD() : CSerialADC(1) {
    for (auto& r : m_readbacks) r = -1;
    for (auto& c : m_codes) c = 0;
    SetParam(ParWorkingVoltage, 0.9);
    SetParam(ParCleaningVoltage, 1.3);
    SetParam(ParRestorationVoltage, 1.0);
    SetParam(ParDetectorTemp, 20.0);
    m_codes[IndexOf(ParColumnTemp)] = 819;  // 20 deg C
    SetParam(ParCleaningTime, 40);
    SetParam(ParRestorationTime, 40);
    SetParam(ParDelayTime, 80);
}

CEHD::~CEHD() {
    Disconnect();
    JoinDeviceThreads();
    CloseRawLog();
}

int CEHD::IndexOf(int param) {
    if (param <= 0 || (param & (param - 1)) != 0) return -1;
    int index = 0;
    while ((1 << index) != param) ++index;
    return index < kParams ? index : -1;
}

wxString CEHD::GetStateText() const {
    switch (m_nState.load()) {
        case 0: return LoadStr(424);
        case 1: return LoadStr(425);
        case 4: return LoadStr(422);
        case 5: return LoadStr(413);
        case 6:
        case 15: return LoadStr(423);
        default: return wxString();
    }
}

void CEHD::SaveSettings(const CRegKey& key) {
    for (const RegistryValue& v : kRegistryValues) {
        const int value = v.param ? GetCode(v.param) : (m_bInvert ? 1 : 0);
        RegWriteDword(key, v.name, static_cast<uint32_t>(value));
    }
    CSerialADC::SaveSettings(key);
}

void CEHD::LoadSettings(const CRegKey& key) {
    for (const RegistryValue& v : kRegistryValues) {
        const int value = static_cast<int>(RegReadDword(key, v.name, v.missing));
        if (v.param == 0)
            m_bInvert = value != 0;
        else if (v.param == ParRange)
            m_codes[IndexOf(v.param)] = value == 1 ? 1 : 0;
        else
            m_codes[IndexOf(v.param)] = value;
    }
    CSerialADC::LoadSettings(key);
}

double CEHD::GetChannelRate(int channelIndex) const {
    (void)channelIndex;
    return kRate;
}

bool CEHD::Init(int deviceIndex) {
    if (!CSerialADC::Init(deviceIndex)) return false;
    SetChannelCount(1);
    return true;
}

void CEHD::SetState(int state) {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        EnterState(state);
    }
    if (state == 6 || state == 15) {
        m_codes[IndexOf(ParAnalysis)] = state == 6 ? 1 : 0;
        m_nPending.fetch_or(ParAnalysis);
    }
}

void CEHD::StartChannel(CADCChannel* channel) {
    (void)channel;
    SetState(6);
}

void CEHD::StopChannel(CADCChannel* channel) {
    (void)channel;
    SetState(15);
}

void CEHD::ApplyMethod(CADCChannel* channel) {
    if (channel && channel->GetLoadDevSettings()) SetLastLoadMethod(channel->GetMethodPath());
    SetState(1);
}

bool CEHD::StartReader() {
    SetState(0);
    m_nPos = 0;
    OpenRawLog();
    if (!CSerialADC::StartReader()) return false;
    if (!StartDeviceThread([this] { ControlThread(); })) {
        Disconnect();
        return false;
    }
    GetChannel(0)->SetEnabled(true);
    return true;
}

// ---- Settings ------------------------------------------------------------------------------

void CEHD::SetParam(int param, double value) {
    const int index = IndexOf(param);
    if (index < 0) return;
    int code = 0;
    if (IsVoltage(param))
        code = static_cast<int>(std::trunc((std::clamp(value, -2.5, 2.5) / 5.0 + 0.5) * 4095.0));
    else if (IsTemperature(param))
        code = static_cast<int>(std::trunc(std::clamp(value, 0.0, 50.0) * 4095.0 / 100.0));
    else if (IsTime(param))
        code = static_cast<int>(std::trunc(std::clamp(value, 0.0, 800.0) / 40.0));
    else
        code = static_cast<int>(value);
    m_codes[index] = code;
}

double CEHD::GetParam(int param) const {
    const int index = IndexOf(param);
    if (index < 0) return 0;
    const int code = m_codes[index];
    if (IsVoltage(param)) return code * 5.0 / 4095.0 - 2.5;
    if (IsTemperature(param)) return Celsius(code);
    if (IsTime(param)) return code * 40.0;
    return code;
}

int CEHD::GetCode(int param) const {
    const int index = IndexOf(param);
    return index < 0 ? 0 : m_codes[index].load();
}

int CEHD::GetReadback(int param) const {
    const int index = IndexOf(param);
    return index < 0 ? -1 : m_readbacks[index].load();
}

bool CEHD::IsTemperatureReached(int which) const {
    if (m_nPending != 0) return false;
    const bool detector = !GetDetectorThermostat() ||
                          std::fabs(m_smoothedDetector - GetParam(ParDetectorTemp)) <= kTemperatureTolerance;
    const bool column =
        !GetColumnThermostat() || std::fabs(m_smoothedColumn - GetParam(ParColumnTemp)) <= kTemperatureTolerance;
    switch (which) {
        case 0: return detector && column;
        case ParDetectorTemp: return detector;
        case ParColumnTemp: return column;
        default: return true;
    }
}

double CEHD::FullScale(int mode, int range) {
    double scale = 10000.0;
    if (range == 1) scale *= mode == 1 ? 8.0 : 2.0;
    return scale;
}

double CEHD::SignalOf(uint32_t reading, double fullScale) {
    return 2.0 * fullScale * reading / 16777215.0 - fullScale;
}

void CEHD::RegisterBytes(int reg, int value, uint8_t out[2]) {
    out[0] = static_cast<uint8_t>(reg & 0x3F);
    out[1] = static_cast<uint8_t>((value & 0x3F) | 0x80);
}

// ---- Frames (reader thread) -------------------------------------------------------------------

void CEHD::OnReceive(const uint8_t* data, int count) {
    for (int i = 0; i < count; ++i) {
        RawLog(data[i]);
        m_frame[m_nPos++] = data[i];
        if (m_frame[0] & 0x80) {
            m_nPos = 0;
            continue;
        }
        if (m_nPos == kFrameSize) {
            m_nPos = 0;
            DecodeFrame();
        }
    }
    // What came in is in the file at once, also when the program ends abruptly.
    if (m_rawLog) std::fflush(m_rawLog);
}

void CEHD::DecodeFrame() {
    const uint8_t* b = m_frame;
    auto word = [](uint8_t high, uint8_t low) { return (high & 0x3F) * 64 + (low & 0x3F); };
    auto readback = [this](int param, int value) { m_readbacks[IndexOf(param)] = value; };

    readback(ParRange, (b[0] & 0x40) ? 0 : 1);
    m_bButton = (b[0] & 0x20) == 0;
    if (m_bButton)
        LogMessage(0, "=b= Кнопка нажата");
    else
        m_bButtonTaken = false;
    readback(ParMode, (b[0] >> 3) & 3);
    readback(ParDetectorThermostat, (b[1] & 0x40) ? 1 : 0);
    readback(ParColumnThermostat, (b[2] & 0x40) ? 1 : 0);

    const uint32_t reading = (b[1] & 0x3Fu) << 16 | (b[2] & 0x3Fu) << 8 | (b[3] & 0x3Fu) |
                             ((b[4] >> 4) & 3u) << 22 | ((b[4] >> 2) & 3u) << 14 | (b[4] & 3u) << 6;
    double value = SignalOf(reading, FullScale(GetCode(ParMode), GetCode(ParRange)));
    if (m_bInvert) value = -value;

    const int measured = word(b[5], b[6]);
    if (b[3] & 0x40)
        m_measuredDetector = measured;
    else
        m_measuredColumn = measured;

    switch (b[0] & 3) {
        case 0:
            readback(ParCleaningTime, b[7] & 0x3F);
            readback(ParRestorationTime, b[8] & 0x3F);
            readback(ParDelayTime, b[9] & 0x3F);
            break;
        case 1:
            readback(ParWorkingVoltage, word(b[7], b[8]));
            readback(ParColumnTemp, word(b[9], b[10]));
            break;
        case 2:
            readback(ParCleaningVoltage, word(b[7], b[8]));
            readback(ParRestorationVoltage, word(b[9], b[10]));
            break;
        default: readback(ParDetectorTemp, word(b[9], b[10])); break;
    }

    CADCChannel* channel = GetChannel(0);
    if (channel && channel->IsRecording()) channel->AddPoint(value);
    m_lastSignal = value;

    m_smoothedDetector = (m_smoothedDetector * 27.0 + Celsius(m_measuredDetector)) / 28.0;
    m_smoothedColumn = (m_smoothedColumn * 27.0 + Celsius(m_measuredColumn)) / 28.0;
    Step();
}

void CEHD::EnterState(int state) {
    m_nState = state;
    m_nStateTick = Now();
}

void CEHD::Step() {
    bool button = false;
    {
        // A state set meanwhile on another thread (a run, a method) is not
        // overwritten by a step taken from the state before it.
        std::lock_guard<std::mutex> lock(m_stateLock);
        const uint64_t since = Now() - m_nStateTick;
        switch (m_nState.load()) {
            case 0:
            case 6: break;
            case 1:
                if (since >= 2000) EnterState(GetDetectorThermostat() || GetColumnThermostat() ? 4 : 5);
                break;
            case 4:
                if (IsTemperatureReached(0)) EnterState(5);
                break;
            case 5:
                if (!IsTemperatureReached(0))
                    EnterState(4);
                else
                    button = since >= 5000 && m_bButton && !m_bButtonTaken;
                break;
            case 15: EnterState(0); break;
            default: EnterState(1); break;
        }
    }
    // Its commands wait for the GUI thread, which may be setting a state.
    // A press held on while its start goes to the window thread (the state
    // still 5, the channel neither waiting nor recording) would otherwise
    // command a second start.
    if (button) m_bButtonTaken = StartButton();
}

bool CEHD::StartButton() {
    CADCChannel* channel = GetChannel(0);
    CADCManager* manager = GetManager();
    if (!channel) return false;
    const int global = GetDeviceIndex() * kMaxChannels;
    if (channel->IsRecording()) {
        if (channel->GetLastPointTime() > 0.1) {
            m_nStopTick = Now();
            if (manager) manager->SendCommand(cmd::ID_CHANNEL_STOP + global, this);
            return true;
        }
    } else if (channel->IsWaitingForStart()) {
        ConfirmStartChannels(1);
        return true;
    } else if (Now() - m_nStopTick > 5000) {
        if (manager) manager->SendCommand(cmd::ID_CHANNEL_RECORD + global, this);
        return true;
    }
    return false;
}

// ---- The control thread -----------------------------------------------------------------------

bool CEHD::Pause(uint64_t ms) {
    return GetAcquisitionHost().WaitMs(ms, [this] { return !IsConnected(); });
}

void CEHD::ControlThread() {
    SetState(1);
    while (IsConnected()) {
        CompareReadbacks();
        if (!SendPendingChanges() && !Pause(1000)) break;
    }
}

void CEHD::CompareReadbacks() {
    struct Line {
        int param;
        const char* text;
    };
    static const Line kLines[] = {
        {ParWorkingVoltage, "<>     Напряжение рабочего электрода изменилось зад/дет %d/%d %f/%f"},
        {ParCleaningVoltage, "<>     Напряжение очистки изменилось зад/дет %d/%d %f/%f"},
        {ParRestorationVoltage, "<>     Напряжение восстановления изменилось зад/дет %d/%d %f/%f"},
        {ParDetectorTemp, "<>     Температура детектора (заданная) изменилась зад/дет %d/%d %f/%f"},
        {ParColumnTemp, "<>     Температура колонок изменилась зад/дет %d/%d %f/%f"},
        {ParCleaningTime, "<>     Время очистки изменилось зад/дет %d/%d %f/%f"},
        {ParRestorationTime, "<>     Время восстановления изменилось зад/дет %d/%d %f/%f"},
        {ParDelayTime, "<>     Время задержки изменилось зад/дет %d/%d %f/%f"},
        {ParMode, "<>     Режим работы изменился зад/дет %d/%d %f/%f"},
        {ParRange, "<>     Диапазон изменился зад/дет %d/%d %f/%f"},
        {ParDetectorThermostat, nullptr},
        {ParColumnThermostat, nullptr},
    };
    for (const Line& line : kLines) {
        const int set = GetCode(line.param);
        const int read = GetReadback(line.param);
        if (set == read) continue;
        m_nPending.fetch_or(line.param);
        if (!line.text) continue;
        auto value = [&](int code) -> double {
            if (IsVoltage(line.param)) return code * 5.0 / 4095.0 - 2.5;
            if (IsTemperature(line.param)) return Celsius(code);
            if (IsTime(line.param)) return code * 0.04;
            return code;
        };
        LogMessage(0, line.text, set, read, value(set), value(read));
    }
}

void CEHD::WriteRegister(int reg, int value) {
    if (!IsConnected()) return;
    uint8_t bytes[2];
    RegisterBytes(reg, value, bytes);
    ++m_nRegisterWrites;
    if (!Write(bytes, 2)) --m_nRegisterWrites;
    const char* name = reg >= 0 && reg < 30 ? kRegisterNames[reg] : "";
    LogMessage(0, "Отправка команды %s (%d)  значение=%d/0x%02x", name, reg, value, value);
}

void CEHD::WriteWord(int lowReg, int highReg, int code) {
    WriteRegister(lowReg, code & 0x3F);
    WriteRegister(highReg, (code >> 6) & 0x3F);
}

bool CEHD::SendPendingChanges() {
    bool sent = false;
    // Runs a step when its bit is set: its writes, the bit cleared, then
    // the pause. False when the device disconnects during the pause.
    auto step = [&](int bit, uint64_t pauseMs, const auto& writes) {
        if (!IsConnected()) return false;
        if (!(m_nPending & bit)) return true;
        writes();
        m_nPending.fetch_and(~bit);
        sent = true;
        return Pause(pauseMs);
    };
    const int modeRegister = 11 + std::clamp(GetCode(ParMode), 0, 2);
    const bool ok =
        step(ParWorkingVoltage, 5000, [&] { WriteWord(0, 1, GetCode(ParWorkingVoltage)); }) &&
        step(ParCleaningVoltage, 1000, [&] { WriteWord(2, 3, GetCode(ParCleaningVoltage)); }) &&
        step(ParRestorationVoltage, 1000, [&] { WriteWord(4, 5, GetCode(ParRestorationVoltage)); }) &&
        step(ParColumnTemp, 1000, [&] { WriteWord(6, 7, GetCode(ParColumnTemp)); }) &&
        step(ParDetectorTemp, 1000, [&] { WriteWord(22, 23, GetCode(ParDetectorTemp)); }) &&
        step(ParCleaningTime, 1000, [&] { WriteRegister(8, GetCode(ParCleaningTime)); }) &&
        step(ParRestorationTime, 1000, [&] { WriteRegister(9, GetCode(ParRestorationTime)); }) &&
        step(ParDelayTime, 1000, [&] { WriteRegister(10, GetCode(ParDelayTime)); }) &&
        step(ParMode, 0, [&] {
            WriteRegister(modeRegister, 0);
            if (!Pause(2000)) return;
            if (GetCode(ParRange) == 0) {
                WriteRegister(16, 0);
                Pause(4000);
            }
        }) &&
        step(ParRange, 0, [&] {
            if (GetCode(ParRange) == 1) {
                WriteRegister(modeRegister, 0);
                Pause(2000);
            } else {
                WriteRegister(16, 0);
                Pause(4000);
            }
        }) &&
        step(ParDetectorThermostat, 1000, [&] { WriteRegister(GetDetectorThermostat() ? 17 : 18, 0); }) &&
        step(ParColumnThermostat, 1000, [&] { WriteRegister(GetColumnThermostat() ? 20 : 21, 0); }) &&
        step(ParAnalysis, 1000, [&] { WriteRegister(GetCode(ParAnalysis) ? 14 : 15, 0); });
    (void)ok;
    return sent;
}

// ---- The raw-byte log -------------------------------------------------------------------------

void CEHD::OpenRawLog() {
    CloseRawLog();
    const wxString folder = GetProgrammSetup().GetLogFolder();
    if (folder.empty()) return;
    const wxString path = folder + "/" + wxString::Format("EHD%d.out", GetDeviceIndex() + 1);
    m_rawLog = std::fopen(path.utf8_str(), "wb");
    m_nRawBytes = 0;
    m_nLastFrameTick = Now();
}

void CEHD::CloseRawLog() {
    if (m_rawLog) std::fclose(m_rawLog);
    m_rawLog = nullptr;
}

void CEHD::RawLog(uint8_t byte) {
    if (!m_rawLog || m_nRawBytes >= kRawLogLimit) return;
    int written = 0;
    if (byte & 0x80) {
        written = std::fprintf(m_rawLog, "%02x ", byte);
    } else {
        const uint64_t now = Now();
        written = std::fprintf(m_rawLog, "\r\n%5.0f msec    %02x ", static_cast<double>(now - m_nLastFrameTick), byte);
        m_nLastFrameTick = now;
    }
    if (written > 0) m_nRawBytes += written;
}

void RegisterEHD(CDeviceKinds& kinds) {
    kinds.Register({DeviceEHD, GetDeviceKindName(DeviceEHD), true, [] { return std::make_unique<CEHD>(); }});
}
