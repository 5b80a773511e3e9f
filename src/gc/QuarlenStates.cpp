// The gas chromatograph's operating state machine: one step after every
// good packet (receive thread), the state changes with their entry actions,
// the run of a channel, the instrument's start buttons, the lamps and the
// not-ready bits with their texts.
#include <algorithm>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/RemoteMessages.h"
#include "devices/ADCChannel.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenBoards.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenGas.h"
#include "gc/QuarlenTermostat.h"

namespace {

wxString U8(const char* text) { return wxString::FromUTF8(text); }

// Loops over the gas channels go through sixteen slots and skip the empty ones.
constexpr int kGasChannels = 16;
// Counted from the start of the exchange threads; StatePreparing is not left before it has passed.
constexpr uint64_t kThreadsSettleMs = 5000;
// Replaces the user's readiness delay in StateAfterGasEconomy.
constexpr uint64_t kEconomySettleMs = 5000;
// A run starts at full gas flow; this long after its start the economy cap may be switched on.
constexpr uint64_t kEconomyAfterStartMs = 15000;
// Five minutes in StateReady without a state change, then channels in economy mode bring the
// instrument into StateGasEconomy.
constexpr uint64_t kEconomyIdleMs = 300000;
// Interval between two attempts to leave StateError.
constexpr uint64_t kRecoveryMs = 60000;
// The ignition window and its marks.
constexpr uint64_t kIgnitionGasOffMs = 3000;
// The marks must keep their order, 3000 < 25000 < 30000, because StepIgnition divides its window
// by them.
constexpr uint64_t kIgnitionCheckMs = 25000;
constexpr uint64_t kIgnitionWindowMs = 30000;
// Command bases of the main window.
constexpr int kCommandStart = 40020;
// Start commands run from 40020, so device index times kMaxChannels plus channel must stay below
// 160. Otherwise a start would fall into the stop range.
constexpr int kCommandStop = 40180;

// Not-ready bits.
enum : uint32_t {
    // Set in state 2 while a flame detector's zone is not yet stable; ignition does not begin
    // before it clears.
    kBitFlameZone = 0x1,
    kBitDelay = 0x20,
    kBitIgnition = 0x4000,
    kBitZones = 0x8000,
    kBitPressure = 0x10000,
    kBitZoneNames = 0x20000,
    kBitDtpVersion = 0x40000,
    kBitFlameSignal = 0x100000,
    kBitEconomy = 0x200000,
    // Read back from the previous packet by StepConductivityDetectors, which switches detector
    // bridges off while it is set.
    kBitNoInlet = 0x800000,
};

// The readiness texts in the order they are listed.
struct BitText {
    uint32_t bit;
    const char* text;
};
// Literals are used for bits that exist once per detector. StepConductivityDetectors builds them
// by shifting, for instance 0x2 << n, so the four entries of a group must stay in step with those
// shifts.
constexpr BitText kBitTexts[] = {
    {0x40000, "Определяется версия усилителя ДТП\r\n"},
    {0x2, "Ожидание стабилизации температуры ДТП-1\r\n"},
    {0x4, "Ожидание стабилизации температуры ДТП-2\r\n"},
    {0x8, "Ожидание стабилизации температуры ДТП-3\r\n"},
    {0x10, "Ожидание стабилизации температуры ДТП-4\r\n"},
    {0x40, "Перегрев спирали ДТП-1\r\n"},
    {0x80, "Перегрев спирали ДТП-2\r\n"},
    {0x100, "Перегрев спирали ДТП-3\r\n"},
    {0x200, "Перегрев спирали ДТП-4\r\n"},
    {0x400, "Подготовка напряжения моста ДТП-1\r\n"},
    {0x800, "Подготовка напряжения моста ДТП-2\r\n"},
    {0x1000, "Подготовка напряжения моста ДТП-3\r\n"},
    {0x2000, "Подготовка напряжения моста ДТП-4\r\n"},
};

}  // namespace

// ---- Readiness ----

bool CQuarlen::IsFlameOk() { return m_board.GetInstrumentTypeParam().GetInt() != 0 || m_modules.AreAllFlamesOk(); }

// Adds the reasons to notReady without clearing it, so the caller must supply the starting value.
// It also has a side effect: a failed test restarts both settling timers, even if the caller
// throws the bits away.
bool CQuarlen::CheckReady(uint32_t& notReady, bool checkFlame) {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    bool ok = m_board.AreZonesReady(notReady);
    // The call stands left of && so that it runs after a failed zone test too; swapped, the
    // modules' reasons would be missing from the text.
    ok = m_modules.AreAllReady(notReady) && ok;
    if (checkFlame && !IsFlameOk()) {
        notReady |= kBitFlameSignal;
        ok = false;
    }
    if (!ok) {
        // Both waiting times are measured from the last failed test, so a short disturbance starts
        // them afresh.
        m_lastBreakMs = now;
        m_lastEconomyBreakMs = now;
        return false;
    }
    // After economy the fixed five seconds apply, not the user's delay.
    if (m_state == StateAfterGasEconomy) {
        if (now - m_lastEconomyBreakMs > kEconomySettleMs) return true;
        notReady |= kBitEconomy;
        return false;
    }
    // An instrument that is already ready does not wait again. Otherwise the time must exceed the
    // delay: with 30 seconds, 30000 ms still waits and 30001 ms is ready. A negative delay counts
    // as 0.
    if (m_state == StateReady || now - m_lastBreakMs > static_cast<uint64_t>(std::max(m_readinessDelay.load(), 0)) * 1000)
        return true;
    notReady |= kBitDelay;
    return false;
}

