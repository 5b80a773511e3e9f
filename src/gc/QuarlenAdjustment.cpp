/*
 * Moves the regulator page's values between a plain struct and the instrument, carries out
 * calibration commands chosen by list position, steps the lamp test and exchanges one raw
 * parameter. The calibration part hangs on one numbering: GetCalibrationEntries lays the entries
 * out, while GetCalibrationUnit and RunCalibration decode the same position by arithmetic, so the
 * three must change together. A raw command goes from typed text through ParseRawCommand into the
 * queue's slot, where RunRawExchange polls for the outcome. The asFloat flag must be the same at
 * parsing and at formatting, since the value travels as bare 32 bits.
 */
#include "gc/QuarlenAdjustment.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <wx/wxcrt.h>

#include "base/NumberFormat.h"
#include "devices/AcquisitionHost.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenTermostat.h"

namespace {

using ParamQueue = CQuarlenParts::ParamQueue;
using DevBU = CQuarlenParts::DevBU;

wxString U8(const char* text) { return wxString::FromUTF8(text); }
size_t At(int i) { return static_cast<size_t>(i); }

constexpr int kGasChannels = 16;
constexpr uint64_t kRawPolls = 100;
constexpr uint64_t kRawPollMs = 20;

// The gas channels the instrument has, in channel order.
std::vector<int> ExistingGasChannels(CQuarlen& device) {
    // The list may have gaps in its numbers: with channels 0 and 3 present it is {0, 3}, so a
    // position in it is not a channel number.
    std::vector<int> channels;
    for (int n = 0; n < kGasChannels; ++n)
        if (device.GetModules().GetGasChannel(n)) channels.push_back(n);
    return channels;
}

// The whole text (blanks around it allowed) as a decimal integer.
std::optional<long long> ParseInteger(const wxString& text) {
    const std::string s = text.Strip(wxString::both).utf8_string();
    if (s.empty()) return std::nullopt;
    const char first = s[0];
    if (!(first == '-' || first == '+' || (first >= '0' && first <= '9'))) return std::nullopt;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(s.c_str(), &end, 10);
    // The end pointer must reach the end of the text, which refuses "12a" or "1 2" instead of
    // taking the leading digits.
    if (errno == ERANGE || end != s.c_str() + s.size()) return std::nullopt;
    return value;
}

// The whole text as a finite decimal number within the float's range (a
// decimal comma taken as the point).
std::optional<float> ParseFloat(const wxString& text) {
    wxString t = text.Strip(wxString::both);
    // Each comma becomes a point, so "1,5" is 1.5 and "1,000" is 1, not a thousand.
    t.Replace(",", ".");
    double value = 0.0;
    // The range is tested while the value is still a double, because converting one beyond the
    // float's range is undefined.
    if (t.empty() || !t.ToCDouble(&value) || !std::isfinite(value) ||
        std::fabs(value) > std::numeric_limits<float>::max())
        return std::nullopt;
    // The conversion may take other notations, such as hexadecimal; only digits, signs, the point
    // and the exponent letter pass here.
    for (const wxUniChar c : t)
        if (!(wxIsdigit(c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
    return static_cast<float>(value);
}

}  // namespace

// ---- The page's values ----

int GetRegulatorZoneCount(CQuarlen& device) {
    // A board whose version has not been read counts as a new one and gets all eight zones.
    const DevBU& board = device.GetBoard();
    return board.IsVersionRead() && board.GetVersion() < 0x701 ? 5 : QuarlenRegulator::kZones;
}

void PageFromDevice(QuarlenRegulator& page, CQuarlen& device) {
    DevBU& board = device.GetBoard();
    page.m_instrumentType = board.GetInstrumentTypeParam().GetInt();
    page.m_blowOutFan = board.GetHardwareBit(DevBU::kHardwareFastBlowOut);
    page.m_flapMotor = board.GetHardwareBit(DevBU::kHardwareFlapMotor);
    page.m_doorPulse = board.GetDoorPulseParam().GetFloat();
    page.m_doorDelay = board.GetDoorDelayParam().GetFloat();
    const int count = GetRegulatorZoneCount(device);
    for (int z = 0; z < count; ++z) {
        CQuarlenParts::Termostat* zone = board.GetZones().GetZone(z);
        // A missing zone leaves its row of the page as it was.
        if (!zone) continue;
        for (int c = 0; c < QuarlenRegulator::kColumns; ++c)
            page.m_zone[At(z)][At(c)] = zone->GetRegulatorParam(c).GetFloat();
    }
    if (CQuarlenParts::TermostatK* oven = board.GetZones().GetColumnOven())
        page.m_programTerm = oven->GetProgramTerm().GetFloat();
}

// The page should be filled by PageFromDevice first: a fresh struct holds zeros for the zones and
// the programme term, and they would be written as they stand.
void PageToDevice(const QuarlenRegulator& page, CQuarlen& device) {
    DevBU& board = device.GetBoard();
    board.SetInstrumentType(page.m_instrumentType);
    board.SetHardwareBit(DevBU::kHardwareFastBlowOut, page.m_blowOutFan);
    board.SetHardwareBit(DevBU::kHardwareFlapMotor, page.m_flapMotor);
    board.GetDoorPulseParam().SetFloat(page.m_doorPulse);
    board.GetDoorDelayParam().SetFloat(page.m_doorDelay);
    const int count = GetRegulatorZoneCount(device);
    for (int z = 0; z < count; ++z) {
        CQuarlenParts::Termostat* zone = board.GetZones().GetZone(z);
        if (!zone) continue;
        for (int c = 0; c < QuarlenRegulator::kColumns; ++c)
            zone->GetRegulatorParam(c).SetFloat(page.m_zone[At(z)][At(c)]);
    }
    if (CQuarlenParts::TermostatK* oven = board.GetZones().GetColumnOven())
        oven->GetProgramTerm().SetFloat(page.m_programTerm);
}

// ---- Calibration commands ----

std::vector<wxString> GetCalibrationEntries(CQuarlen& device) {
    // The position in this list is the entry number: 0 room temperature, 1 gases off, 2-9 the
    // zones, 10 the mains, 11 the switch test, from 12 on the gases.
    std::vector<wxString> entries = {U8("Комнатная температура"), U8("Все газы отключены")};
    for (int z = 0; z < CQuarlenParts::TermostatSet::kZones; ++z) {
        const CQuarlenParts::Termostat* zone = device.GetBoard().GetZones().GetZone(z);
        // A missing zone still gets its entry, with an empty role, so that the numbers after it do
        // not shift.
        entries.push_back(wxString::Format(U8("Зона %d (%s)"), z, zone ? zone->GetRoleText() : wxString()));
    }
    entries.push_back(U8("220 В"));
    entries.push_back(U8("Тест ОС РПГ"));
    for (const int n : ExistingGasChannels(device)) {
        entries.push_back(wxString::Format(U8("Газ-%d Расход"), n + 1));
        entries.push_back(wxString::Format(U8("Газ-%d Входное давление"), n + 1));
        entries.push_back(wxString::Format(U8("Газ-%d Выходное давление"), n + 1));
    }
    return entries;
}

wxString GetCalibrationUnit(int entry) {
    if (entry < 10) return U8("°C");
    if (entry == 10) return U8("В");
    if (entry == 11) return "1/0";
    // The gas entries repeat in threes: 12 is a flow, 13 and 14 are pressures, 15 is the next
    // channel's flow.
    return (entry - kCalibrationFirstGas) % 3 == 0 ? U8("см3/мин") : U8("кгс/см2");
}

void RunCalibration(CQuarlen& device, int entry, float value) {
    CQuarlenParts::TermostatSet& zones = device.GetBoard().GetZones();
    if (entry < 0) return;
    if (entry == 0) {
        zones.SetAllZonesCommand(value);
    } else if (entry == kCalibrationAllGasesOff) {
        device.GetModules().ResetGasCommands();
    } else if (entry <= 9) {
        // Entry 2 is zone 0 and entry 9 is zone 7.
        if (CQuarlenParts::Termostat* zone = zones.GetZone(entry - 2)) zone->SetCommand(value);
    } else if (entry == 10) {
        device.GetBoard().GetMainsCalibrationParam().SetFloat(value);
    } else if (entry == 11) {
        device.GetModules().EnableGasChannels(value);
    } else {
        // The list is built again here, so the entry is resolved against the channels present now.
        // With channels {0, 3}, entry 16 gives (16 - 12) / 3 = 1, which is channel 3, and
        // remainder 1, its input pressure.
        const std::vector<int> channels = ExistingGasChannels(device);
        const size_t k = At((entry - kCalibrationFirstGas) / 3);
        // An entry past the last existing channel is ignored.
        if (k >= channels.size()) return;
        const auto channel = device.GetModules().GetGasChannel(channels[k]);
        if (!channel) return;
        // The remainders follow the order of the texts in GetCalibrationEntries: flow, input
        // pressure, output pressure.
        switch ((entry - kCalibrationFirstGas) % 3) {
            case 0: channel->SetCommandC(value); break;
            case 1: channel->SetCommandA(value); break;
            default: channel->SetCommandB(value); break;
        }
    }
}

// ---- The lamps' test ----

int CQuarlenLampTest::Press(CQuarlen& device) {
    static constexpr int kWords[] = {0x1F, 0x1F1F, 0};
    const int word = kWords[m_step];
    device.GetBoard().TestLamps(word);
    // The step wraps after the third word, so it stays a valid index and the press after the one
    // that writes 0 begins with 0x1F again.
    m_step = (m_step + 1) % 3;
    return word;
}

// ---- The raw exchange ----

std::optional<QuarlenRawCommand> ParseRawCommand(const wxString& address, const wxString& number,
                                                 const wxString& value, bool asFloat) {
    const std::optional<long long> a = ParseInteger(address);
    const std::optional<long long> n = ParseInteger(number);
    // Both ranges are checked before the narrowing casts below, which would otherwise turn address
    // 256 into 0.
    if (!a || *a < 0 || *a > 127 || !n || *n < 0 || *n > 16383) return std::nullopt;
    QuarlenRawCommand command;
    command.address = static_cast<uint8_t>(*a);
    command.number = static_cast<uint16_t>(*n);
    if (asFloat) {
        const std::optional<float> f = ParseFloat(value);
        if (!f) return std::nullopt;
        // The float's bit pattern is sent, not its rounded value: 1.0 becomes 0x3F800000.
        command.value = std::bit_cast<uint32_t>(*f);
    } else {
        const std::optional<long long> v = ParseInteger(value);
        // Signed and unsigned spellings share one field: -1 and 4294967295 both pass and both
        // become 0xFFFFFFFF.
        if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        command.value = static_cast<uint32_t>(*v);
    }
    return command;
}

wxString GetRawCommandError() { return U8("Неверный адрес, номер параметра или значение."); }

wxString FormatRawResult(uint32_t result, bool asFloat) {
    // The two markers are compared as raw bits before decoding, or they would be printed as if
    // they were answers.
    if (result == ParamQueue::kRawAwaiting || result == ParamQueue::kRawDropped) return "Timeout";
    if (asFloat) return FormatC("%f", static_cast<double>(std::bit_cast<float>(result)));
    // Integers are shown as signed, so 0xFFFFFFFF prints as -1 even if it was typed as 4294967295.
    return FormatC("%d", static_cast<int>(result));
}

// Holds the caller until the answer comes or the time is up.
wxString RunRawExchange(CQuarlen& device, const QuarlenRawCommand& command, bool asFloat) {
    ParamQueue& queue = device.GetQueue();
    queue.SetRawCommand(command.address, command.number, command.value);
    // 100 polls at 20 ms: two seconds of the host's clock, however it moves.
    const CAcquisitionHost& host = GetAcquisitionHost();
    const uint64_t deadline = host.MonotonicMs() + kRawPolls * kRawPollMs;
    while (queue.GetRawResult() == ParamQueue::kRawAwaiting && host.MonotonicMs() < deadline)
        host.WaitMs(kRawPollMs);
    // The result is read once more after the loop, so an answer that came during the last wait
    // still counts; one still awaited becomes "Timeout".
    return FormatRawResult(queue.GetRawResult(), asFloat);
}
