/*
 * Drives one instrument over the serial link. Received bytes go through OnReceive into
 * m_assembler, which calls OnPacket for a finished packet; OnPacket writes its contents into the
 * board, gas channels, zones and detectors, adds points to the recording channels, hands a reply
 * to m_queue or m_pnp, and then runs StepAfterPacket and WriteStatusLine. The getters for
 * monitored values, status line and passport texts read back what was stored there. The rest
 * issues commands, broadcasts values through the acquisition host and keeps the settings in the
 * registry.
 */
#include "gc/Quarlen.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/SettingsStore.h"
#include "devices/AcquisitionHost.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"
#include "method/blocks/DeviceKindId.h"
#include "gc/QuarlenBoards.h"

namespace {

wxString U8(const char* text) { return wxString::FromUTF8(text); }
std::string Utf8(const wxString& text) { return text.utf8_string(); }

// Monitored values by index ranges.
enum : int {
    // SaveSettings stores these numbers as the user's selections, so renumbering would change what
    // a saved selection shows. The four gas ranges hold 14 channels each: 24-37, 40-53, 54-67 and
    // 72-85. The indexes between them (38, 39 and 68-71) belong to nothing, and read as the
    // unknown parameter with value 0.
    kMonZoneTemp = 0,
    kMonZonePower = 8,
    kMonOvenDelta = 16,
    kMonZoneDelta = 17,
    kMonGasFlow = 24,
    kMonGasInlet = 40,
    kMonGasOutlet = 54,
    kMonGasValve = 72,
    kMonFlap = 86,
    kMonMains = 87,
    kMonFx = 88,
    kMonExtraTemp = 92,
    kMonExtraPower = 96,
    kMonProgIsp = 100,
    kMonCoolingPump = 104,
    kMonCoolant = 105,
    kMonZone0Minus6 = 106,
    kMonZone4Minus6 = 107,
    kMonSetMinus6 = 108,
    kMonAtmosphere = 109,
    kMonDetector = 110,
};

}  // namespace

CQuarlen::CQuarlen()
    : CSerialADC(0),
      m_assembler([this](const CGcPacket& p) { OnPacket(p); },
                  [this](const wxString& line) { LogMessage(MessageFlashing::Info, "%s", Utf8(line).c_str()); },
                  &GetErrorList()) {
    // The four monitored channels start on indexes 0 to 3, the temperatures of zones 0 to 3;
    // LoadSettings falls back to the same numbers.
    for (int n = 0; n < 4; ++n) m_monitor[static_cast<size_t>(n)] = n;
    m_exchangeStart = GetAcquisitionHost().MonotonicMs();
}

// Disconnecting in the destructor's body comes before the members are destroyed, so the link is
// closed while the assembler, whose callbacks hold this object's pointer, still exists.
CQuarlen::~CQuarlen() { CSerialADC::Disconnect(); }

bool CQuarlen::Init(int deviceIndex) {
    if (!CSerialADC::Init(deviceIndex)) return false;
    SetChannelCount(kChannels);
    return true;
}

// ---- Channels ----

double CQuarlen::GetChannelRate(int c) const {
    // The rates follow the points added per packet: 16 for channel 0 in fast mode, 4 for a
    // detector channel otherwise, 1 for a monitored channel, hence 80 : 20 : 5. A change of the
    // sample counts in OnPacket has to be matched here.
    if (c == 0 && m_bFast) return 80.0;
    return c < kDetectorChannels ? 20.0 : 5.0;
}

wxString CQuarlen::GetChannelName(int c) const {
    if (c < kDetectorChannels || c >= kChannels) return wxString();
    return GetMonitorValueName(GetMonitorSelection(c - kDetectorChannels));
}

int CQuarlen::GetMonitorSelection(int n) const {
    return n >= 0 && n < 4 ? m_monitor[static_cast<size_t>(n)].load() : 0;
}

// An n outside 0-3 is ignored. The index itself is not checked: one that no range covers is kept,
// and then shows the unknown-parameter name and the value 0.
void CQuarlen::SetMonitorSelection(int n, int index) {
    if (n >= 0 && n < 4) m_monitor[static_cast<size_t>(n)] = index;
}

// Joins the masks of the buttons that include channel c and takes c itself out. If c is 0 and two
// such buttons have the masks 0011 and 0101, the union is 0111 and the result 0110, channels 1 and
// 2.
int CQuarlen::GetSyncChannels(int c) const {
    int mask = 0;
    for (int b = 0; b < DevBU::kButtons; ++b)
        if (m_board.IsButtonInMask(b, c)) mask |= m_board.GetButtonMask(b);
    return mask & ~(1 << c);
}

// With m_rovel in use the answer is false: its series is started and the device goes to
// StateWaitingForInjection instead of starting at once.
bool CQuarlen::BeforeStart() {
    if (!m_rovel.IsUsed()) return true;
    m_rovel.StartSeries();
    SetOperatingState(StateWaitingForInjection);
    return false;
}

