/*
 * Binds the control board's parameters to the exchange queue and turns its status packets into
 * button events, faults, display text and flap commands. The On... methods only compare a new byte
 * with the stored one and leave atomic flags behind; ReportThermostatFaults, StepKeypad and
 * StepFlap use what they left to act in later steps. An error byte first triggers a re-read of the
 * zone masks, so its faults may be reported several calls later. BindParams has to come before
 * DropUnsupportedParams, which unbinds by the version and modificator read from the board. An
 * unbound parameter has no queue, and several methods test for that.
 */
#include "gc/QuarlenDevBU.h"

#include <algorithm>

#include "base/AppServices.h"
#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceErrorList.h"
#include "devices/SerialADC.h"
#include "gc/ModulBinding.h"
#include "gc/ParamQueue.h"

using namespace gcbind;
using DevBU = CQuarlenParts::DevBU;

// The missing and doubled blanks are deliberate spacing: the text falls into stretches of 20
// characters, 58 in all, and SetDisplayText pads it to 60. An added or removed blank shifts
// everything after it.
const char* const DevBU::kRecordingWarning = "Внимание!Идёт анализПри выборе методики  анализ завершится";

namespace {

constexpr uint64_t kMainsFaultEveryMs = 60000;
// How long ReportErrorByte waits for the zone masks after a changed error byte before it reports
// general faults without a zone.
constexpr uint64_t kMaskPatienceMs = 8000;
constexpr int kMainsFault = 89;
// Registry defaults of the start buttons' channel masks.
constexpr int kButtonMaskDefaults[DevBU::kButtons] = {1, 2, 4, 8, 8, 8, 8, 8};

wxString U8(const char* text) { return wxString::FromUTF8(text); }

}  // namespace

// The masks set here hold until LoadSettings replaces them; button b starts with bit b alone. The
// keypad index and the method count are stored along with the display text, so the board gets
// matching values once the parameters are bound.
DevBU::DevBU(CLogger* log) : m_pLog(log) {
    for (int b = 0; b < kButtons; ++b) m_buttonMasks[static_cast<size_t>(b)] = 1 << b;
    int count = 0;
    const wxString first = MethodTitle(0, &count);
    if (count > 0) {
        m_keypadMethod.SetInt(0);
        SetDisplayText(first);
    } else {
        m_keypadMethod.SetInt(kNoKeypadChoice);
        SetDisplayText(wxString());
    }
    m_methodCount.SetInt(count);
}

DevBU::~DevBU() = default;

// The pointer is loaded once into a local, so a SetLog on another thread cannot change it between
// the test and the use.
CLogger& DevBU::Log() const { CLogger* log = m_pLog; return log ? *log : GetLogger(); }