wxString CQuarlen::GetReadinessText() const {
    // One copy of the bits is used throughout, so the text stays consistent if the receive thread
    // stores new ones meanwhile.
    const uint32_t bits = m_notReady;
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    wxString text;
    if (bits & kBitFlameZone) {
        text += U8("Ожидание прогрева пламенного детектора ");
        // Starts at -1 so that a zone with 0 seconds left is still named. The zone with the
        // longest wait is shown, and the first of them on a tie.
        int longest = -1;
        wxString zoneName;
        for (int z = 0; z < TermostatSet::kZones; ++z)
            if (const Termostat* zone = m_board.GetZones().GetZone(z); zone && zone->IsFlameDetectorZone()) {
                const int left = zone->GetStabilisationSecondsLeft();
                if (left > longest) {
                    longest = left;
                    zoneName = zone->GetRoleText();
                }
            }
        if (longest >= 0) text += FormatC("%s (%d сек.)", zoneName.utf8_string().c_str(), longest);
        text += "\r\n";
    }
    for (const BitText& t : kBitTexts)
        if (bits & t.bit) text += U8(t.text);
    if (bits & kBitIgnition) {
        // The window may be restarted after now was read. The unsigned difference then wraps, and
        // the signed cast turns it back into a small negative number; the cap below keeps the
        // display at 30. With 12000 ms elapsed it shows 18.
        const int64_t since = static_cast<int64_t>(now - m_ignitionWindowMs);
        text += FormatC("Выдержка перед поджигом %d сек.\r\n",
                        static_cast<int>(std::min<int64_t>(30, (static_cast<int64_t>(kIgnitionWindowMs) - since) / 1000)));
    }
    if (bits & kBitDelay) {
        // The bits are the last packet's: a delay that has run out since
        // shows nought until the next packet makes the instrument ready.
        // Only a delay set below nought is the setting's fault.
        const int delay = m_readinessDelay;
        // Whole elapsed seconds are subtracted: a delay of 30 after 12400 ms leaves 18.
        const int left = delay - static_cast<int>((now - m_lastBreakMs) / 1000);
        text += delay < 0 ? U8("m_PredNoDopuskTime задан некорректно")
                          : FormatC("Задержка перед готовностью %d сек.\r\n", std::max(left, 0));
    }
    if (bits & kBitEconomy)
        text += FormatC("Ожидание стабилизации в режиме экономии ГН %d сек.\r\n",
                        static_cast<int>((static_cast<int64_t>(kEconomySettleMs) - static_cast<int64_t>(now - m_lastEconomyBreakMs)) / 1000));
    if (bits & 0x400000) text += U8("Испаритель не герметичен.\r\n");
    if (bits & kBitNoInlet) text += U8("Нет давления на входе.\r\n");
    if (bits & kBitZones) text += U8("Температуры вне нормы.\r\n");
    if (bits & kBitPressure) {
        text += U8("Недостаточное давление\r\n");
        for (int n = 0; n < kGasChannels; ++n) {
            const auto channel = m_modules.GetGasChannel(n);
            // Takes the channel's bits only because IsReady needs a target; the listing must not
            // alter m_notReady.
            uint32_t scratch = 0;
            if (!channel || channel->IsReady(scratch)) continue;
            text += FormatC("%d. %s: Q=%.1f Vкл=%.1f Pвх=%.3f Pвых=%.3f;\r\n", channel->GetStatusSlot() + 1,
                            m_modules.GetGasChannelTitle(n).utf8_string().c_str(), channel->GetFlowMeasured(),
                            channel->GetValveVoltage(), channel->GetPinMeasured(), channel->GetPoutMeasured());
        }
    }
    if (bits & kBitZoneNames) text += U8("Загружаются названия темп. зон.\r\n");
    if (bits & 0x80000) text += U8("Температуры доп. зон вне нормы.\r\n");
    if (bits & kBitFlameSignal) text += U8("Сигнал пламенных детекторов слишком низкий.\r\n");
    if (bits & 0x1000000) text += U8("Температура прогр. испарителя вне нормы.\r\n");
    return text;
}

// ---- Lamps ----

int CQuarlen::CountRecordingDetectorChannels(int first, int last) const {
    // Both ends are included and the channel count cuts the range off. With last below first the
    // result is 0.
    int n = 0;
    for (int c = first; c <= last && c < GetChannelCount(); ++c)
        if (GetChannel(c)->IsRecording()) ++n;
    return n;
}

