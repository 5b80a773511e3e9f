// The gas chromatograph's settings window: the sheet over an instrument
// block (CQuarlenSettings) with its General page, in two uses:
// - for the instrument (DoModalForDevice): the pages loaded from the driver,
//   live values on the General page, OK and Apply writing into the
//   instrument as its state allows, the method buttons "->В метод" and
//   "<-Из метода"; a method applied to the instrument from another thread
//   meanwhile reloads the pages;
// - for a method's block (DoModal): no live values, no method buttons, OK
//   only checks the values.
// The driver's settings command (ShowQuarlenSettings) waits for the
// instrument's parameters to be read before it opens the sheet.
#pragma once
#include <array>
#include <functional>

#include <wx/panel.h>
#include <wx/timer.h>

#include "gc/QuarlenParts.h"
#include "gc/QuarlenSettingsTransfer.h"
#include "ui/PropertySheetMy.h"

class CColorRect;
class CQuarlen;
class CQuarlenSettingsSheet;
class CQuarlenSheetPage;
class DlgQuarlenDop;
class DlgQuarlenErr;
class DlgQuarlenFlap;
class DlgQuarlenMon;
class DlgQuarlenKran;
class DlgQuarlenRegulator;
class DlgQuarlenRovel;
class CSerialADC;
class wxTextCtrl;
class wxThreadEvent;

// "Общие": the heated zones, the column oven's programme and the gas
// channels' set points with what the instrument measures.
class DlgQuarlenCm : public wxPanel {
public:
    enum : int {
        IDD = 331,
        IDC_OVEN_SET = 2227,  // the oven's current programme value (read-only)
        IDC_OVEN_MEASURED = 2670,
        IDC_ZONE_NAME0 = 2695,  // 2695..2702: the zones' names
        IDC_READINESS = 2393,
        IDC_STATE = 2424,
        IDC_COOLING = 2305,  // "Охлаждение"
        IDC_ABORT = 2310,    // "Прервать темп. прогр." (never shown)
        IDC_TOTAL = 2248,
    };
    // Zones 1 to 7: set and measured edits, bars and not-ready marks (zone 0's first).
    static constexpr std::array<int, 7> kZoneSet = {2341, 2277, 2275, 2353, 2345, 2281, 2279};
    static constexpr std::array<int, 7> kZoneMeasured = {2342, 2276, 2274, 2354, 2344, 2280, 2278};
    static constexpr std::array<int, 8> kZoneBar = {2440, 2446, 2438, 2437, 2439, 2447, 2442, 2441};
    static constexpr std::array<int, 8> kZoneMark = {2325, 2343, 2332, 2331, 2372, 2347, 2373, 2334};
    // Gas channels 0 to 15.
    static constexpr std::array<int, 16> kGasSet = {2232, 2234, 2236, 2252, 2238, 2240, 2257, 2259,
                                                    2254, 2346, 2261, 2348, 2267, 2356, 2360, 2364};
    static constexpr std::array<int, 16> kGasMeasured = {2231, 2233, 2235, 2251, 2237, 2239, 2256, 2258,
                                                         2253, 2349, 2260, 2350, 2266, 2355, 2359, 2363};
    static constexpr std::array<int, 16> kGasButton = {2292, 2293, 2307, 2308, 2319, 2320, 2321, 2322,
                                                       2313, 2314, 2323, 2324, 2336, 2337, 2362, 2366};
    static constexpr std::array<int, 16> kGasUnit = {2524, 2525, 2526, 2527, 2528, 2529, 2530, 2531,
                                                     2592, 2593, 2594, 2595, 2596, 2597, 2598, 2599};
    static constexpr std::array<int, 16> kGasMark = {2326, 2327, 2328, 2333, 2329, 2330, 2351, 2338,
                                                     2335, 2352, 2339, 2357, 2340, 2358, 2361, 2365};
    // The programme: T1-T5, t1-t5, V12-V45, the ramps' durations, the stage marks of states 6-14.
    static constexpr std::array<int, 5> kProgTemp = {2299, 2230, 2243, 2249, 2263};
    static constexpr std::array<int, 5> kProgHold = {2300, 2241, 2244, 2250, 2264};
    static constexpr std::array<int, 4> kProgRate = {2301, 2242, 2247, 2262};
    static constexpr std::array<int, 4> kProgRamp = {2245, 2246, 2255, 2265};
    static constexpr std::array<int, 9> kStageMark = {2294, 2295, 2296, 2297, 2298, 2309, 2311, 2312, 2315};

