/*
 * Computes what the settings pages show from the method's blocks and the connected instrument, and
 * writes page edits back into those blocks. The programme, gas, crane and text helpers are
 * stateless, while the start list and the valve list keep rows between calls. The start list's
 * Fill builds rows from the masks, and Add, Edit and Delete then change row and mask together. The
 * valve list needs its availability masks before Fill(true), because that call filters by them;
 * Load and Store work directly on the block.
 */
#include "gc/QuarlenPageModels.h"

#include <cmath>

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenDetector.h"
#include "gc/QuarlenModulList.h"
#include "gc/ZoneRole.h"

wxString QuarlenNoValueText() { return U("—"); }
wxString QuarlenNoDataText() { return U("нет данных"); }

// ---- The General page's oven programme ----

QuarlenProgramRows GetProgramRows(const QuarlenCm& cm) {
    QuarlenProgramRows rows;
    bool used = true;
    for (size_t i = 0; i < 4; ++i) {
        const float rate = cm.m_progRate[i];
        // Once a rate is 0, used stays false for the later steps: rates 5, 0, 3, 2 leave only the
        // first ramp used. The same flag keeps the division below from meeting a zero rate. A ramp
        // from 50 to 150 at rate 10 shows "10.00".
        used = used && rate != 0.0f;
        rows.stepUsed[i] = used;
        rows.rampText[i] = used ? FormatC("%.2f", std::fabs(cm.m_progTemp[i + 1] - cm.m_progTemp[i]) / rate)
                                : QuarlenNoValueText();
    }
    rows.totalText = FormatC("%.2f", cm.GetProgramDuration());
    return rows;
}

// ---- The gas channel dialog ----

QuarlenGasLayout GetGasLayout(const QuarlenSetGase& gas, bool channelOff) {
    QuarlenGasLayout layout;
    layout.modeChoice = !channelOff;
    switch (gas.m_mode) {
    case 3:
    case 4:
    case 5:
        layout.programRows = 1;
        // The first row is shown whatever its rate, and each further row needs a non-zero rate in
        // the row before it: rates 2, 1, 0 give three rows. Testing the limit of 7 first keeps the
        // index at 5 or below.
        while (layout.programRows < 7 && gas.m_programm.m_rate[static_cast<size_t>(layout.programRows - 1)] != 0.0f)
            ++layout.programRows;
        layout.columnRows = layout.leakTestRow = true;
        break;
    case 15:
        layout.splitRow = true;
        break;
    case 1:
    case 2:
    case 14:
    case 18:
        layout.columnRows = layout.leakTestRow = true;
        break;
    default:
        break;
    }
    return layout;
}

wxString GetGasRampText(const CQuarlenGasProgramm& programm, int k) {
    if (k < 1 || k > 6) return wxString();
    const size_t i = static_cast<size_t>(k - 1);
    // Ramp k lies between the setpoints at indexes k - 1 and k, so k = 6 reads up to index 6. From
    // 100 to 150 at rate 25 the text is "2.00".
    const float rate = programm.m_rate[i];
    if (rate == 0.0f) return "?";
    return FormatC("%.2f", std::fabs(programm.m_setpoint[i + 1] - programm.m_setpoint[i]) / rate);
}

// ---- The cranes ----

QuarlenCraneControls GetCraneControls(int mode) { return {mode == 1, mode != 2}; }

// ---- Start sources ----

wxString FormatChannelMask(int mask) {
    if (mask == 0) return wxString::FromUTF8("Не использовать");
    if (mask < 1 || mask > 255) return wxString();
    wxString text = wxString::FromUTF8("Каналы [");
    bool first = true;
    // Bit i stands for channel i + 1: mask 10 has bits 1 and 3 and gives "Каналы [2, 4]".
    for (int i = 0; i < 8; ++i) {
        if (!(mask & (1 << i))) continue;
        if (!first) text += ", ";
        text += FormatC("%d", i + 1);
        first = false;
    }
    return text + "]";
}

bool UsesSecondStartTable(const CQuarlen* device) { return !device || device->GetBoard().SupportsFeature(); }

wxString GetStartSourceName(int source, bool secondTable) {
    // An empty string marks a number without a source in that table. Fill relies on it to leave
    // such sources out of the list.
    static const char* const kFirst[8] = {"Анализ 1", "Анализ 2", "", "Внешний 1", "Внешний 2", "Внешний 3", "", ""};
    static const char* const kSecond[8] = {"Анализ",    "Кнопка 1",  "Кнопка 2", "Внешний 1",
                                           "Внешний 2", "Внешний 3", "",         "Кнопка 3"};
    if (source < 0 || source > 7) return wxString();
    return wxString::FromUTF8((secondTable ? kSecond : kFirst)[source]);
}

CQuarlenStartList::Row CQuarlenStartList::MakeRow(int source, int mask) const {
    return Row{source, mask, GetStartSourceName(source, m_bSecondTable), FormatChannelMask(mask)};
}

void CQuarlenStartList::Fill(const QuarlenDop& dop) {
    m_rows.clear();
    for (int s = 0; s < QuarlenDop::kStartSourceCount; ++s) {
        const int mask = dop.m_startMask[static_cast<size_t>(s)];
        // A source with a mask but no name gets no row, and its mask stays in the block untouched.
        if (mask != 0 && !GetStartSourceName(s, m_bSecondTable).empty()) m_rows.push_back(MakeRow(s, mask));
    }
}

void CQuarlenStartList::Add(QuarlenDop& dop, int source, int mask) {
    if (source < 0 || source >= QuarlenDop::kStartSourceCount) return;
    // The new row goes to the end; a later Fill puts the rows in source order.
    m_rows.push_back(MakeRow(source, mask));
    dop.m_startMask[static_cast<size_t>(source)] = mask;
}