// Without a column oven the answer is false, the same as during a ramp.
bool CQuarlen::IsReadyDuringAnalysis() const {
    const TermostatK* oven = m_board.GetZones().GetColumnOven();
    return oven && oven->IsIsothermal();
}

// Detector n belongs to channel n, so a detector whose channel is missing or not in use is
// switched off. The column oven learns here whether a cooling module is present.
void CQuarlen::OnChannelsChanged() {
    for (int n = 0; n < 8; ++n)
        if (auto detector = m_modules.GetDetector(n)) {
            const CADCChannel* channel = GetChannel(n);
            detector->SetOn(channel && channel->IsInUse() ? 1 : 0);
        }
    if (TermostatK* oven = m_board.GetZones().GetColumnOven()) oven->SetCoolingPresent(m_modules.GetFrige(0) != nullptr);
}

// ---- Monitored values ----

wxString CQuarlen::GetMonitorValueName(int i) const {
    // A missing zone still yields a name, its index with the mark for switched off, so a selection
    // made earlier stays recognisable when the zone is gone.
    auto role = [this](int z) {
        const Termostat* zone = m_board.GetZones().GetZone(z);
        return zone ? Utf8(zone->GetRoleText()) : FormatCStd("%d (откл)", z);
    };
    auto extra = [this](int n) {
        const auto zone = m_modules.GetKranTermostat(n);
        return zone ? Utf8(zone->GetRoleText()) : FormatCStd("%d", n + 1);
    };
    if (i >= kMonZoneTemp && i < kMonZonePower) return FormatC("Текущая температура %s", role(i).c_str());
    if (i >= kMonZonePower && i < kMonOvenDelta) return FormatC("Нагрев %s", role(i - kMonZonePower).c_str());
    if (i >= kMonOvenDelta && i < kMonGasFlow) return FormatC("Дельта температур %s", role(i - kMonOvenDelta).c_str());
    if (i >= kMonGasFlow && i < kMonGasFlow + 14) return FormatC("Газ-%d Расход", i - kMonGasFlow + 1);
    // The names of channels 1-9 carry two blanks, as the instrument's pages show them.
    auto gas = [](int n, const char* what) { return FormatC(n < 10 ? "Газ-%d  %s" : "Газ-%d %s", n, what); };
    if (i >= kMonGasInlet && i < kMonGasInlet + 14) return gas(i - kMonGasInlet + 1, "Входное давление");
    if (i >= kMonGasOutlet && i < kMonGasOutlet + 14) return gas(i - kMonGasOutlet + 1, "Выходное давление");
    if (i >= kMonGasValve && i < kMonGasValve + 14) return gas(i - kMonGasValve + 1, "Напряжение клапана");
    if (i == kMonFlap) return U8("Положение форточки");
    if (i == kMonMains) return U8("Напряжение 220В");
    if (i >= kMonFx && i < kMonExtraTemp) return FormatC("Доп параметр FX%d", i - kMonFx);
    if (i >= kMonExtraTemp && i < kMonExtraPower)
        return FormatC("Текущая температура доп. зоны %s", extra(i - kMonExtraTemp).c_str());
    if (i >= kMonExtraPower && i < kMonProgIsp) return FormatC("Нагрев доп. зоны %s", extra(i - kMonExtraPower).c_str());
    // The order of these names must stay that of the switch in GetMonitorValue: set, measured,
    // difference, heating.
    static const char* const kProgIsp[] = {"Прог.Исп.  Температура Задано", "Прог.Исп.  Температура Измерено",
                                           "Прог.Исп.  Температура Дельта", "Прог.Исп.  Нагрев"};
    if (i >= kMonProgIsp && i < kMonCoolingPump) return U8(kProgIsp[i - kMonProgIsp]);
    if (i == kMonCoolingPump) return U8("Напряжение на насосе сист. захолаживания");
    if (i == kMonCoolant) return U8("Температура хладагента сист. захолаживания");
    if (i == kMonZone0Minus6) return FormatC("Дельта темп. %s и %s", role(0).c_str(), role(6).c_str());
    if (i == kMonZone4Minus6) return FormatC("Дельта темп. %s и %s", role(4).c_str(), role(6).c_str());
    if (i == kMonSetMinus6) return FormatC("Дельта темп. Tk зад. и %s", role(6).c_str());
    if (i == kMonAtmosphere) return U8("Атмосферное давление");
    if (i >= kMonDetector && i < kMonitoredValues) return FormatC("Сигнал детектора %d", i - kMonDetector + 1);
    return U8("Неизвестный параметр");
}

// A missing zone reads as 0. The differences against zone 6 in GetMonitorValue therefore show the
// other temperature itself when zone 6 is absent.
double CQuarlen::GetZoneValue(int z, bool power) const {
    const Termostat* zone = m_board.GetZones().GetZone(z);
    if (!zone) return 0.0;
    return power ? zone->GetHeaterPower() : zone->GetMeasuredTemp();
}

