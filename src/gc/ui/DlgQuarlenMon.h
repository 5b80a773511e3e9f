// "Контроль": what the instrument measures now, refreshed on a timer while
// the page is in front: the sixteen gas channels (flow, inlet and outlet
// pressure, valve voltage), the detectors' signals, the mains, the
// detectors' supply, the shutters, a pressure of choice in three units, the
// cooling, the detectors' flames, the control board's buttons, the
// modernisation and, for experienced users, the test values and the
// plug-and-play button. Device mode only; it writes nothing and holds no
// values of the block.
#pragma once
#include <array>

#include <wx/timer.h>

#include "gc/ui/QuarlenSheetPage.h"

class wxChoice;

class DlgQuarlenMon : public CQuarlenSheetPage {
public:
    enum : int {
        IDD = 345,
        IDC_MAINS = 2233,
        IDC_SUPPLY = 2234,
        IDC_SHUTTER_LABEL = 2525,
        IDC_SHUTTER = 2331,
        IDC_COOLING_LABEL = 2881,
        IDC_COOLING = 2235,
        IDC_PRESSURE_CHOICE = 2933,
        IDC_PRESSURE = 2882,
        IDC_MODERNISATION = 2535,
        IDC_TEST_VALUES = 2526,
        IDC_PLUG_AND_PLAY = 2294,
    };
    // Gas channels 0 to 15: title, flow, inlet and outlet pressure, valve voltage.
    static constexpr std::array<int, 16> kTitle = {2714, 2715, 2716, 2717, 2718, 2719, 2720, 2721,
                                                   2722, 2723, 2724, 2725, 2726, 2727, 2728, 2729};
    static constexpr std::array<int, 16> kFlow = {2252, 2254, 2259, 2493, 2281, 2282, 2495, 2283,
                                                  2256, 2258, 2263, 2264, 2287, 2290, 2302, 2303};
    static constexpr std::array<int, 16> kInlet = {2247, 2248, 2260, 2249, 2270, 2271, 2272, 2279,
                                                   2250, 2251, 2265, 2266, 2291, 2292, 2304, 2305};
    static constexpr std::array<int, 16> kOutlet = {2253, 2255, 2261, 2257, 2273, 2276, 2277, 2280,
                                                    2296, 2297, 2298, 2299, 2300, 2301, 2308, 2309};
    static constexpr std::array<int, 16> kValve = {2242, 2243, 2244, 2492, 2268, 2269, 2278, 2494,
                                                   2245, 2246, 2267, 2284, 2293, 2295, 2306, 2307};
    // Detectors 1 to 4: the label, the signal, the flame burning, the flame out.
    static constexpr std::array<int, 4> kDetectorLabel = {2702, 2703, 2704, 2705};
    static constexpr std::array<int, 4> kSignal = {2274, 2275, 2286, 2285};
    static constexpr std::array<int, 4> kFlameLit = {2333, 2341, 2335, 2344};
    static constexpr std::array<int, 4> kFlameOut = {2332, 2342, 2334, 2343};
    // The control board's buttons 1 to 8, shown while pressed.
    static constexpr std::array<int, 8> kButton = {2288, 2289, 2310, 2311, 2312, 2313, 2314, 2315};
    // The pressure choices: "Давление в дозе 1" to "Давление в дозе 4", "Атмосферное давление".
    static constexpr int kPressureChoices = 5;

    DlgQuarlenMon(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    void OnSetActive() override;
    bool OnKillActive() override;
    void StopTimer() override { m_timer.Stop(); }
    const wxTimer& Timer() const { return m_timer; }

    // The pressure of the choice (kgf/cm2): 4 the atmosphere, 0-3 the inlet
    // pressure of that hydrogen-air channel; 0 without it or an instrument.
    float GetPressure(int choice) const;
    // Every value afresh from the instrument; nothing without one.
    void RefreshValues();

private:
    void UpdateOptionalLines();
    void OnPressureChoice();
    void OnPlugAndPlay();
    // Shows or hides the control; true when that changed.
    bool ShowControl(int id, bool show);
    void SetText(int id, const wxString& text);

    wxTimer m_timer;
    wxChoice* m_pChoice;
    int m_pressureChoice = 0;
    // A text grew or a control came or went since the last layout.
    bool m_bRelayout = false;
};