// Builds the lamp word from the recording channels and the state. It changes nothing itself; the
// callers compare, store and send the word.
int CQuarlen::ComputeIndicatorWord() const {
    int word = 0;
    const bool feature = m_board.HasAnalysisLamps();
    // With separate analysis lamps a recording channel lights its own bit plus the common 0x08, so
    // channels 0 and 2 give 0xA8. Without them channels 0 and 1 give 0x18 and channel 2 has no
    // lamp.
    static const int kWith[] = {0x20, 0x40, 0x80};
    static const int kWithout[] = {0x08, 0x10, 0};
    for (int c = 0; c < 3; ++c)
        if (GetChannel(c)->IsRecording()) word |= feature ? kWith[c] | 0x08 : kWithout[c];
    switch (m_state) {
    case StatePreparing:
    case 2:
    case 3:
        word |= 0x101;
        break;
    case 4:
        word |= 0x001;
        break;
    case StateReady:
        word |= 0x002;
        break;
    case 6: {
        // During a run the ready lamp is lit as well if the oven is isothermal and a detector's
        // channel is still free: with three detectors and two recording, 2 < 3 adds 0x002.
        const TermostatK* oven = m_board.GetZones().GetColumnOven();
        const int detectors = m_modules.CountDetectors();
        if (oven && oven->IsIsothermal() && detectors > 0 &&
            CountRecordingDetectorChannels(0, detectors - 1) < detectors)
            word |= 0x002;
        break;
    }
    case 17:
        word |= 0x20000;
        break;
    case StateError:
        word |= 0x404;
        break;
    case StateWaitingForInjection:
        word |= 0x103;
        break;
    case StateGasEconomy:
        // Uses the result that StepStateMachine stores just before it asks for the word.
        word |= m_lastEconomyReady ? 0x202 : 0x001;
        break;
    case StateAfterGasEconomy:
        word |= 0x303;
        break;
    default:
        break;
    }
    return word;
}

// ---- State changes ----

bool CQuarlen::AnyGasEconomyMode() const {
    for (int n = 0; n < kGasChannels; ++n)
        if (const auto channel = m_modules.GetGasChannel(n); channel && static_cast<int>(channel->GetMode()) == GasChannel::ModeEconomy)
            return true;
    return false;
}

void CQuarlen::SetEconomy(bool on) {
    // The flag is set even if no channel is in economy mode; the cap is applied to those that are.
    // The mode is a float in the driver, hence the cast before comparing.
    m_bEconomy = on;
    for (int n = 0; n < kGasChannels; ++n)
        if (const auto channel = m_modules.GetGasChannel(n); channel && static_cast<int>(channel->GetMode()) == GasChannel::ModeEconomy)
            channel->GetSetpointParam().SetCap(on);
}

// Reaches the gas channels whatever their mode. StepIgnition passes its attempt counter as the
// step, and the entry into several states switches the mode off again.
void CQuarlen::SetIgnitionMode(bool on, int step) {
    for (int n = 0; n < kGasChannels; ++n)
        if (const auto channel = m_modules.GetGasChannel(n)) channel->GetSetpointParam().SetDerivation(on, step);
}

void CQuarlen::SetState(int state) {
    // Serialises state changes from different threads; being recursive, it lets the thread that
    // holds it call in again.
    std::lock_guard<std::recursive_mutex> lock(m_stateLock);
    const int old = m_state;
    // Setting the current state does nothing, so callers may repeat it on each packet without
    // running the entry actions, messages or timers again.
    if (old == state) return;
    // Readiness as the host sees it. State 6 counts as ready when the instrument may start further
    // channels during analysis, so going from StateReady to 6 then sends no change of readiness.
    auto ready = [this](int s) { return s == StateReady || (s == 6 && IsReadyDuringAnalysis()); };
    CAcquisitionHost& host = GetAcquisitionHost();
    const auto device = static_cast<uint32_t>(GetDeviceIndex());
    if (ready(old) != ready(state)) host.Broadcast(TalveroReadyMessage, device, ready(state) ? 1 : 0);
    host.Broadcast(TalveroDeviceModeMessage, device, state);
    // The idle time before economy is measured from here.
    m_stateChangeMs = host.MonotonicMs();
    // Must precede the lamp word, which is computed from m_state.
    m_state = state;
    m_lamps = ComputeIndicatorWord();
    m_board.WriteLamps(m_lamps);
    EnterState(state, old);
}