// The stop and start commands go to the broadcast address, not to the board's own. From access
// level 4 on, the instrument type is bound in LOAD mode instead of RD, and the hardware word, door
// and mains calibration parameters are bound at all; below that level they have no queue and
// ResetParams passes over them.
void DevBU::BindParams(ParamQueue* q, int level) {
    const uint8_t a = kAddress;
    Bind(m_lamps, q, a, ParamLamps, 50, RW, ParamInDev::DisplayHex);
    Bind(m_run, q, a, ParamRun, 49, RW, ParamInDev::DisplayInt);
    Bind(m_stopCommand, q, ParamQueue::kBroadcastFirst, ParamStopCommand, 48, CMD, ParamInDev::DisplayHex);
    Bind(m_startCommand, q, ParamQueue::kBroadcastFirst, ParamStartCommand, 47, CMD, ParamInDev::DisplayHex);
    Bind(m_ignition, q, a, ParamIgnition, 46, CMD);
    Bind(m_operatingTime, q, a, 173, 80, RD, ParamInDev::DisplayInt);
    for (int i = 0; i < kStackSlots; ++i) Bind(m_stack[static_cast<size_t>(i)], q, a, 176 + i, 200, LOAD, ParamInDev::DisplayHex);
    Bind(m_keypadMethod, q, a, ParamKeypadMethod, 25, RW, ParamInDev::DisplayInt);
    Bind(m_methodCount, q, a, ParamMethodCount, 24, RW, ParamInDev::DisplayInt);
    for (int i = 0; i < kDisplayBytes / 4; ++i)
        Bind(m_display[static_cast<size_t>(i)], q, a, ParamDisplay + i, 41, ParamInDev::ModeWrite, ParamInDev::DisplayHex);
    Bind(m_instrumentType, q, a, ParamInstrumentType, 99, level >= 4 ? LOAD : RD, ParamInDev::DisplayInt);
    if (level >= 4) {
        Bind(m_hardware, q, a, ParamHardware, 79, LOAD, ParamInDev::DisplayHex);
        Bind(m_doorPulse, q, a, ParamDoorPulse, 79, LOAD, ParamInDev::DisplayFloat);
        Bind(m_doorDelay, q, a, ParamDoorDelay, 79, LOAD, ParamInDev::DisplayFloat);
        Bind(m_mainsCalibration, q, a, ParamMainsCalibration, 80, CMD, ParamInDev::DisplayFloat);
    }
    Bind(m_discreteModes, q, a, ParamDiscreteModes, 78, LOAD, ParamInDev::DisplayHex);
    Bind(m_relay, q, a, ParamRelay, 21, CMD, ParamInDev::DisplayInt);
    Bind(m_modificator, q, a, ParamQueue::kModificator, 98, RD, ParamInDev::DisplayHex);
    Bind(m_version, q, a, ParamQueue::kFirmwareVersion, 97, RD, ParamInDev::DisplayHex);
    Bind(m_serial, q, a, ParamQueue::kSerialNumber, 96, RD, ParamInDev::DisplayHex);
    for (int i = 0; i < 3; ++i) Bind(m_zoneMasks[static_cast<size_t>(i)], q, a, 96 + i, 87, RD, ParamInDev::DisplayHex);
    Bind(m_flapPosition, q, a, ParamFlapPosition, 15, RW, ParamInDev::DisplayInt);
    Bind(m_flapFixed, q, a, ParamFlapFixed, 14, RW, ParamInDev::DisplayInt);
    Bind(m_pumpForced, q, a, 198, 10, RW, ParamInDev::DisplayInt);
    Bind(m_coolerForced, q, a, 199, 10, RW, ParamInDev::DisplayInt);
    Bind(m_stream, q, a, ParamStream, 63, RW, ParamInDev::DisplayInt);
    Bind(m_stream2, q, a, ParamStream2, 63, RW, ParamInDev::DisplayInt);
    Bind(m_columnBelowDetector, q, a, 174, 80, LOAD, ParamInDev::DisplayInt);
    m_zones.BindAll(q, a, level);
    m_valves.BindParams(q, a);
}

// Call this only once the version and the modificator have been read, since every decision here
// rests on them. Versions compare as hexadecimal words: 0x903 is the one GetVersionText shows as
// 9.03.
void DevBU::DropUnsupportedParams(ParamQueue* q) {
    const int version = GetVersion();
    const unsigned mod = GetModificator();
    // Without its queue this parameter makes GetInputMode return 0, so all four discrete inputs
    // then act as InputCrane.
    if (version < 0x903) m_discreteModes.Unbind();
    if (version < 0x821) {
        m_startCommand.Unbind();
        m_stopCommand.Unbind();
    }
    // Modificator 2 has bit 0 clear and loses only the second stream; modificator 0x100 has its
    // low four bits clear and loses both.
    if ((mod & 1) == 0) m_stream2.Unbind();
    if ((mod & 15) == 0) {
        m_stream.Unbind();
        m_stream2.Unbind();
    }
    m_zones.DropUnsupportedAll(q, version, mod);
    if (version < 0x1400 || version > 0x14FF) m_valves.DropUnsupportedParams(q);
}