// The ranges must be kept in step with GetMonitorValueName, or a channel would record something
// other than its title says. Values whose module is absent are 0, and so is an index outside the
// ranges.
double CQuarlen::GetMonitorValue(int i) const {
    const TermostatSet& zones = m_board.GetZones();
    const TermostatK* oven = zones.GetColumnOven();
    const double programSet = oven ? oven->GetSetTemp() : 0.0;
    if (i >= kMonZoneTemp && i < kMonZonePower) return GetZoneValue(i, false);
    if (i >= kMonZonePower && i < kMonOvenDelta) return GetZoneValue(i - kMonZonePower, true);
    // Zone 0 is compared with the set temperature of the column oven, while zones 1 to 7 below use
    // their own. Without an oven programSet is 0 and the difference is the measured temperature.
    if (i == kMonOvenDelta) return GetZoneValue(0, false) - programSet;
    if (i > kMonOvenDelta && i < kMonGasFlow) {
        const Termostat* zone = zones.GetZone(i - kMonOvenDelta);
        return zone ? zone->GetMeasuredTemp() - zone->GetSetTemp() : 0.0;
    }
    if (i >= kMonGasFlow && i < kMonGasFlow + 14) return m_modules.GetGasFlow(i - kMonGasFlow);
    if (i >= kMonGasInlet && i < kMonGasInlet + 14) return m_modules.GetGasPin(i - kMonGasInlet);
    if (i >= kMonGasOutlet && i < kMonGasOutlet + 14) return m_modules.GetGasPout(i - kMonGasOutlet);
    if (i >= kMonGasValve && i < kMonGasValve + 14) return m_modules.GetGasValveVoltage(i - kMonGasValve);
    // Takes the temperature and the power range of the extra zones together: 93 gives the
    // temperature of extra zone 1, 97 its heater power.
    if (i >= kMonExtraTemp && i < kMonProgIsp) {
        const bool power = i >= kMonExtraPower;
        const auto zone = m_modules.GetKranTermostat(i - (power ? kMonExtraPower : kMonExtraTemp));
        if (!zone) return 0.0;
        return power ? zone->GetHeaterPower() : zone->GetMeasuredTemp();
    }
    if (i == kMonFlap) return m_board.GetFlapPosition();
    if (i == kMonMains) return m_board.GetMains();
    if (i >= kMonFx && i < kMonExtraTemp) return GetFx(i - kMonFx);
    if (i >= kMonProgIsp && i < kMonCoolingPump) {
        const auto isp = m_modules.GetProgIsp(0);
        if (!isp) return 0.0;
        switch (i - kMonProgIsp) {
        case 0: return isp->GetCurrentSetTemperature();
        case 1: return isp->GetCurrentTemperature();
        case 2: return isp->GetCurrentTemperature() - isp->GetCurrentSetTemperature();
        default: return isp->GetHeating();
        }
    }
    if (i == kMonCoolingPump || i == kMonCoolant) {
        const auto frige = m_modules.GetFrige(0);
        if (!frige) return 0.0;
        return i == kMonCoolingPump ? frige->GetPumpVoltage() : frige->GetCoolantTemperature();
    }
    if (i == kMonZone0Minus6) return GetZoneValue(0, false) - GetZoneValue(6, false);
    if (i == kMonZone4Minus6) return GetZoneValue(4, false) - GetZoneValue(6, false);
    if (i == kMonSetMinus6) return programSet - GetZoneValue(6, false);
    if (i == kMonAtmosphere) return m_board.GetAtmosphericPressure();
    if (i >= kMonDetector && i < kMonitoredValues) return m_modules.GetDetectorSignal(i - kMonDetector);
    return 0.0;
}

// ---- Packets ----

void CQuarlen::OnReceive(const uint8_t* data, int count) {
    // Counts the whole block on arrival, while m_streamFed follows byte by byte, so until the loop
    // ends the two differ by what is not yet fed. A negative count adds nothing here and skips the
    // loop.
    m_streamTaken += static_cast<uint64_t>(std::max(count, 0));
    // A byte at a time, so that each packet knows where in the stream it ended.
    for (int i = 0; i < count; ++i) {
        // Counted before the byte is fed, because Feed may complete a packet and call OnPacket,
        // which passes m_streamFed to m_pnp.OnReply as the packet's end, its last byte included.
        ++m_streamFed;
        m_assembler.Feed(data + i, 1);
    }
}