// Runs under SetState's lock after the new state is stored. States without a case need no entry
// action.
void CQuarlen::EnterState(int state, int) {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    TermostatSet& zones = m_board.GetZones();
    auto extraZones = [this](auto action) {
        // The first empty index ends the loop, so extra zones must be numbered without gaps; the
        // heated zones below are scanned in full and gaps are skipped.
        for (int n = 0;; ++n) {
            const auto zone = m_modules.GetKranTermostat(n);
            if (!zone) break;
            action(*zone);
        }
    };
    auto heatedZones = [&zones](auto action) {
        for (int z = 0; z < TermostatSet::kZones; ++z)
            if (Termostat* zone = zones.GetZone(z)) action(*zone);
    };
    auto bridgesOff = [this] {
        for (int n = 0; n < 4; ++n)
            if (const auto dtp = std::dynamic_pointer_cast<DevDtp>(m_modules.GetDetector(n))) dtp->SwitchBridgeOff();
    };
    switch (state) {
    case StatePreparing:
        // Clears the fault list, without which the next packet's step would find the old faults
        // and return to StateError.
        ClearAllFaults();
        heatedZones([](Termostat& z) { z.TurnOn(); });
        extraZones([](Termostat& z) { z.TurnOn(); });
        break;
    case 2:
        LogMessage(MessageFlashing::Event, "Подготовка к поджигу");
        SetIgnitionMode(false, 0);
        break;
    case 3:
        LogMessage(MessageFlashing::Event, "Поджиг");
        m_ignitionCounter = 0;
        m_ignitionPhase = 0;
        m_board.SetIgnitionAttempt(0);
        // Backdates the window by 25 seconds, so the flame is tested on one of the next packets
        // and the first attempt need not wait out a whole window. If the clock is still below
        // 25000 the unsigned value wraps, and the later subtraction still gives the right age.
        m_ignitionWindowMs = now - kIgnitionCheckMs;
        SetIgnitionMode(false, 0);
        break;
    case 4:
        LogMessage(MessageFlashing::Event, "Подготовка температур и газов");
        SetIgnitionMode(false, 0);
        // Makes the readiness delay count from the entry into state 4, not from an older
        // disturbance.
        m_lastBreakMs = now;
        break;
    case StateReady:
        m_board.ClearButtonEvents();
        PlayEventSound(SoundReady);
        SetEconomy(false);
        LogMessage(MessageFlashing::Event, "Готов к записи");
        break;
    case 6:
        m_board.ClearButtonEvents();
        m_analysisStartMs = now;
        // Allows StepStateMachine one switch to economy during this run, timed from
        // m_analysisStartMs.
        m_bEconomyAfterStart = true;
        break;
    case 17:
        LogMessage(MessageFlashing::Event, "Охлаждение");
        m_board.GetRunParam().SetInt(0);
        // Clears the set temperatures, the extra zones' below included, so heating needs new set
        // points after cooling.
        zones.ClearAllSetTemps();
        bridgesOff();
        extraZones([](Termostat& z) { z.SetSetTemp(0.0f); });
        break;
    case StateError: {
        LogMessage(MessageFlashing::Event, "Ошибка в приборе");
        const auto faults = GetErrorList().GetFaults();
        // 43 is the code that ReportFrozenZones adds. The command is sent if it is the last fault
        // in the list.
        if (!faults.empty() && faults.back().GetCode() == 43) SendBoardCommand();
        break;
    }
    case StateGasEconomy:
        m_board.ClearButtonEvents();
        PlayEventSound(SoundReady);
        SetEconomy(true);
        LogMessage(MessageFlashing::Event, "Режим экономии");
        break;
    case StateAfterGasEconomy:
        SetEconomy(false);
        LogMessage(MessageFlashing::Event, "Подготовка температур и газов после режима экономии");
        SetIgnitionMode(false, 0);
        // Starts the five second settling time of CheckReady for this state.
        m_lastEconomyBreakMs = now;
        break;
    case StatePressureOutOfRange:
        LogMessage(MessageFlashing::Event, "Ожидание подачи газа");
        // Switches the heating off and leaves the set temperatures to be used again: when the gas
        // is back the machine goes to StatePreparing, whose entry turns the zones on.
        heatedZones([](Termostat& z) { z.TurnOff(); });
        m_board.GetRunParam().SetInt(0);
        extraZones([](Termostat& z) { z.TurnOff(); });
        bridgesOff();
        break;
    default:
        break;
    }
}

// ---- The run of a channel ----

void CQuarlen::StartChannel(CADCChannel* channel) {
    if (!channel) return;
    const int c = channel->GetIndex();
    // The run flag belongs to the instrument, not the channel; StopChannel clears it when no other
    // channel records.
    m_board.GetRunParam().SetInt(1);
    m_board.GetValveBlock().OnRecordStart(c);
    for (const auto& module : m_modules.GetModules()) module->OnRecordStart(c);
    m_board.GetStartCommand().SetInt(1 << c);
    // Clears the channel's stop bit and tests its old value in one atomic step. If it was set, the
    // stop command is withdrawn so that it cannot end the new run. For channel 2 the bit is 4.
    if (const uint32_t bit = 1u << c; m_exchangeStopBits.fetch_and(~bit) & bit) m_board.GetStopCommand().Withdraw(1 << c);
    if (channel->IsCommandedStart()) m_modules.MoveSyncedCranes(1, c);
    LogMessage(MessageFlashing::Info, "Начало записи по %d каналу на приборе %s", c + 1,
               GetDisplayName().utf8_string().c_str());
    // When a second channel joins a run the state is already 6, so nothing happens here and the
    // analysis time still counts from the first channel.
    SetState(6);
}

void CQuarlen::StopChannel(CADCChannel* channel) {
    if (!channel) return;
    const int c = channel->GetIndex();
    if (channel->IsCommandedStart()) m_modules.MoveSyncedCranes(0, c);
    LogMessage(MessageFlashing::Info, "Останов записи по %d каналу на %s", c + 1, GetDisplayName().utf8_string().c_str());
    m_board.GetValveBlock().OnRecordStop(c);
    for (const auto& module : m_modules.GetModules()) module->OnRecordStop(c);
    // Withdraws the channel's start before the stop is set, the mirror image of StartChannel.
    m_board.GetStartCommand().Withdraw(1 << c);
    m_exchangeStopBits.fetch_and(~(1u << c));
    m_board.GetStopCommand().SetInt(1 << c);
    // A run that ends before the economy time is up must not switch the cap on afterwards.
    m_bEconomyAfterStart = false;
    // While another channel records, only the lamps are updated; the run flag and state 6 remain.
    for (int other = 0; other < 4; ++other)
        if (other != c && GetChannel(other)->IsRecording()) {
            m_lamps = ComputeIndicatorWord();
            m_board.WriteLamps(m_lamps);
            return;
        }
    m_board.GetRunParam().SetInt(0);
    const TermostatK* oven = m_board.GetZones().GetColumnOven();
    uint32_t bits = 0;
    // An isothermal oven has no cooling to wait for, so a ready instrument skips the preparation
    // and can start again at once. The bits are discarded here; the next packet gathers its own.
    if (oven && oven->IsIsothermal() && CheckReady(bits, true))
        SetState(AnyGasEconomyMode() ? StateGasEconomy : StateReady);
    else
        SetState(StatePreparing);
}

