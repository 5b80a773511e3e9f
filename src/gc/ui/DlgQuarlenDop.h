// "Дополнительные": the protection limits and options of the gas
// chromatograph (the zones' maxima and tolerances, gas tolerances, ignition,
// flame levels, the thermal-conductivity bridges, detector inversion, fan
// and flap options, readiness time, the attached autosampler) and the start
// sources with the channels they start; every edit goes into the edited
// block at once. With an instrument it also shows the composition (a click
// opens the module list once the service parameters are read), the bridge
// currents on the page's timer and the four extra recording channels, which
// act on the driver at once and are no part of a method.
//
// CDlgQuarlenButtonAction edits one start source's row; DlgQuarlenDopModuls
// lists the control board and the bus modules.
#pragma once
#include <array>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "gc/QuarlenPageModels.h"
#include "gc/ui/QuarlenSheetPage.h"

class CGridCtrl;
class CGridNotifyEvent;
class CQuarlen;
class wxChoice;
class wxListCtrl;

class DlgQuarlenDop : public CQuarlenSheetPage {
public:
    enum : int {
        IDD = 347,
        IDC_FLOW_TOLERANCE = 2497,
        IDC_PRESSURE_TOLERANCE = 2319,
        IDC_IGNITION_ATTEMPTS = 2225,  // "Попыток поджига"
        IDC_READINESS_TIME = 2228,     // "Время анализа готовности, сек"
        IDC_COLUMN_BELOW = 2324,       // "Tкол < Tдет" (not shown)
        IDC_ROVEL = 2325,              // "ДАЖ-Ровел"
        IDC_CLOSE_FLAP = 2326,         // "Закрыть заслонку"
        IDC_SILENT = 2328,             // "Тихий режим"
        IDC_FAST_BLOW_OUT = 2329,      // "Быстрый выдув"
        IDC_BRIDGE_LABEL = 2335,       // "U моста"
        IDC_BALANCE_LABEL = 2336,      // "Баланс"
        IDC_COMPOSITION = 2227,        // a click opens the module list
        IDC_IGNITE = 2290,             // "Ручной поджиг"
        IDC_CURRENT_LABEL = 2391,      // "Ток моста"
        IDC_CURRENTS = 2262,
        IDC_FILAMENTS = 2547,
        IDC_EXTRA_GROUP = 2540,
        IDC_START_LIST = 2892,
        IDC_ADD = 2898,     // "Добавить"
        IDC_DELETE = 2899,  // "Удалить"
    };
    // Zones 0 to 7.
    static constexpr std::array<int, 8> kZoneLabel = {2630, 2631, 2632, 2633, 2634, 2635, 2636, 2637};
    static constexpr std::array<int, 8> kMaxTemp = {2315, 2432, 2493, 2433, 2434, 2435, 2494, 2436};
    static constexpr std::array<int, 8> kTolerance = {2308, 2309, 2214, 2215, 2216, 2310, 2311, 2217};
    // Detectors 0 to 3.
    static constexpr std::array<int, 4> kBridgeVoltage = {2527, 2529, 2534, 2545};
    static constexpr std::array<int, 4> kBridgeBalance = {2531, 2532, 2535, 2546};
    static constexpr std::array<int, 4> kDtpLabel = {2338, 2337, 2339, 2340};
    static constexpr std::array<int, 4> kInversion = {2323, 2528, 2327, 2533};
    static constexpr std::array<int, 4> kFlameLevel = {2226, 2229, 2230, 2231};
    static constexpr std::array<int, 4> kFlameLabel = {2778, 2779, 2780, 2781};
    static constexpr std::array<int, 4> kFlameUnit = {2782, 2783, 2784, 2785};
    // Extra recording channels 5 to 8: combos and their labels.
    static constexpr std::array<int, 4> kExtraChannel = {2536, 2537, 2538, 2539};
    static constexpr std::array<int, 4> kExtraLabel = {2541, 2542, 2543, 2544};

    DlgQuarlenDop(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    void OnSetActive() override;
    // "Введите число." and false while a whole-number field holds none.
    bool OnKillActive() override;
    void StopTimer() override { m_timer.Stop(); }
    bool CheckValues() override;
    const wxTimer& Timer() const { return m_timer; }

    // The bridge-current lines (the timer's work).
    void UpdateBridgeCurrents();
    // The module list after the loading of the service parameters; nothing
    // when the loading is cancelled or without an instrument.
    void OnLoadModules();

private:
    QuarlenDop& Dop();
    CQuarlen* Device() const;
    void ShowValues();
    void OnValueEdited();
    void UpdateInstrumentRows();
    void UpdateFlameRows();
    void FillExtraChannelCombos();
    void OnExtraChannelChanged();
    void FillStartList();
    void ShowStartRows();
    void OnAddStartRow();
    void OnEditStartRow(int row);
    void OnDeleteStartRow();
    void OnGridNotify(CGridNotifyEvent& event);
    void ShowControl(int id, bool show);

    wxTimer m_timer;
    CGridCtrl* m_pList;
    std::array<wxChoice*, 4> m_extra{};
    CQuarlenStartList m_startList{true};
    bool m_bFilling = false;
};

// "Настройка запуска каналов": which channels a start source starts.
class CDlgQuarlenButtonAction : public wxDialog {
public:
    enum : int { IDD = 244, IDC_SOURCE = 2945 };
    // Channels 1 to 8.
    static constexpr std::array<int, 8> kChannel = {2944, 2433, 2432, 2434, 2435, 2436, 2437, 2438};

    explicit CDlgQuarlenButtonAction(wxWindow* parent);
    // secondTable: which names the sources have (GetStartSourceName).
    void Init(bool secondTable, int source, int mask);
    int GetSource() const { return m_source; }
    int GetMask() const { return m_mask; }

private:
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    wxChoice* m_pSource;
    bool m_bSecondTable = true;
    int m_source = 0;
    int m_mask = 0;
};

// "Состав прибора - модули": the control board and the bus modules.
class DlgQuarlenDopModuls : public wxDialog {
public:
    enum : int { IDD = 356, IDC_LIST = 2532 };

    DlgQuarlenDopModuls(wxWindow* parent, const CQuarlen& device);
    wxListCtrl* List() const { return m_pList; }

private:
    void FillList(const CQuarlen& device);

    wxListCtrl* m_pList;
};