// The packet type decides which values are present. Types 0 and 1 carry status, gas, zones and
// samples together; types 3 and 4 split them, samples in one and zones in the other. An unlisted
// type stores nothing but still goes through the reply and the step below.
void CQuarlen::OnPacket(const CGcPacket& p) {
    switch (p.type) {
    case 0:
    case 1:
        StoreStatus(p, false);
        StoreGas(p, 6);
        StoreZones(p);
        for (int g = 0; g < 2; ++g) StoreSamples(p, g, 4);
        m_board.OnKeypadIndex(static_cast<uint8_t>(p.keypadMethod), false);
        // Comes after StoreGas, StoreZones and StoreSamples, so that monitored gas, zone and
        // detector values are recorded from this packet and not from the one before.
        StoreMonitoredPoints();
        m_messageBits = p.messageBits;
        // These packet types fill three of the four values; m_fx[3] keeps what a type 3 packet
        // last brought.
        for (int i = 0; i < 3; ++i) m_fx[static_cast<size_t>(i)] = p.fx[i];
        break;
    case 3:
        StoreGas(p, CGcPacket::kSlots);
        // In fast mode the 16 samples of the packet all belong to channel 0. Otherwise they are
        // four groups of 4, one for each of channels 0 to 3.
        if (m_bFast) {
            StoreSamples(p, 0, 16);
        } else {
            for (int g = 0; g < 4; ++g) StoreSamples(p, g, 4);
        }
        // Has to compare before the next line overwrites m_messageBits, so that the bits are
        // logged on a change and not with each packet.
        if (p.messageBits != m_messageBits) LogMessage(MessageFlashing::Info, "Биты сообщений: 0x%04x", p.messageBits);
        m_messageBits = p.messageBits;
        for (int i = 0; i < 4; ++i) m_fx[static_cast<size_t>(i)] = p.fx[i];
        break;
    case 4:
        StoreStatus(p, true);
        StoreGas(p, CGcPacket::kSlots);
        StoreZones(p);
        m_board.OnKeypadIndex(static_cast<uint8_t>(p.keypadMethod), true);
        StoreMonitoredPoints();
        if (const auto frige = m_modules.GetFrige(0)) {
            frige->SetCoolantTemperature(p.coolantTemp);
            frige->SetPumpVoltage(p.pumpVoltage);
        }
        m_board.SetAtmosphericPressure(p.atmosphericPressure);
        // Called once the zones, gas channels, coolant and atmospheric pressure of this packet are
        // stored, so whatever it works on is current.
        m_board.AfterSlowStatus();
        break;
    default:
        break;
    }
    // While plug-and-play runs, every reply is its own.
    if (p.hasReply) {
        if (m_pnp.IsActive())
            m_pnp.OnReply(p.reply.address, p.reply.word, p.reply.value, m_streamFed);
        else
            m_queue.MatchReply(p.reply.address, p.reply.word, p.reply.value);
    }
    // Runs after the reply was handed over, so the step finds both the packet's values and the
    // outcome of the exchange. The status line follows it and shows the state the step left.
    StepAfterPacket();
    WriteStatusLine();
}

void CQuarlen::StoreStatus(const CGcPacket& p, bool slowStatus) {
    m_phase = p.phase;
    m_board.OnInputs(p.inputs, slowStatus);
    m_board.OnErrorByte(p.errorByte, &m_queue);
}

// The channel number n and its place in the packet are separate things: the arrays are indexed by
// the channel's status slot, and a slot outside the arrays is skipped. Types 3 and 4 each bring
// half of the values (flow and inlet pressure, outlet pressure and valve voltage); the other half
// keeps its last reading.
void CQuarlen::StoreGas(const CGcPacket& p, int channels) {
    for (int n = 0; n < channels; ++n) {
        const auto channel = m_modules.GetGasChannel(n);
        if (!channel) continue;
        const int slot = channel->GetStatusSlot();
        if (slot < 0 || slot >= CGcPacket::kSlots) continue;
        const bool flagsRead = channel->AreFlagsRead();
        const int flags = channel->GetConfigFlags();
        switch (p.type) {
        case 0:
        case 1:
            // A clear bit means the packet has no data for this slot; slot 2 is tested with the
            // mask 4. The break leaves the switch, and the loop goes on with the next channel.
            if (!(p.gasSlots & (1u << slot))) break;
            channel->SetFlowMeasured(p.flow[slot]);
            channel->SetValveVoltage(p.valveVoltage[slot]);
            channel->SetPinMeasured(p.inletPressure[slot]);
            channel->SetPoutMeasured(p.outletPressure[slot]);
            break;
        case 3:
            channel->SetFlowMeasured(p.flow[slot]);
            // The raw word can be scaled only with the channel's configuration flags. Until they
            // have been read from the module the pressure keeps its former value; the same holds
            // for the outlet word of type 4.
            if (flagsRead) channel->SetPinMeasured(ScaleGasPressureWord(p.inletWord[slot], flags));
            break;
        case 4:
            if (flagsRead) channel->SetPoutMeasured(ScaleGasPressureWord(p.outletWord[slot], flags));
            channel->SetValveVoltage(p.valveVoltage[slot]);
            break;
        default:
            break;
        }
    }
}

