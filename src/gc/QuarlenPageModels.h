// What the gas chromatograph's settings pages decide without their windows:
// the General page's programme rows, the gas channel dialog's layout, the
// cranes' controls, the start sources of the Additional page with their channel masks and the
// rows of its start list, and the Valves page's list of valves with the
// values of the valve shown.
#pragma once
#include <vector>

#include <wx/string.h>

#include <array>

#include "method/blocks/QuarlenCm.h"
#include "method/blocks/QuarlenDop.h"
#include "method/blocks/QuarlenFlap.h"

class CQuarlen;

// What a field of the pages shows where it has no number: a value the
// instrument has not told yet, or a step its programme does not use.
wxString QuarlenNoValueText();
// What a text of the pages says until the instrument has told it.
wxString QuarlenNoDataText();

// ---- The General page's oven programme ----
struct QuarlenProgramRows {
    // Steps 2-5: used while every rate up to theirs is not 0.
    std::array<bool, 4> stepUsed{};
    // The ramps into steps 2-5: "%.2f" minutes, QuarlenNoValueText when not used.
    std::array<wxString, 4> rampText;
    // "%.2f" minutes of the whole programme.
    wxString totalText;
};
QuarlenProgramRows GetProgramRows(const QuarlenCm& cm);

// ---- The gas channel dialog ----
struct QuarlenGasLayout {
    int programRows = 0;       // programme rows shown, 0-7
    bool columnRows = false;   // column length and inner diameter
    bool leakTestRow = false;
    bool splitRow = false;
    bool modeChoice = true;    // hidden for a channel the instrument reports off
};
QuarlenGasLayout GetGasLayout(const QuarlenSetGase& gas, bool channelOff);
// Ramp k (1-6, from P(k) to P(k + 1)): "?" at rate 0, else "%.2f" minutes.
wxString GetGasRampText(const CQuarlenGasProgramm& programm, int k);

// ---- The cranes ----
struct QuarlenCraneControls {
    bool startAndTimes = false;  // only a switching crane (mode 1)
    bool sync = false;           // not under external control (mode 2)
};
QuarlenCraneControls GetCraneControls(int mode);

// ---- Start sources ----
// 0: "Не использовать"; 1-255: "Каналы [1, 3]" with the numbers of the set
// bits; anything else: empty.
wxString FormatChannelMask(int mask);
// Which table names the start sources: false (the first: "Анализ 1",
// "Анализ 2" ...) for an instrument whose control board lacks the buttons'
// feature, true (the second: "Анализ", "Кнопка 1" ...) otherwise, also
// without an instrument.
bool UsesSecondStartTable(const CQuarlen* device);
// The source's name in the table; empty for a source the table does not
// name or an index outside 0-7. A source without a name cannot be chosen.
wxString GetStartSourceName(int source, bool secondTable);

// The start list: one row per source with a mask, and the changes the page
// makes to it and to the block's masks.
class CQuarlenStartList {
public:
    struct Row {
        int source = 0;
        int mask = 0;
        wxString name;
        wxString maskText;
        // source x 1024 + mask, as the list keeps it.
        int Data() const { return source * 1024 + mask; }
    };

    explicit CQuarlenStartList(bool secondTable) : m_bSecondTable(secondTable) {}

    // A row for every source whose mask is not 0 and whose name is not empty.
    void Fill(const QuarlenDop& dop);
    // A row appended and the source's mask set (a second row for a source is
    // not prevented: its mask is the one chosen last).
    void Add(QuarlenDop& dop, int source, int mask);
    // The row shows the new source and mask; the old source's mask becomes 0,
    // the new source's the mask.
    void Edit(QuarlenDop& dop, int row, int source, int mask);
    // The row's source gets mask 0 and the row goes.
    void Delete(QuarlenDop& dop, int row);

    const std::vector<Row>& Rows() const { return m_rows; }

private:
    Row MakeRow(int source, int mask) const;

    bool m_bSecondTable;
    std::vector<Row> m_rows;
};

// ---- The rest of the Additional page ----
// The role name of the first of the General page's zones whose role is the
// zone of flame detector n (0-3); empty when none is.
wxString FindFlameZoneName(const QuarlenCm& cm, int n);

// The bridge-current lines of the thermal-conductivity detectors 0-3 that
// exist: "%s-%.0fмА " of each short name and bridge current, and "%s-%s  "
// of each short name and filament type, a line break before detector 1's.
// Every read asks the instrument for the current again.
struct QuarlenBridgeLines {
    bool any = false;
    wxString currents;
    wxString filaments;
};
QuarlenBridgeLines ReadBridgeLines(CQuarlen& device);

// The module list's columns: "Модуль", "Адр.", "Серийный номер",
// "Прошивка", "Модификатор", "Комментарий"; the control board's row
// first, then one row per module in the list's order.
using QuarlenModuleRow = std::array<wxString, 6>;
std::vector<QuarlenModuleRow> GetModuleListRows(const CQuarlen& device);

// ---- Valves ----
// Valve numbers 0-15 are the control board's block's valves 1-16, 16-31
// the first valve board's.
class CQuarlenValveList {
public:
    // The values of the valve shown.
    struct Shown {
        int position = 0;  // 0: start position "1", 1: "2"
        int channel = 0;   // start channel
        wxString text;     // switching text
    };

    // The availability masks of the two blocks, read afresh from the
    // instrument (0 for a block it does not have).
    void ReadAvailability(CQuarlen& device);
    void SetAvailability(int boardMask, int moduleMask) {
        m_boardMask = boardMask;
        m_moduleMask = moduleMask;
    }
    // The rows: every available valve, or all 32 without an instrument.
    void Fill(bool withDevice);
    const std::vector<int>& Valves() const { return m_valves; }
    // "Клапан БУ %d" or "Клапан %d".
    static wxString RowText(int valve);
    bool AnyAvailable() const { return m_boardMask != 0 || m_moduleMask != 0; }

    static Shown Load(const QuarlenFlap& flap, int valve);
    // Bit (v mod 16) of the valve's block's mask set for position "2".
    static void Store(QuarlenFlap& flap, int valve, const Shown& shown);

private:
    int m_boardMask = 0;
    int m_moduleMask = 0;
    std::vector<int> m_valves;
};