void CQuarlenStartList::Edit(QuarlenDop& dop, int row, int source, int mask) {
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || source < 0 || source >= QuarlenDop::kStartSourceCount)
        return;
    Row& r = m_rows[static_cast<size_t>(row)];
    // The old source is cleared before the new one is set. When both are the same source, the
    // reverse order would wipe the mask just chosen. The row must still hold its old source here,
    // so it is rebuilt last.
    dop.m_startMask[static_cast<size_t>(r.source)] = 0;
    dop.m_startMask[static_cast<size_t>(source)] = mask;
    r = MakeRow(source, mask);
}

void CQuarlenStartList::Delete(QuarlenDop& dop, int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    // The row's source is read before the erase, which destroys the row.
    dop.m_startMask[static_cast<size_t>(m_rows[static_cast<size_t>(row)].source)] = 0;
    m_rows.erase(m_rows.begin() + row);
}

// ---- The rest of the Additional page ----

wxString FindFlameZoneName(const QuarlenCm& cm, int n) {
    // The remainder by 16 is the detector number carried in the role code. The first matching zone
    // wins.
    for (const int code : cm.m_zoneRole)
        if (IsDetectorZoneRole(code) && IsFlameDetectorZoneRole(code) && code % 16 == n) return GetZoneRoleName(code);
    return wxString();
}

QuarlenBridgeLines ReadBridgeLines(CQuarlen& device) {
    QuarlenBridgeLines lines;
    for (int n = 0; n < 4; ++n) {
        const auto dtp = device.GetModules().GetDtp(n);
        if (!dtp) continue;
        lines.any = true;
        // The UTF-8 copy is held in a local variable so that the pointers passed for %s stay valid
        // through both format calls.
        const std::string name = dtp->GetShortName().utf8_string();
        // The factor 1000 turns the value read into мА: 0.12 is shown as 120.
        lines.currents += FormatC("%s-%.0fмА ", name.c_str(), dtp->ReadBridgeCurrent() * 1000.0f);
        if (n == 1) lines.filaments += "\n";
        lines.filaments += FormatC("%s-%s  ", name.c_str(), dtp->GetFilamentTypeText().utf8_string().c_str());
    }
    return lines;
}

std::vector<QuarlenModuleRow> GetModuleListRows(const CQuarlen& device) {
    std::vector<QuarlenModuleRow> rows;
    const CQuarlenParts::DevBU& board = device.GetBoard();
    rows.push_back({wxString::FromUTF8("БУ"), board.GetAddressText(), board.GetSerialNumberText(),
                    board.GetVersionText(), board.GetModificatorText(), board.GetInstrumentKindText()});
    // GetModules returns a copy that lives as long as the loop, so a rebuild of the list meanwhile
    // does not disturb the iteration.
    for (const auto& module : device.GetModules().GetModules())
        rows.push_back({module->GetLongName(), module->GetSerialAddressText(), module->GetSerialNumberText(),
                        module->GetVersionText(), module->GetModificatorDecimalText(),
                        GetModuleKindText(module->GetType(), module->GetModificator())});
    return rows;
}

// ---- Valves ----

void CQuarlenValveList::ReadAvailability(CQuarlen& device) {
    CQuarlenParts::DevFlap& board = device.GetBoardValveBlock();
    // The control board's block is a reference, so its absence is told by IsPresent; an absent
    // valve board is a null pointer.
    m_boardMask = board.IsPresent() ? board.GetAvailableMask() : 0;
    const auto module = device.GetModules().GetFirstFlap();
    m_moduleMask = module ? module->GetAvailableMask() : 0;
}

void CQuarlenValveList::Fill(bool withDevice) {
    m_valves.clear();
    for (int n = 0; n < 16; ++n)
        if (!withDevice || (m_boardMask & (1 << n))) m_valves.push_back(n);
    // The second block's bits are shifted to numbers from 16 up: module mask 5 adds valves 16 and
    // 18, shown as "Клапан 1" and "Клапан 3".
    for (int n = 0; n < 16; ++n)
        if (!withDevice || (m_moduleMask & (1 << n))) m_valves.push_back(n + 16);
}

wxString CQuarlenValveList::RowText(int valve) {
    return valve < 16 ? FormatC("Клапан БУ %d", valve + 1) : FormatC("Клапан %d", valve - 16 + 1);
}

CQuarlenValveList::Shown CQuarlenValveList::Load(const QuarlenFlap& flap, int valve) {
    Shown shown;
    if (valve < 0 || valve >= QuarlenFlap::kValveCount) return shown;
    // Each block has its own start mask, while settings and programs are indexed by the full
    // number: valve 18 uses bit 2 of the module mask but entry 18 of the arrays.
    const uint32_t mask = valve < 16 ? flap.m_boardStartMask : flap.m_moduleStartMask;
    shown.position = (mask >> (valve % 16)) & 1;
    shown.channel = flap.m_settings[static_cast<size_t>(valve)];
    shown.text = flap.m_program[static_cast<size_t>(valve)];
    return shown;
}

void CQuarlenValveList::Store(QuarlenFlap& flap, int valve, const Shown& shown) {
    if (valve < 0 || valve >= QuarlenFlap::kValveCount) return;
    uint32_t& mask = valve < 16 ? flap.m_boardStartMask : flap.m_moduleStartMask;
    const uint32_t bit = 1u << (valve % 16);
    // Only this valve's bit changes: storing a non-zero position for valve 1 turns mask 5 into 7,
    // and storing 0 turns it back into 5.
    mask = shown.position != 0 ? mask | bit : mask & ~bit;
    flap.m_settings[static_cast<size_t>(valve)] = shown.channel;
    flap.m_program[static_cast<size_t>(valve)] = shown.text;
}