void CQuarlen::StoreZones(const CGcPacket& p) {
    TermostatSet& zones = m_board.GetZones();
    for (int z = 0; z < CGcPacket::kZones; ++z)
        if (Termostat* zone = zones.GetZone(z)) {
            zone->SetMeasuredTemp(p.zoneTemp[z]);
            // A packet may carry fewer powers than temperatures; zones from zonePowerCount on keep
            // their last power.
            if (z < p.zonePowerCount) zone->SetHeaterPower(p.zonePower[z]);
        }
    if (TermostatK* oven = zones.GetColumnOven()) oven->SetProgramSetpoint(p.programSetpoint);
    m_board.SetMains(p.mainsVoltage);
    m_board.SetFlapPosition(p.flapPosition);
    m_bStatusKnown = true;
}

// Groups lie 4 samples apart. The fast call uses group 0 with a count of 16 and so runs over all
// four groups of the packet.
void CQuarlen::StoreSamples(const CGcPacket& p, int group, int count) {
    const float* samples = p.samples + group * 4;
    // A group the packet does not hold in full is dropped whole: group 1 with 4 samples needs a
    // sampleCount of at least 8. The detector's signal then stays as it was.
    if (group * 4 + count > p.sampleCount) return;
    const auto detector = m_modules.GetDetector(group);
    const double factor = detector ? detector->GetFactor() : 1.0;
    if (CADCChannel* channel = GetChannel(group); channel && channel->IsRecording()) {
        // Lost packets are made up before the new points are added, so that later points keep
        // their place in time. With 2 missed and 4 samples per packet the gap is 8 points, given
        // the first new sample as its value.
        if (p.missed > 0) channel->FillGap(p.missed * count, samples[0] * factor);
        for (int i = 0; i < count; ++i) channel->AddPoint(samples[i] * factor);
    }
    // The signal shown elsewhere is the first sample without the detector's factor, which applies
    // to recorded points alone. It is updated whether or not the channel records.
    m_modules.SetDetectorSignal(group, samples[0]);
}

// One point per call for each monitored channel that is recording. The selection is looked up anew
// each time, so a change made during a recording takes effect from the next point.
void CQuarlen::StoreMonitoredPoints() {
    for (int n = 0; n < 4; ++n)
        if (CADCChannel* channel = GetChannel(kDetectorChannels + n); channel && channel->IsRecording())
            channel->AddPoint(GetMonitorValue(GetMonitorSelection(n)));
}

// ---- Status line ----

wxString CQuarlen::GetStatusLine(int64_t notReady) const {
    // The text is gathered as UTF-8 and converted once at the end. Zones and gas channels that are
    // absent are left out, so the number of entries varies with the instrument's equipment.
    const TermostatSet& zones = m_board.GetZones();
    std::string s = "ТЕМПЕРАТУРЫ { ";
    for (int z = 0; z < TermostatSet::kZones; ++z)
        if (const Termostat* zone = zones.GetZone(z))
            s += FormatCStd("%s=%.2f/%.2f/%.2f ", Utf8(zone->GetRoleText()).c_str(), zone->GetSetTemp(),
                            zone->GetMeasuredTemp(), zone->GetMaxTemp());
    s += "}  НАГРЕВЫ { ";
    for (int z = 0; z < TermostatSet::kZones; ++z)
        if (const Termostat* zone = zones.GetZone(z))
            s += FormatCStd("%s=%d ", Utf8(zone->GetRoleText()).c_str(), zone->GetHeaterPower());
    s += "}  ";
    for (int n = 0; n < CGcPacket::kSlots; ++n) {
        const auto c = m_modules.GetGasChannel(n);
        if (!c) continue;
        s += FormatCStd("%d.%s { Режим=%s Зад=%.1f Изм=%.1f Q=%.1f Vкл=%.1f Pвх=%.3f Pвых=%.3f } ", n + 1,
                        Utf8(c->GetRoleName()).c_str(), Utf8(GetGasModeName(static_cast<int>(c->GetMode()))).c_str(),
                        c->GetCurrentSetpoint(), c->GetCurrentMeasured(), c->GetFlowMeasured(), c->GetValveVoltage(),
                        c->GetPinMeasured(), c->GetPoutMeasured());
    }
    s += FormatCStd("АЦП1=%g АЦП2=%g АЦП3=%g АЦП4=%g 220В=%.0f Заслонка=%.1f%%", m_modules.GetDetectorSignal(0),
                    m_modules.GetDetectorSignal(1), m_modules.GetDetectorSignal(2), m_modules.GetDetectorSignal(3),
                    m_board.GetMains(), m_board.GetFlapPosition());
    // The value -1 stands for "leave the bits out". The parameter has 64 bits so that a mask with
    // all 32 bits set, printed as ffffffff, remains distinct from it.
    if (notReady != -1) s += FormatCStd(" БитыНеготовности=%08x", static_cast<unsigned>(notReady));
    if (const auto frige = m_modules.GetFrige(0))
        s += FormatCStd(" Хладагент=%6.2f Uнасоса=%5.2f", frige->GetCoolantTemperature(), frige->GetPumpVoltage());
    return wxString::FromUTF8(s);
}