    DlgQuarlenCm(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    // The page comes to the front (its timer starts, the controls show the
    // values) or leaves it: false, after "Введите число.", while a field
    // holds no number.
    void OnSetActive();
    bool OnKillActive();
    void StopTimer() { m_timer.Stop(); }
    const wxTimer& Timer() const { return m_timer; }
    // Every edit holds a number; otherwise the focus goes to the first that
    // does not and false.
    bool Validate() override;
    // The values into the edits (the set point being typed into left alone).
    void ValuesToControls();
    // What the timer does: the instrument's values and the programme's stage.
    void UpdateLiveValues();
    void UpdateProgramStage();
    void UpdateProgramRows();
    void UpdateRowVisibility();
    void UpdateGasButtons();
    void UpdateZoneNames();
    // The gas channel whose set point is being typed into, -1 none.
    int GetTypingChannel() const { return m_typing; }

private:
    QuarlenCm& Cm();
    CQuarlen* Device() const;
    wxTextCtrl* Edit(int id) const;
    // Reads every edit's text into the values (an empty edit keeps its value).
    void ControlsToValues();
    void UpdateUnitLabels();
    void UpdateSetpointEdits();
    void OnValueEdited(wxCommandEvent& event);
    void OnGasButton(int channel);
    void OnTimer(wxTimerEvent& event);

    CQuarlenSettingsSheet& m_sheet;
    wxTimer m_timer;
    std::array<CColorRect*, 8> m_bars{};
    int m_typing = -1;
    bool m_bFilling = false;
};

class CQuarlenSettingsSheet : public CPropertySheetMy {
public:
    enum : int { kCaption = 505 };  // "Установки прибора Талверо-Кварлен" (a method's block)

    // The sheet edits the block given, which must outlive it.
    CQuarlenSettingsSheet(wxWindow* parent, CQuarlenSettings& settings, int selectPage = 0);

    // Binds the driver, loads the pages from it and runs the sheet; while it
    // runs a method applied to the driver reloads the pages.
    int DoModalForDevice(CQuarlen* device);
    // The method's block: no method buttons, no live values.
    int DoModal();

    bool OnInitDialog() override;
    void OnOK() override;
    void OnApplyNow() override;
    void OnToMethod() override;
    void OnFromMethod() override;

    // Asks the sheet to reload its pages from the instrument; any thread.
    void PostModelessReload();
    // The title of the sheet of an instrument: its kind, the user's name of
    // it, its number and the method last written into it.
    static wxString DeviceTitle(const CSerialADC& device);

    CQuarlen* GetDevice() const { return m_core.GetDevice(); }
    CQuarlenSettings& Settings() { return m_settings; }
    DlgQuarlenCm& General() { return *m_pCm; }
    // The service page's values (the instrument's only).
    QuarlenRegulator& Regulator() { return m_core.GetRegulator(); }
    // An edit on a page: the sheet's modified flag and Apply.
    void MarkModified();

private:
    void ApplyToDevice(bool close);
    void OnModelessReload(wxThreadEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    // The General page is in front.
    bool GeneralActive() const;
    // The page in front when it is one of the other pages, else null.
    CQuarlenSheetPage* ActiveOtherPage() const;
    // "ДАЖ-Ровел" in the sheet (before "Ошибки") while the attached
    // autosampler is in use, out of it otherwise.
    void UpdateRovelPage();

    CQuarlenSettings& m_settings;
    CQuarlenSheetCore m_core;
    DlgQuarlenCm* m_pCm;
    DlgQuarlenDop* m_pDop;
    DlgQuarlenMon* m_pMon;  // device mode only: null in method mode
    DlgQuarlenKran* m_pKran;
    DlgQuarlenFlap* m_pFlap;
    DlgQuarlenRovel* m_pRovel = nullptr;  // only while the autosampler is in use
    DlgQuarlenRegulator* m_pRegulator = nullptr;  // "Наладка": above access level 3, instrument only
    DlgQuarlenErr* m_pErr;  // device mode only: null in method mode
};

// The loading window "Загрузка" while pending() is above 0, with the
// queue's parameter awaiting its reply above access level 1, looking again
// every stepMs of the host's clock; false when the user cancelled (Esc or
// Cancel), true at once when nothing is pending.
bool RunQuarlenLoadingWait(CQuarlenParts::ParamQueue& queue, const std::function<int()>& pending, uint64_t stepMs);

// The driver's settings command: the loading of the instrument's parameters
// with its progress window, then the sheet; its result (1 OK, 0 cancelled
// or the loading cancelled).
int ShowQuarlenSettings(CSerialADC& device);

// Plug-and-play as the pages and the settings command run it (the installed
// runner): the driver's sequence with the program's window; a run that
// failed on the instrument is told as not done. 1 done, 0 not.
int RunQuarlenPlugAndPlay(CQuarlen& device, const wxString& startLine);

// Installs the settings command for both kinds of the gas chromatograph and
// the sheet's method mode as the method editor's instrument block editor.
void InstallQuarlenWindows();