void DevBU::LoadSettings(const CRegKey& key) {
    m_popytPodzh = static_cast<int>(RegReadDword(key, "m_PopytPodzh", 5));
    m_closeDoor = static_cast<int>(RegReadDword(key, "CloseDoorFlag", 0));
    m_initDiskret = static_cast<int>(RegReadDword(key, "InitDiskret", 0));
    // Only the low byte of a slot is an address, so anything above it in the registry is cut off
    // here.
    for (int i = 0; i < kStackSlots; ++i)
        m_stack[static_cast<size_t>(i)].SetInt(static_cast<int>(RegReadDword(key, FormatC("AddrStack%02d", i), 0) & 0xFF));
    // Bit c of a mask stands for channel c. The default 8 therefore ties buttons 3 to 7 to channel
    // 3, while buttons 0 to 2 get channels 0 to 2.
    for (int b = 0; b < kButtons; ++b)
        m_buttonMasks[static_cast<size_t>(b)] = static_cast<int>(
            RegReadDword(key, FormatC("StartButton%02dFunc", b), static_cast<uint32_t>(kButtonMaskDefaults[b])));
    m_zones.LoadAll(key);
    m_valves.LoadSettings(key);
}

void DevBU::SaveSettings(const CRegKey& key) {
    RegWriteDword(key, "m_PopytPodzh", static_cast<uint32_t>(m_popytPodzh.load()));
    RegWriteDword(key, "CloseDoorFlag", static_cast<uint32_t>(m_closeDoor.load()));
    RegWriteDword(key, "InitDiskret", static_cast<uint32_t>(m_initDiskret.load()));
    for (int i = 0; i < kStackSlots; ++i)
        RegWriteDword(key, FormatC("AddrStack%02d", i), static_cast<uint32_t>(GetStackAddress(i)));
    for (int b = 0; b < kButtons; ++b)
        RegWriteDword(key, FormatC("StartButton%02dFunc", b), static_cast<uint32_t>(GetButtonMask(b)));
    m_zones.SaveAll(key);
    m_valves.SaveSettings(key);
}

// ---- Status packets ----

void DevBU::OnInputs(uint8_t bits, bool slowStatus) {
    // The exchange returns the previous byte and stores the new one in a single step; the XOR then
    // leaves a 1 for each input that changed. From 0x01 to 0x03 gives 0x02, an event for button 1
    // only.
    const int old = m_lastInputs.exchange(bits);
    const int changed = old ^ bits;
    for (int b = 0; b < (slowStatus ? 3 : 2); ++b)
        if (changed & (1 << b)) m_buttons[static_cast<size_t>(b)] = 1;
    if (!slowStatus) return;
    for (int k = 0; k < 4; ++k) {
        const int bit = 3 + k;
        // This assigns the result even when it is 0, so an event of inputs 3 to 6 lasts only until
        // the next type 4 packet unless it is used before. The other buttons keep their flag until
        // someone clears it.
        m_buttons[static_cast<size_t>(bit)] = InputEdge(k, (old >> bit) & 1, (bits >> bit) & 1);
    }
    if (changed & 0x80) m_buttons[7] = 1;
}

int DevBU::GetInputMode(int k) const {
    if (k < 0 || k > 3 || !m_discreteModes.GetQueue()) return 0;
    // Two bits per input, input 0 lowest. With the word 0x24, input 0 has mode 0, input 1 mode 1,
    // input 2 mode 2 and input 3 mode 0.
    return (m_discreteModes.GetInt() >> (2 * k)) & 3;
}

// A crane input fires on the change to 1, an inverted one on the change to 0, and a button on
// either change.
int DevBU::InputEdge(int k, int oldBit, int newBit) const {
    if (oldBit == newBit) return 0;
    switch (GetInputMode(k)) {
    case InputCrane: return newBit ? 1 : 0;
    case InputCraneInverted: return newBit ? 0 : 1;
    case InputButton: return 1;
    default: return 0;  // the door never starts
    }
}