// Called after each packet, but writes at most one line per interval unless force is set. A forced
// line restarts the interval as well.
void CQuarlen::WriteStatusLine(bool force) {
    const uint64_t now = GetAcquisitionHost().MonotonicMs();
    const int state = m_state;
    // The range test relies on the order of the state constants: a state inserted between
    // StateReady and StatePurging gets the slow interval too.
    const bool slow = state == StateStopped || (state >= StateReady && state <= StatePurging);
    const uint64_t every = slow ? kStatusLineSlowMs : kStatusLineFastMs;
    // The flag lets the first line through at once, whatever the clock shows.
    if (!force && m_bStatusLineWritten && now - m_lastStatusLine < every) return;
    m_bStatusLineWritten = true;
    m_lastStatusLine = now;
    LogMessage(MessageFlashing::Status, "Текущие значения: %s", Utf8(GetStatusLine(-1)).c_str());
}

// ---- Passport texts ----

wxString CQuarlen::GetTemperatureInfo() const {
    // Writes the oven programme as start temperature and hold, then rate, temperature and hold for
    // each ramp, up to the first rate that is not positive. 50 held 1, then rate 10 to 200 held 5,
    // gives "50.0( 1.0)10.0; 200.0( 5.0)".
    const TermostatSet& zones = m_board.GetZones();
    std::string s = "Колонки=";
    if (TermostatK* oven = zones.GetColumnOven()) {
        s += FormatCStd("%4.1f(%4.1f)", oven->GetT1().GetFloat(), oven->GetHold(0).GetFloat());
        int i = 0;
        for (; i < 3 && oven->GetRate(i).GetFloat() > 0.0f; ++i)
            s += FormatCStd("%4.1f; %4.1f(%4.1f)", oven->GetRate(i).GetFloat(), oven->GetStepTemp(i).GetFloat(),
                            oven->GetHold(i + 1).GetFloat());
        // Index 3 is reached only when the first three ramps are in use. The fourth ramp is
        // written without a hold time.
        if (i == 3 && oven->GetRate(3).GetFloat() > 0.0f)
            s += FormatCStd("%4.1f; %4.1f", oven->GetRate(3).GetFloat(), oven->GetStepTemp(3).GetFloat());
    }
    s += "  ";
    for (int z = 1; z < TermostatSet::kZones; ++z)
        if (const Termostat* zone = zones.GetZone(z); zone && zone->GetRoleKind() != 129)
            s += FormatCStd("%s=%4.1f  ", Utf8(zone->GetRoleText()).c_str(), zone->GetSetTemp());
    s += "  ";
    // Stops at the first missing index, so the numbers in the text run from 1 without gaps.
    for (int n = 0; const auto dtp = m_modules.GetDtp(n); ++n)
        s += FormatCStd("ДТП%d:%.2fВ; ", n + 1, dtp->GetBridgeVoltage());
    return wxString::FromUTF8(s);
}

// The doses are numbered by k in the order found, not by gas channel: if channels 2 and 5 are the
// hydrogen/air ones, they become Pressure1 and Pressure2. At most five are written. GetGasInfo
// searches this text for the word "Pressure", so the labels must stay as they are.
wxString CQuarlen::GetPressureInfo() const {
    std::string s;
    const double atmosphere = m_board.GetAtmosphericPressure();
    // A pressure of 0 counts as not known and leaves the entry out.
    if (atmosphere != 0.0) s += FormatCStd("Pressure0:%.2f ", atmosphere * kKpaPerKgf);
    int k = 0;
    for (int n = 0; n < CGcPacket::kSlots && k < 5; ++n)
        if (const auto c = m_modules.GetGasChannel(n); c && c->IsHydrogenAir())
            s += FormatCStd("Pressure%d:%.2f ", ++k, c->GetPinMeasured() * kKpaPerKgf);
    return wxString::FromUTF8(s);
}

// Segment i + 1 is read for each rate i, so the setpoints and holds must have one entry more than
// the rates. The first rate of 0 ends the programme.
wxString CQuarlen::GetGasProgrammText(const GasChannel& c) const {
    const GasProgramm g = c.GetProgramm();
    std::string s = FormatCStd("%4.3f(%4.1f)", g.m_setpoint[0], g.m_hold[0]);
    for (size_t i = 0; i < g.m_rate.size() && g.m_rate[i] != 0.0f; ++i)
        s += FormatCStd("%4.3f; %4.3f(%4.1f)", g.m_rate[i], g.m_setpoint[i + 1], g.m_hold[i + 1]);
    return wxString::FromUTF8(s);
}