// ---- The buttons ----

void CQuarlen::StartButtons() {
    // While a choice from the keypad is pending, the buttons are not evaluated and their events
    // stay.
    if (m_board.GetKeypadChoice() != DevBU::kNoKeypadChoice) return;
    uint32_t start = 0;
    const int state = m_state;
    if (state == StateReady || (state == 6 && IsReadyDuringAnalysis())) {
        for (int b = 0; b < DevBU::kButtons; ++b) {
            const int mask = m_board.GetButtonMask(b) & 0xFF;
            // A pressed button requests the channels of its mask without further tests at this
            // point.
            if (m_board.GetButtonEvent(b)) {
                start |= static_cast<uint32_t>(mask);
                continue;
            }
            if (mask == 0) continue;
            // Without a press, the group is requested once its channels are all idle, in count
            // range and allowed to start. For mask 0x05, channel 2 not being allowed holds channel
            // 0 back as well.
            bool all = true;
            for (int c = 0; c < kChannels && all; ++c)
                if (mask & (1 << c)) {
                    const CADCChannel* channel = GetChannel(c);
                    all = !channel->IsRecording() && channel->IsCountInRange() && channel->IsStartAllowed();
                }
            if (all) start |= static_cast<uint32_t>(mask);
        }
    }
    if (m_rovel.IsUsed()) {
        const int injection = m_rovel.TakeInjection();
        const int sync = m_rovel.GetSyncChannel();
        if (sync >= 0 && sync < 4) {
            const CADCChannel* channel = GetChannel(sync);
            if (!channel->IsWaitingForStart() && !channel->IsRecording()) {
                // A start of the autosampler's channel becomes the start of its series, and the
                // channel itself begins when an injection is reported. With channel 1 and a
                // request of 0x03, 0x01 remains; the injection later adds 0x02.
                if (start & (1u << sync)) {
                    start &= ~(1u << sync);
                    m_rovel.StartSeries();
                }
                if (injection) start |= 1u << sync;
            }
        }
    }
    // Read again because the autosampler calls above may have taken time. Outside the listed
    // states nothing is started or stopped, and the button events are not cleared here.
    const int now = m_state;
    if (!((now >= StateReady && now <= 14) || now == StateWaitingForInjection || now == StatePressureOutOfRange)) return;
    uint32_t stop = 0;
    for (int b = 0; b < DevBU::kButtons; ++b)
        if (m_board.GetButtonEvent(b)) stop |= static_cast<uint32_t>(m_board.GetButtonMask(b) & 0xFF);
    const int base = GetDeviceIndex() * kMaxChannels;
    CADCManager* manager = GetManager();
    for (int c = 0; c < kChannels; ++c) {
        CADCChannel* channel = GetChannel(c);
        // A recording channel looks at the stop mask alone and an idle one at the start mask, so
        // one press cannot stop and restart the same channel in one pass.
        if (channel->IsRecording()) {
            // The time condition keeps the press that started a recording from ending it at its
            // very beginning.
            if ((stop & (1u << c)) && channel->GetLastPointTime() > 0.1 && manager)
                manager->SendCommand(kCommandStop + base + c, this);
        } else if ((start & (1u << c)) && channel->IsInUse()) {
            // A channel already waiting is confirmed directly; others are started by a command
            // through the manager.
            if (channel->IsWaitingForStart())
                ConfirmStartChannels(1 << c);
            else if (manager)
                manager->SendCommand(kCommandStart + base + c, this);
        }
    }
    // Cleared after both uses, since the same events serve as start and as stop requests.
    m_board.ClearButtonEvents();
}

// ---- The step ----

bool CQuarlen::FlameLost() {
    // With no ignition attempts configured a missing flame is not acted on. Otherwise the machine
    // goes back to state 2, and true tells the caller to end its step.
    if (m_board.GetIgnitionAttempts() <= 0 || IsFlameOk()) return false;
    LogMessage(MessageFlashing::Warning, "- Неожиданно пропало пламя: %s", GetStatusLine(-1).utf8_string().c_str());
    SetState(2);
    return true;
}

void CQuarlen::ReportFrozenZones() {
    TermostatSet& zones = m_board.GetZones();
    if (!zones.AnyReadingFrozen()) return;
    std::string text = " Выявлен сбой АЦП по следующим зонам:";
    // Collects the frozen zones in one fault; the zone numbers in its text count from 1.
    for (int z = 0; z < TermostatSet::kZones; ++z)
        if (const Termostat* zone = zones.GetZone(z); zone && zone->IsFrozen())
            text += FormatCStd("Зона-%d (%s) ", z + 1, zone->GetRoleText().utf8_string().c_str());
    text += zones.GetTemperaturesText().utf8_string();
    GetErrorList().Add(43, wxString::FromUTF8(text));
}