// A choice runs from the first index other than 0xFF until the index returns to 0xFF. Each new
// index in between replaces the chosen one and asks StepKeypad for a new display text; the return
// to 0xFF asks it to apply the method.
void DevBU::OnKeypadIndex(uint8_t index, bool slowStatus) {
    const int last = m_keypadLast;
    if (index == last) return;
    if (index == kNoKeypadChoice) {
        m_choiceFinished = true;
    } else {
        m_keypadChosen = index;
        m_choiceChanged = true;
    }
    // A choice has just begun: older button events are dropped, so that only buttons pressed
    // during the choice select channels. A fast packet clears just the two buttons it can report.
    if (last == kNoKeypadChoice)
        for (int b = 0; b < (slowStatus ? kButtons : 2); ++b) m_buttons[static_cast<size_t>(b)] = 0;
    m_keypadLast = index;
}

// Bits 0 to 2 each have a zone mask of the same index. The mask is marked for a new read under the
// queue's lock, and the queue is restarted once after all of them.
void DevBU::OnErrorByte(uint8_t byte, ParamQueue* queue) {
    if (byte == m_errorByte) return;
    m_errorByte = byte;
    m_errorTime = GetAcquisitionHost().MonotonicMs();
    bool reread = false;
    for (int i = 0; i < 3; ++i)
        if (byte & (1 << i)) {
            ParamInDev& mask = m_zoneMasks[static_cast<size_t>(i)];
            std::unique_lock<std::recursive_mutex> lock;
            if (queue) lock = std::unique_lock<std::recursive_mutex>(queue->GetLock());
            mask.ClearRetries();
            mask.SetDirty();
            reread = true;
        }
    if (reread && queue) queue->Restart();
    // Raised after the masks are marked pending, because ReportErrorByte takes masks that are not
    // pending as the answer to this byte.
    m_errorChanged = true;
    Log().Printf("Ошибка в приборе ErrByte=%02x", byte);
}

void DevBU::AfterSlowStatus() {
    if (IsVersionRead() && GetVersion() >= 0x703)
        if (TermostatK* oven = m_zones.GetColumnOven()) oven->UpdateFanMode();
}

// ---- Faults ----

void DevBU::ReportThermostatFaults(CDeviceErrorList& faults) {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    const double mains = m_mains;
    // The accepted band, 187 to 242 V, is 220 V less 15 % to 220 V plus 10 %, limits included. The
    // first fault is reported at once, later ones only when more than a minute has passed since
    // the last.
    if ((mains < 187.0 || mains > 242.0) && (!m_bMainsFault || now - m_lastMainsFault > kMainsFaultEveryMs)) {
        faults.Add(kMainsFault, FormatC(" U220=%.2f", mains));
        m_lastMainsFault = now;
        m_bMainsFault = true;
    }
    ReportErrorByte(faults, now);
}

// While the masks are pending or failed and the patience has not run out, nothing is reported and
// m_errorChanged stays set, so the next call tries again. Either way of reporting clears it, which
// gives one report per changed byte.
void DevBU::ReportErrorByte(CDeviceErrorList& faults, uint64_t now) {
    if (!m_errorChanged) return;
    const int byte = m_errorByte;
    const wxString temps = m_zones.GetTemperaturesText();
    const bool masksRead = std::all_of(m_zoneMasks.begin(), m_zoneMasks.end(),
                                       [](const ParamInDev& p) { return !p.IsPendingSet() && !p.IsFailed(); });
    if (masksRead) {
        // Overheat, short circuit, open circuit: mask, zone fault base, text, general fault.
        struct Kind {
            int mask;
            int base;
            const char* text;
            int general;
        };
        // The zone number is added to the base: bit 2 set in the open-circuit mask gives fault 56
        // + 2 = 58. The bases and general codes do not follow the mask order, so keep each row
        // together.
        const Kind kinds[3] = {{0, 48, "Перегрев %s %s", 1}, {1, 64, "КЗ ТСП %s %s", 17}, {2, 56, "Обрыв ТСП %s %s", 9}};
        for (const Kind& k : kinds) {
            const int mask = m_zoneMasks[static_cast<size_t>(k.mask)].GetInt();
            for (int i = 0; i < TermostatSet::kZones; ++i)
                if (mask & (1 << i)) {
                    // A zone without an object is still reported, with its number in place of the
                    // role text.
                    const Termostat* zone = m_zones.GetZone(i);
                    const wxString role = zone ? zone->GetRoleText() : FormatC("%d", i);
                    faults.Add(k.base + i, FormatC(k.text, role.utf8_str().data(), temps.utf8_str().data()));
                }
        }
        // An error bit whose mask names no zone.
        for (const Kind& k : kinds)
            if ((byte & (1 << k.mask)) && m_zoneMasks[static_cast<size_t>(k.mask)].GetInt() == 0) {
                faults.Add(k.general, temps);
                faults.AddCode(38);
            }
        // Cleared only here and in the timeout branch below, after the faults have been added.
        m_errorChanged = false;
    } else if (now - m_errorTime > kMaskPatienceMs) {
        for (int bit = 0; bit < 3; ++bit)
            if (byte & (1 << bit)) faults.Add(bit == 0 ? 1 : bit == 1 ? 17 : 9, temps);
        m_errorChanged = false;
    }
}