wxString CQuarlen::GetGasInfo() const {
    wxString text;
    for (int n = 0; n < CGcPacket::kSlots; ++n) {
        const auto c = m_modules.GetGasChannel(n);
        if (!c) continue;
        const int mode = static_cast<int>(c->GetMode());
        text += FormatC("%d.%s", n + 1, Utf8(c->GetRoleName()).c_str());
        // The mode selects the label, and modes 3 to 5 print the whole programme in place of a
        // single setpoint: mode 1 gives the outlet pressure as one number, mode 4 the same
        // quantity as a programme, mode 3 a flow programme.
        if (mode == 1 || mode == 4)
            text += U8(" Pвых=");
        else if (mode == 18)
            text += U8(" Pвх=");
        else if (mode == 2 || mode == 5)
            text += U8(" V=");
        else
            text += U8(" Q=");
        text += mode >= 3 && mode <= 5 ? GetGasProgrammText(*c) : FormatC("%4.3f", c->GetSetpoint());
        text += "; ";
    }
    wxString pressure = GetPressureInfo();
    // Must come before the general replacement, which would otherwise turn "Pressure0" into dose
    // number 0.
    pressure.Replace("Pressure0", U8("Атмосферное давление"));
    pressure.Replace("Pressure", U8("Давление в дозе-"));
    return text + pressure;
}

// A state outside the known range gives an empty text. Ignition attempts are counted from 0 and
// shown from 1.
wxString CQuarlen::GetStateText() const {
    const int state = m_state;
    if (state < 0 || state > StatePressureOutOfRange) return wxString();
    return DeviceStateText(state, m_board.GetIgnitionAttempt() + 1);
}

// Returns an empty text when no module is silent, so the caller can append the result as it is;
// the heading brings its own line breaks.
wxString CQuarlen::GetNotRespondingText() const {
    std::string list;
    for (const ModulList::Ptr& m : m_modules.GetModules())
        if (!m_queue.IsModuleResponding(static_cast<uint8_t>(m->GetAddress())))
            list += "\r\n" + Utf8(m->GetLongName());
    if (list.empty()) return wxString();
    return U8("\r\n\r\nПредупреждение. Следующие устройства не отвечают:") + wxString::FromUTF8(list);
}

wxString CQuarlen::GetDetectorValuesText() const {
    std::string s;
    for (int n = 0; n < 4; ++n) {
        const auto detector = m_modules.GetDetector(n);
        if (!detector || !detector->Is300VMeasured()) continue;
        if (!s.empty()) s += ", ";
        s += FormatCStd("%s=%.0f", Utf8(m_board.GetZones().GetChannelZoneName(n)).c_str(), detector->Get300VValue());
    }
    return wxString::FromUTF8(s);
}

void CQuarlen::SetDetectorSetting(int n, float value) {
    if (auto detector = m_modules.GetDetector(n)) detector->SetFlameThreshold(value);
}

// Without the detector the answer is 0.05, and SetDetectorSetting drops the value it is given.
float CQuarlen::GetDetectorSetting(int n) const {
    const auto detector = m_modules.GetDetector(n);
    return detector ? detector->GetFlameThreshold() : 0.05f;
}

float CQuarlen::GetZoneServiceMaxTemp(int z) const {
    const Termostat* zone = m_board.GetZones().GetZone(z);
    return zone ? zone->GetServiceMaxTemp() : 0.0f;
}

// True needs a completed reading: while the error word is still pending, or when its reading was
// given up, the block does not count as good, even if the stored value is 0.
bool CQuarlen::IsKranBlockOk(int n) const {
    const auto crane = m_modules.GetKranChannel(n);
    if (!crane || !crane->GetBlock()) return false;
    const ParamInDev& errors = crane->GetBlock()->GetErrorParam();
    return !errors.IsPendingSet() && !errors.IsFailed() && errors.GetInt() == 0;
}

// ---- Commands ----

int CQuarlen::SwitchStream(int stream) {
    // The result is the stream itself on success and a negative code on refusal: -9 for a number
    // other than 0 and 1, -8 when the board's modificator has neither bit 0 nor bit 2 set.
    if (stream != 0 && stream != 1) return -9;
    const unsigned mod = m_board.GetModificator();
    if (mod & 1) {
        Termostat* cold = m_board.GetZones().GetZone(336);
        if (!cold) return -10;
        const float t = cold->GetMeasuredTemp();
        if (t < -70.0f || t > -20.0f) return -11;
        cold->SetCommand(stream == 1 ? 100.0f : 0.0f);
        m_board.GetStreamParam(0).SetInt(stream);
        return stream;
    }
    // Bit 0 was tested first and its branch returns, so a modificator with both bits, such as 5,
    // does not get here. This variant sets two stream parameters to the same number.
    if (mod & 4) {
        m_board.GetStreamParam(0).SetInt(stream);
        m_board.GetStreamParam(1).SetInt(stream);
        return stream;
    }
    return -8;
}

// The ignition time falls as the mains voltage rises: before the limits, 220 V gives 38.096 /
// 61.771 + 0.05, about 0.67, and 230 V about 0.58. The same result goes to the igniters and to the
// board's parameter, so the two agree.
float CQuarlen::UpdateIgnitionTime() {
    const double u = m_board.GetMains();
    float t = kIgnitionMin;
    // The formula's divisor is zero at 158.2288108, so voltages up to kIgnitionLowVolts skip it
    // and take the minimum.
    if (u > kIgnitionLowVolts)
        t = std::clamp(static_cast<float>(38.09647875 / (u - 158.2288108) + 0.05), kIgnitionMin, kIgnitionMax);
    m_modules.SetIgniterCommand(t);
    m_board.GetIgnitionParam().SetFloat(t);
    return t;
}