void CQuarlen::StepZoneNames() {
    TermostatSet& zones = m_board.GetZones();
    // Settles once where the zone names come from: -2 waits for the version, -1 for the names, and
    // 0 or 1 is final. 0 means default roles were set, 1 that the instrument's own result is kept.
    switch (m_zoneCheck) {
    case -2:
        if (m_board.GetVersionParam().IsPending()) return;
        // Boards below 0x600, or without a version answer they support, get default names at once.
        if (m_board.GetVersionParam().IsUnsupported() || m_board.GetVersion() < 0x600) {
            zones.ResetAllRolesToDefault();
            m_zoneCheck = 0;
        } else {
            m_zoneCheck = -1;
        }
        return;
    case -1: {
        if (!zones.AreRolesRead()) return;
        for (int z = 0; z < TermostatSet::kZones; ++z)
            if (Termostat* zone = zones.GetZone(z); zone && zone->GetRoleParam().IsFailed() && !zone->GetRoleParam().IsUnsupported()) {
                GetErrorList().Add(47, U8("Ошибка связи"));
                SetState(StateStopped);
                zones.ResetAllRolesToDefault();
                m_zoneCheck = 0;
                return;
            }
        int n = 8;
        // Below 0x701 the check covers the first five zones and the upper ones get defaults: 0x700
        // checks 5, 0x701 checks 8.
        if (m_board.GetVersion() < 0x701) {
            n = 5;
            zones.ResetUpperRolesToDefault();
        }
        int unsupported = 0;
        for (int z = 0; z < n; ++z)
            if (Termostat* zone = zones.GetZone(z); zone && zone->GetRoleParam().IsUnsupported()) ++unsupported;
        // Either every name is supported, or an older board supports none of its five; both keep
        // the current roles.
        if (unsupported == 0 || (unsupported == n && n == 5)) {
            m_zoneCheck = 1;
        } else if (unsupported == n) {
            zones.ResetAllRolesToDefault();
            m_zoneCheck = 0;
        } else {
            // A mixture does not fit a known firmware: 3 unsupported of 8 files fault 47 and stops
            // the instrument.
            zones.ResetAllRolesToDefault();
            m_zoneCheck = 0;
            GetErrorList().Add(47, U8("Некорректная прошивки CPU"));
            SetState(StateStopped);
        }
        return;
    }
    default:
        return;
    }
}

void CQuarlen::StepConductivityDetectors(uint32_t& notReady) {
    TermostatSet& zones = m_board.GetZones();
    uint32_t bits = 0;
    for (int n = 0; n < 4; ++n) {
        const auto dtp = std::dynamic_pointer_cast<DevDtp>(m_modules.GetDetector(n));
        if (!dtp || dtp->GetType() != 2) continue;
        // Nothing can be decided before the version is known. The break also leaves the later
        // detectors for another packet.
        if (dtp->GetVersionParam().IsPending()) {
            bits |= kBitDtpVersion;
            break;
        }
        if (!dtp->IsOn()) {
            dtp->SwitchBridgeOff();
            continue;
        }
        // Once an earlier detector has set a bit, the later ones skip the zone and bridge logic
        // but still report their status bits below.
        if (bits == 0) {
            if (!zones.AreRolesRead()) {
                dtp->SwitchBridgeOff();
                bits |= kBitZoneNames;
            } else {
                Termostat* zone = zones.FindConductivityDetectorZone(n);
                if (!zone) {
                    GetErrorList().Add(46, FormatC(" В приборе нет зоны нагрева детектора %s",
                                                   dtp->GetShortName().utf8_string().c_str()));
                    break;
                }
                // Detector n uses bit n + 1: 0x2 for the first and 0x10 for the fourth, matching
                // the readiness texts.
                const uint32_t zoneBit = 1u << (n + 1);
                if (dtp->GetVersion() >= 0x400) {
                    // Firmware from 0x400 waits for the hot zone until the bridge has been
                    // switched on once. The flag is then cleared, so a later dip in temperature
                    // does not switch the bridge off.
                    if (!zone->IsReady() && dtp->GetWaitHotZone()) {
                        bits |= zoneBit;
                        dtp->SwitchBridgeOff();
                        break;
                    }
                    // These are the previous packet's bits, because m_notReady is stored at the
                    // end of the step.
                    if (m_notReady & kBitNoInlet) {
                        dtp->SwitchBridgeOff();
                    } else {
                        dtp->SwitchBridgeOn();
                        dtp->SetWaitHotZone(false);
                    }
                } else {
                    if (!zone->IsReady()) {
                        bits |= zoneBit;
                        dtp->SwitchBridgeOff();
                        break;
                    }
                    const float measured = zone->GetMeasuredTemp();
                    // Older firmware gets its filament limit from here: 150 degrees above the
                    // zone. At 200 it is set to 350 and left until the zone reads 197 or 203,
                    // which avoids a write for small fluctuations.
                    if (dtp->IsBridgeOff() || std::abs(measured - zone->GetFilamentLimitTemp()) >= 3.0f) {
                        dtp->SetMaxFilamentTemp(measured + 150.0f);
                        zone->SetFilamentLimitTemp(measured);
                    }
                }
            }
        }
        const int status = dtp->GetStatus();
        // Status bits are spread by detector: for the third, n = 2, overheating gives 0x100 and
        // bridge preparation 0x1000.
        if (status & 1) bits |= 0x40u << n;
        if (status & 2) bits |= 0x400u << n;
    }
    notReady |= bits;
}