// ---- Keypad and flap ----

wxString DevBU::MethodTitle(int n, int* count) {
    // An index past the list, including kNoKeypadChoice when there are fewer files, gives an empty
    // title. The count is filled in either case.
    const std::vector<wxString> titles = GetMethodFileTitles(GetProgrammSetup().GetMethodPath());
    if (count) *count = static_cast<int>(titles.size());
    return n >= 0 && n < static_cast<int>(titles.size()) ? titles[static_cast<size_t>(n)] : wxString();
}

// Encoding comes before the cut, and code page 1251 has one byte per character, so the cut at 60
// never splits a letter. The blanks overwrite the rest of a longer earlier text.
void DevBU::SetDisplayText(const wxString& text) {
    std::string bytes = cp1251::Encode(text);
    bytes.resize(kDisplayBytes, ' ');
    // Four characters share one parameter: byte 5 goes to byte 1 of parameter 301.
    for (int j = 0; j < kDisplayBytes; ++j)
        m_display[static_cast<size_t>(j / 4)].SetByte(j % 4, static_cast<uint8_t>(bytes[static_cast<size_t>(j)]));
}

// Works in two stages: a changed index updates the display, and a finished choice sets the method
// on the channels whose buttons were pressed meanwhile.
void DevBU::StepKeypad(CSerialADC& driver) {
    const int channels = std::min(4, driver.GetChannelCount());
    auto anyRecording = [&] {
        for (int c = 0; c < channels; ++c)
            if (driver.GetChannel(c)->IsRecording()) return true;
        return false;
    };
    if (m_choiceChanged.exchange(false) && m_keypadLast != kNoKeypadChoice) {
        int count = 0;
        const wxString title = MethodTitle(m_keypadChosen, &count);
        SetDisplayText(anyRecording() ? U8(kRecordingWarning) : title);
        m_methodCount.SetInt(count);
    }
    // The exchange comes first and consumes the flag, so a choice that ends while a channel
    // records is not applied later.
    if (!m_choiceFinished.exchange(false) || anyRecording()) return;
    const int chosen = m_keypadChosen;
    const wxString title = MethodTitle(chosen);
    // Channel 3 is chosen with button 7, not button 3; bits 3 to 6 of the input byte belong to the
    // discrete inputs.
    static constexpr int kChannelButtons[4] = {0, 1, 2, 7};
    for (int c = 0; c < channels; ++c) {
        std::atomic<int>& flag = m_buttons[static_cast<size_t>(kChannelButtons[c])];
        // The press is consumed before the title is checked, so it does not linger as a button
        // event when the chosen index has no method file.
        if (!flag.exchange(0)) continue;
        if (title.empty()) continue;
        if (CADCManager* manager = driver.GetManager())
            manager->SetChannelMethod(driver.GetDeviceIndex(), c, title, &driver);
        m_keypadMethod.SetInt(chosen);
    }
}

