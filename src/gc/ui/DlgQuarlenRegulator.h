// "Наладка": the service page of the gas chromatograph's settings sheet
// (above access level 3, instrument only). The heater regulators of the
// eight zones and the control board's hardware options (edited in the
// sheet's regulator record, which the sheet transfers), the calibration
// commands, the tests of the protection relay, the ignition and the lamps,
// the raw exchange of one parameter, plug-and-play, and the instrument's
// modules, each opening its own service dialog. Without an instrument every
// action does nothing.
#pragma once
#include <array>

#include <wx/recguard.h>

#include "gc/QuarlenAdjustment.h"
#include "gc/ui/QuarlenSheetPage.h"

class wxButton;
class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class DlgQuarlenRegulator : public CQuarlenSheetPage {
public:
    enum : int {
        IDD = 351,
        IDC_PROGRAM_TERM = 2507,     // "i-прогр"
        IDC_INSTRUMENT_TYPE = 2232,  // "Тип прибора"
        IDC_BLOW_OUT_FAN = 2233,     // "Выдувной вентилятор"
        IDC_FLAP_MOTOR = 2236,       // "Двигатель заслонки"
        IDC_DOOR_PULSE = 2539,
        IDC_DOOR_DELAY = 2540,
        IDC_CALIBRATION = 2234,
        IDC_CALIBRATION_VALUE = 2542,
        IDC_CALIBRATION_UNIT = 2523,
        IDC_CALIBRATE = 2290,  // "Градуировать"
        IDC_ZONE_BUTTON0 = 2695,  // 2695..2702
        IDC_MODULES = 2784,
        IDC_DISCRETE_INPUTS = 2878,
        IDC_BOARD_VALVES = 2879,
        IDC_RELAY = 2288,    // "реле защиты"
        IDC_IGNITION = 2289, // "поджиг"
        IDC_LAMPS = 2291,    // "светодиоды"
        IDC_RAW_ADDRESS = 2544,
        IDC_RAW_NUMBER = 2545,
        IDC_RAW_VALUE = 2546,
        IDC_RAW_REPLY = 2547,
        IDC_RAW_ULONG = 2293,
        IDC_RAW_FLOAT = 2292,
        IDC_PLUG_AND_PLAY = 2294,
    };
    // The table's edits, zone by zone, in the column order П, И, Д, т.ёмк.,
    // т.пров., k220, i-перегрев.
    static constexpr std::array<std::array<int, QuarlenRegulator::kColumns>, QuarlenRegulator::kZones> kZoneEdits = {{
        {2500, 2501, 2502, 2503, 2504, 2505, 2506},
        {2508, 2509, 2510, 2511, 2512, 2513, 2514},
        {2516, 2517, 2518, 2519, 2520, 2521, 2522},
        {2524, 2525, 2526, 2527, 2528, 2529, 2530},
        {2532, 2533, 2534, 2535, 2536, 2537, 2538},
        {2515, 2531, 2551, 2552, 2553, 2554, 2555},
        {2556, 2557, 2558, 2559, 2560, 2561, 2562},
        {2563, 2564, 2565, 2566, 2567, 2568, 2569},
    }};
    // The labels of zones 5 to 7.
    static constexpr std::array<int, 3> kUpperZoneLabels = {2711, 2712, 2713};

    DlgQuarlenRegulator(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    // Once the sheet has its instrument: the rows of a five-zone board and
    // the list of modules.
    void InitPage();
    void OnSetActive() override;
    bool OnKillActive() override { return CheckValues(); }
    // Every edit of the page holds a number; otherwise "Введите число." and
    // the focus there.
    bool CheckValues() override;

    // The module list's entry i (the module list's module i) opened as a
    // double click does.
    void OnModuleDblClk();
    // The wait for the modules' identity words before a gas regulator's
    // calibration: the progress window "Загрузка" until they are read or
    // the user cancels.
    void LoadModuleIdentification();
    const CQuarlenLampTest& LampTest() const { return m_lamps; }

private:
    QuarlenRegulator& Values();
    wxTextCtrl* Edit(int id) const;
    wxChoice* Choice(int id) const;
    void ValuesToControls();
    // The edits holding numbers into the values (others keep theirs).
    void ControlsToValues();
    void OnEdited();
    void FillCalibrationList();
    void UpdateCalibrationSelection();
    void UpdateZoneButtons();
    void OnCalibrate();
    void OnZoneButton(int zone);
    void OnDiscreteInputs();
    void OnBoardValves();
    void OnLamps();
    void OnRawExchange(bool asFloat);
    void OnPlugAndPlay();

    wxListBox* m_pModules;
    CQuarlenLampTest m_lamps;
    bool m_bFilling = false;
    wxRecursionGuardFlag m_bOpening = 0;
};