void CQuarlen::StepIgnition(uint32_t& notReady) {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    const int attempts = m_board.GetIgnitionAttempts();
    if (attempts <= 0) SetState(4);
    // Time since the window began: gas back to normal after 3 s, flame test after 25 s, next
    // attempt after 30 s. The comparisons are strict, and each mark is acted on by the first
    // packet behind it.
    const uint64_t window = now - m_ignitionWindowMs;
    // The ignition mode runs on into the next window, from 25 s to 3 s, about 8 s in total.
    if (m_ignitionPhase == 1 && window > kIgnitionGasOffMs && window < kIgnitionCheckMs) {
        SetIgnitionMode(false, 0);
        m_ignitionPhase = 0;
    }
    if (m_ignitionPhase == 0 && window > kIgnitionCheckMs && window < kIgnitionWindowMs) {
        // The test happens once per window, because a missing flame sets phase 1 and that closes
        // this branch until the gas is back to normal.
        if (IsFlameOk()) {
            SetState(4);
        } else {
            m_ignitionPhase = 1;
            SetIgnitionMode(true, m_ignitionCounter);
            if (const auto board = m_modules.GetSwitchOffBoard()) board->Switch300VOff();
        }
        return;
    }
    if (window > kIgnitionWindowMs) {
        // The counter is 0 at the end of the shortened first window, so no failure is logged
        // there.
        if (m_ignitionCounter > 0) {
            float thresholds[4] = {0, 0, 0, 0};
            for (int n = 0; n < 4; ++n)
                if (const auto detector = m_modules.GetDetector(n)) thresholds[n] = detector->GetFlameThreshold();
            LogMessage(MessageFlashing::Warning, "- Нет пламени (попытка %d) %s Уровни определения пламени [%g, %g, %g, %g]",
                       m_ignitionCounter + 1, GetStatusLine(-1).utf8_string().c_str(), thresholds[0], thresholds[1],
                       thresholds[2], thresholds[3]);
        }
        // With two attempts the counter goes 0, 1, 2 over three window ends, and the third one
        // raises fault 90. As the first window lasts 5 s, that is about 65 s after state 3 began.
        if (m_ignitionCounter >= attempts) {
            GetErrorList().AddCode(90);
            SetIgnitionMode(false, 0);
            SetState(StateError);
            return;
        }
        UpdateIgnitionTime();
        m_ignitionCounter = m_ignitionCounter + 1;
        m_board.SetIgnitionAttempt(m_ignitionCounter);
        m_ignitionWindowMs = now;
    }
    notReady |= kBitIgnition;
}

void CQuarlen::StepState(uint32_t& notReady) {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    TermostatSet& zones = m_board.GetZones();
    const int state = m_state;
    switch (state) {
    case StatePreparing: {
        // Waits until the data used below is there: IsFlameOk depends on the instrument type, and
        // the search for detector zones depends on the roles.
        if (!m_bExchangeStarted || now - m_threadsStartMs < kThreadsSettleMs || m_board.GetInstrumentTypeParam().IsPending() || !zones.AreRolesRead())
            return;
        for (int n = 0; n < 4; ++n) {
            const auto imt = std::dynamic_pointer_cast<DevImt>(m_modules.GetDetector(n));
            if (!imt || imt->GetType() != 1) continue;
            // State 2 skips detectors without flame control, so the flag must be right before the
            // machine moves on.
            if (const Termostat* zone = zones.FindElectrometerZone(n)) imt->SetFlameControl(zone->IsFlameDetectorZone() ? 1 : 0);
        }
        if (AnyGasEconomyMode()) SetEconomy(true);
        SetState(IsFlameOk() || m_board.GetIgnitionAttempts() == 0 ? 4 : 2);
        return;
    }
    case 2: {
        if (!zones.AreRolesRead()) return;
        bool stay = false;
        for (int n = 0; n < 4 && !stay; ++n) {
            const auto detector = m_modules.GetDetector(n);
            if (!detector) break;
            const CADCChannel* channel = GetChannel(n);
            // Only detectors with flame control on a channel in use can hold ignition back.
            if (!detector->GetFlameControl() || !channel || !channel->IsInUse()) continue;
            const Termostat* zone = zones.FindFlameDetectorZone(n);
            if (!zone) {
                GetErrorList().Add(46, FormatC(" В приборе нет зоны нагрева детектора, подключенного к ИМТ %d", n + 1));
                stay = true;
            } else if (zone->GetSetTemp() == 0.0f || !zone->IsStabilised()) {
                stay = true;
            }
        }
        if (stay) {
            notReady |= kBitFlameZone;
            return;
        }
        // The flame is left out of this test: it is not lit yet, and requiring it would block
        // ignition for good.
        if (CheckReady(notReady, false)) SetState(3);
        return;
    }
    case 3:
        StepIgnition(notReady);
        return;
    case 4: {
        if (FlameLost()) return;
        if (CheckReady(notReady, true)) {
            SetState(AnyGasEconomyMode() ? StateGasEconomy : StateReady);
        } else {
            // A separate variable, since StepStateMachine has already put the supply bits of this
            // packet into notReady.
            uint32_t supply = 0;
            if (!m_modules.AreGasSuppliesOk(supply)) SetState(StatePressureOutOfRange);
        }
        return;
    }
    case StateReady: {
        if (FlameLost()) return;
        if (!CheckReady(notReady, true)) {
            LogMessage(MessageFlashing::Info, "%s", GetStatusLine(notReady).utf8_string().c_str());
            SetState(AnyGasEconomyMode() ? StateAfterGasEconomy : 4);
        }
        StartButtons();
        if (m_rovel.IsSeriesActive()) SetState(StateWaitingForInjection);
        if (AnyGasEconomyMode() && now - m_stateChangeMs > kEconomyIdleMs) SetState(StateGasEconomy);
        return;
    }
    case 14:
        StartButtons();
        // State 14 ends when the instrument reports a different phase; the preparation then starts
        // again.
        if (m_phase != 14) SetState(StatePreparing);
        return;
    case StateError:
        // Automatic recovery needs version 0x1202 or later; older boards stay in the error state
        // here.
        if (m_board.GetVersion() < 0x1202) return;
        if (!m_recoveryDeadline) m_recoveryDeadline = now + kRecoveryMs;
        if (now > *m_recoveryDeadline) {
            // The first check comes a minute after the error. A board that still reports an error
            // gets another minute, otherwise StatePreparing clears the old faults on entry.
            if (m_board.GetLastErrorByte() == 0) {
                m_recoveryDeadline.reset();
                SetState(StatePreparing);
            } else {
                m_recoveryDeadline = now + kRecoveryMs;
            }
        }
        return;
    case StateWaitingForInjection:
        if (!m_rovel.IsSeriesActive()) SetState(StateReady);
        StartButtons();
        return;
    case StateGasEconomy:
        // A button press wakes the instrument from economy; the run itself has to wait until it is
        // ready again.
        if (m_board.AnyButtonEvent()) SetState(StateAfterGasEconomy);
        return;
    case StateAfterGasEconomy:
        if (FlameLost()) return;
        if (CheckReady(notReady, true)) SetState(StateReady);
        return;
    case StatePressureOutOfRange: {
        uint32_t supply = 0;
        if (m_modules.AreGasSuppliesOk(supply)) SetState(StatePreparing);
        return;
    }
    default:
        if (state >= 6 && state <= 13) {
            StartButtons();
            // Follows the instrument's phase one step at a time: in state 7, phase 8 leads to
            // state 8, while other phases leave the state as it is.
            if (m_phase == state + 1) SetState(state + 1);
        }
        return;
    }
}