// Closing is gradual: the first held call fixes the flap at its present position and the following
// ones lower the command step by step. As soon as the hold ends the flap is released, and the next
// hold starts again from the position measured then.
void DevBU::StepFlap(int state) {
    const TermostatK* oven = m_zones.GetColumnOven();
    const bool analysis = state >= StateAnalysis && state <= 14;
    const bool held = m_closeDoor != 0 && (analysis || (oven && oven->IsReady()));
    if (!held) {
        m_flapRunning = false;
        m_flapFixed.SetInt(0);
        return;
    }
    if (!m_flapRunning) {
        m_flapRunning = true;
        // Percent become position units, 7600 for fully open. At 50 % the command starts at 3800
        // and, at 5 per call, reaches 0 after 760 calls.
        m_flapCommand = static_cast<int>(m_flap * 7600.0f / 100.0f);
        m_flapPosition.SetInt(m_flapCommand);
        m_flapFixed.SetInt(1);
        return;
    }
    m_flapCommand = std::max(0, m_flapCommand - 5);
    // Positions are passed on only once the fixing write is done. The command keeps falling
    // meanwhile, so the first position sent afterwards may be more than 5 lower.
    if (m_flapFixed.IsDone()) m_flapPosition.SetInt(m_flapCommand);
}

// ---- Buttons ----

bool DevBU::IsButtonInMask(int b, int c) const {
    // The range tests stand before the shift and the lookup, so a button or channel out of range
    // simply answers false.
    return b >= 0 && b < kButtons && c >= 0 && c < 8 && (GetButtonMask(b) & (1 << c)) != 0;
}

int DevBU::GetButtonMask(int b) const { return b >= 0 && b < kButtons ? m_buttonMasks[static_cast<size_t>(b)].load() : 0; }

void DevBU::SetButtonMask(int b, int mask) {
    if (b >= 0 && b < kButtons) m_buttonMasks[static_cast<size_t>(b)] = mask;
}

bool DevBU::AnyButtonEvent() const {
    return std::any_of(m_buttons.begin(), m_buttons.end(), [](const std::atomic<int>& f) { return f.load() != 0; });
}

int DevBU::GetButtonEvent(int b) const { return b >= 0 && b < kButtons ? m_buttons[static_cast<size_t>(b)].load() : 0; }

void DevBU::ClearButtonEvents() {
    for (auto& f : m_buttons) f = 0;
}

// ---- Board state ----

bool DevBU::AreZonesReady(uint32_t& bits) const {
    if (m_zones.AreAllReady()) return true;
    // The bit is only added; whatever other devices put into the caller's word stays.
    bits |= 0x8000;
    return false;
}

void DevBU::Clear() {
    // With the stored byte back at 0, a fault that persists counts as a change in the next status
    // packet and is read and reported anew.
    m_errorByte = 0;
    m_errorTime = 0;
    m_errorChanged = false;
    m_lamps.SetInt(0);
    m_zones.ClearFrozenFlags();
}

// Clears the retry count of each slot and asks for a fresh load. The lock is taken per slot and
// released before the queue is restarted.
void DevBU::RearmAddressStack() {
    for (ParamInDev& p : m_stack) {
        std::unique_lock<std::recursive_mutex> lock;
        if (p.GetQueue()) lock = std::unique_lock<std::recursive_mutex>(p.GetQueue()->GetLock());
        p.ClearRetries();
        p.RequestLoad();
    }
    if (!m_stack.empty() && m_stack[0].GetQueue()) m_stack[0].GetQueue()->Restart();
}

// ResetParams reaches only what is listed here, so a new parameter of the board must be added. The
// zones and the valve block bind their own parameters and are not included.
std::vector<CQuarlenParts::ParamInDev*> DevBU::OwnParams() {
    std::vector<ParamInDev*> params = {&m_lamps,        &m_run,          &m_stopCommand,   &m_startCommand, &m_ignition,
                                       &m_operatingTime, &m_keypadMethod, &m_methodCount,   &m_instrumentType,
                                       &m_hardware,      &m_discreteModes, &m_relay,        &m_modificator,  &m_version,
                                       &m_serial,        &m_flapPosition, &m_flapFixed,     &m_pumpForced,   &m_coolerForced,
                                       &m_stream,        &m_stream2,      &m_doorPulse,     &m_doorDelay,    &m_mainsCalibration};
    for (ParamInDev& p : m_stack) params.push_back(&p);
    for (ParamInDev& p : m_display) params.push_back(&p);
    for (ParamInDev& p : m_zoneMasks) params.push_back(&p);
    params.push_back(&m_columnBelowDetector);
    return params;
}