// Returns the position of the fourth crane (index 3) or a code for why there is none: 103 no
// block, 90 no crane object, 105 crane not present, 108 a drive type other than 30 and 41, 104 low
// bits set in the position word.
int CQuarlen::GetKran4PositionCode() const {
    const auto block = m_modules.GetKran4(0);
    if (!block) return 103;
    KranChannel* crane = block->GetKran(3);
    if (!crane) return 90;
    if (!block->IsKranPresent(3)) return 105;
    const int drive = block->GetKranDriveType(3);
    if (drive != 30 && drive != 41) return 108;
    const int word = crane->GetCurrentParam().GetInt();
    // The position sits above the low four bits, which must be clear: 0x20 gives position 2, 0x21
    // gives 104.
    return (word & 15) != 0 ? 104 : word >> 4;
}

// ---- Announcements ----

void CQuarlen::Prepare() {
    // The state is set before the broadcast, so a receiver that asks the device finds it preparing
    // already.
    SetOperatingState(StatePreparing);
    GetAcquisitionHost().Broadcast(TalveroReadyMessage, static_cast<uint32_t>(GetDeviceIndex()), 0);
}

// The first number packs both indexes, channel in the low byte and device above it: channel 2 of
// device 1 is 258. The second carries the float's bit pattern, not a rounded number, so the
// receiver has to turn the bits back into a float.
void CQuarlen::SendSignal(int n) {
    if (n < 0 || n > 3) return;
    const float signal = m_modules.GetDetectorSignal(n);
    GetAcquisitionHost().Broadcast(TalveroSignalMessage, static_cast<uint32_t>(n + GetDeviceIndex() * 256),
                                   std::bit_cast<int32_t>(signal));
}

// The pressure travels as its bit pattern too. bit_cast needs equal sizes, so the getter has to
// keep returning a 4-byte type.
void CQuarlen::SendAtmospherePressure() {
    GetAcquisitionHost().Broadcast(TalveroAtmospherePressureMessage, static_cast<uint32_t>(GetDeviceIndex()),
                                   std::bit_cast<int32_t>(m_board.GetAtmosphericPressure()));
}

// The 6000 ms is part of the message and sets no time limit here; it has to follow the limit in
// use if that changes.
bool CQuarlen::OnReadTimeout() {
    Log().Printf("! Прибор %d: Ошибка чтения из COM-порта  (данные не поступают в течение %d мсек)",
                 GetDeviceIndex() + 1, 6000);
    return false;
}

// ---- Registry ----

void CQuarlen::SaveSettings(const CRegKey& key) {
    // The value names must match those in LoadSettings, or a saved value would be replaced by its
    // default at the next load.
    m_board.SaveSettings(key);
    for (int n = 0; n < 4; ++n) RegWriteDword(key, FormatC("DopCHOut%d", n), static_cast<uint32_t>(GetMonitorSelection(n)));
    m_rovel.SaveSettings(key);
    RegWriteDword(key, "GotovDelay", static_cast<uint32_t>(m_readinessDelay.load()));
    CSerialADC::SaveSettings(key);
    SaveModuleSettings(key);
}

void CQuarlen::SaveModuleSettings(const CRegKey& key) {
    // Until the modules have taken their values (or, without the option
    // "LoadDevSettings", the instrument's), they hold their defaults: those
    // would overwrite what the user set last.
    if (!m_bSettingsLoaded) return;
    for (const auto& module : m_modules.GetModules()) module->SaveSettings(key);
}

// Without the option nothing is read, and the monitored channels keep the selections they have.
// Module settings are not loaded here either, although SaveSettings writes them.
void CQuarlen::LoadSettings(const CRegKey& key) {
    if (!GetProgrammSetup().GetLoadDevSettings()) return;
    m_board.LoadSettings(key);
    for (int n = 0; n < 4; ++n)
        SetMonitorSelection(n, static_cast<int>(RegReadDword(key, FormatC("DopCHOut%d", n), static_cast<uint32_t>(n))));
    m_rovel.LoadSettings(key);
    CSerialADC::LoadSettings(key);
    m_readinessDelay = static_cast<int>(RegReadDword(key, "GotovDelay", 10));
}

// One class serves both kinds. The factory captures the kind by value because it runs after the
// loop variable is gone, and sets it on the new device before handing it over.
void RegisterQuarlen(CDeviceKinds& kinds) {
    for (const int kind : {DeviceSelvit, DeviceQuarlen})
        kinds.Register({kind, GetDeviceKindName(kind), true, [kind] {
                            auto device = std::make_unique<CQuarlen>();
                            device->SetKind(kind);
                            return device;
                        }});
}