void CQuarlen::StepStateMachine() {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    // Starts empty for each packet, so a reason that has gone disappears by itself.
    uint32_t notReady = 0;
    StepStartUp();
    CDeviceErrorList& faults = GetErrorList();
    m_board.ReportThermostatFaults(faults);
    m_modules.CheckAllErrors(faults);
    m_rovel.ReportFault(faults);
    ReportFrozenZones();
    // Faults are gathered first, so the rest of the step already works with the error state.
    if (!faults.GetFaults().empty()) SetState(StateError);
    m_board.StepKeypad(*this);
    if (m_bFirstPassDone) {
        // Bit i announces entry i of the stored stack; zero entries are skipped and the low byte
        // is passed on, so 0x0123 arrives as 0x23.
        const uint16_t bits = m_messageBits;
        for (int i = 0; i < 16; ++i)
            if ((bits & (1u << i)) && m_storedStack[static_cast<size_t>(i)] != 0)
                m_modules.NotifyModuleEvent(static_cast<uint8_t>(m_storedStack[static_cast<size_t>(i)]));
    }
    if (m_state == StateGasEconomy) {
        uint32_t scratch = 0;
        // Must be refreshed before the lamp word below, which reads it in this state.
        m_lastEconomyReady = CheckReady(scratch, true);
    }
    // Only a new word: the lamps' test of the service page keeps the lamps
    // until the state changes them.
    if (const int word = ComputeIndicatorWord(); word != m_lamps) {
        m_lamps = word;
        m_board.WriteLamps(word);
    }
    StepZoneNames();
    if (!m_modules.AreGasSuppliesOk(notReady)) SetState(StatePressureOutOfRange);
    m_board.StepFlap(m_state);
    // Clearing the flag makes this happen once per run, so the cap is not set again if something
    // removes it later.
    if (!m_bEconomy && m_bEconomyAfterStart && AnyGasEconomyMode() && now - m_analysisStartMs > kEconomyAfterStartMs) {
        m_bEconomyAfterStart = false;
        SetEconomy(true);
    }
    // Skipped without gas supply: the entry into that state switched the bridges off, and this
    // step could switch them on again.
    if (m_state != StatePressureOutOfRange) StepConductivityDetectors(notReady);
    m_rovel.SetInstrumentState(m_state);
    StepState(notReady);
    // Logged on a change only, otherwise each packet would add a line.
    if (notReady != m_lastLoggedNotReady) {
        Log().Printf("^ Биты неготовности: %08x", notReady);
        m_lastLoggedNotReady = notReady;
    }
    // Stored once when the set is complete, so that readers on other threads do not see a
    // half-built word.
    m_notReady = notReady;
    m_board.GetValveBlock().Process(*this);
    m_modules.ProcessAll(*this);
}

void CQuarlen::StepAfterPacket() { StepStateMachine(); }