void DevBU::ResetParams() {
    ParamQueue* queue = nullptr;
    for (ParamInDev* p : OwnParams()) {
        ParamQueue* q = p->GetQueue();
        if (!q) continue;
        queue = q;
        std::lock_guard<std::recursive_mutex> lock(q->GetLock());
        p->ClearRetries();
        // Parameters that load first are loaded again, and the rest become pending. Commands get
        // only their retry count cleared, since marking them pending would send them to the board
        // again.
        if (p->GetMode() & ParamInDev::ModeLoadFirst)
            p->RequestLoad();
        else if (!(p->GetMode() & ParamInDev::ModeCommand))
            p->SetDirty();
    }
    if (queue) queue->Restart();
}

int DevBU::GetStackAddress(int slot) const {
    return slot >= 0 && slot < kStackSlots ? m_stack[static_cast<size_t>(slot)].GetInt() & 0xFF : 0;
}

void DevBU::SetStackAddress(int slot, int address) {
    if (slot >= 0 && slot < kStackSlots) m_stack[static_cast<size_t>(slot)].SetInt(address & 0xFF);
}

// One lock covers both calls, so the exchange cannot come between the new word and its pending
// mark. An unbound lamp parameter has no queue and needs no lock.
void DevBU::TestLamps(int word) {
    std::unique_lock<std::recursive_mutex> lock;
    if (m_lamps.GetQueue()) lock = std::unique_lock<std::recursive_mutex>(m_lamps.GetQueue()->GetLock());
    m_lamps.SetInt(word);
    m_lamps.SetDirty();
}

void DevBU::SetInstrumentType(int type) {
    m_instrumentType.SetInt(type);
    // The modificator is marked for another read, so that the checks built on it do not keep using
    // the value from before the change.
    m_modificator.SetDirty();
}

// Changes one bit and keeps the others: word 5 with bit 1 switched on becomes 7. The word must
// have been loaded from the board first, or the other bits written back are not the board's.
void DevBU::SetHardwareBit(int bit, int on) {
    const int word = m_hardware.GetInt();
    m_hardware.SetInt(on ? word | (1 << bit) : word & ~(1 << bit));
}

int DevBU::GetZoneCount() const {
    if (!IsVersionRead()) return 0;
    return GetVersion() < 0x701 ? 5 : 8;
}

// ---- Texts ----

wxString DevBU::GetVersionText() const { return FormatC("%x.%02x", GetVersion() / 256, GetVersion() % 256); }
// The serial word carries two values: 0x7C000123 gives the serial number 000123 here and the
// address 7c in GetAddressText.
wxString DevBU::GetSerialNumberText() const { return FormatC("%06x", m_serial.GetInt() & 0xFFFFFF); }
wxString DevBU::GetAddressText() const { return FormatC("%02x", (m_serial.GetWord() >> 24) & 0xFF); }
wxString DevBU::GetModificatorText() const { return FormatC("%d", m_modificator.GetInt()); }

wxString DevBU::GetInstrumentKindText() const {
    const unsigned m = GetModificator();
    static const char* const kKinds[] = {"лабораторный", "ПГХ-Кварлен 220В", "ПГХ-Кварлен 24В", "", "Tolvik 220В", "Tolvik 24В"};
    const unsigned low = m & 15;
    // The low four bits choose the entry, and values of 6 and above give an empty text instead of
    // reading past the table. Modificator 0x104 takes entry 4 and gets the suffix of bit 0x100.
    wxString text = low < 6 ? U8(kKinds[low]) : wxString();
    if (m & 0x100) text += U8(" Улучшено 220В");
    return text;
}
