// "Краны и Термостаты": up to four cranes (mode, start state, switching
// times, the channel they start with), the additional heated zones of the
// two-crane blocks (set, protection and tolerance temperatures) and the
// programmable evaporator (its programme, edited in its own dialog,
// tolerance and channel). Every edit goes into the edited block at once.
// While the page is in front a timer shows the cranes' gauges and
// positions, the zones' temperatures, heating and readiness and the
// evaporator's values, leaving alone what is being typed. With an
// instrument only the cranes it has available and the zones it has are
// shown; without one (method editing) every row.
#pragma once
#include <array>

#include <wx/timer.h>

#include "gc/ui/QuarlenSheetPage.h"

class CColorRect;
class CThreeColorRect;
class QuarlenKran;
class wxChoice;
class wxTextCtrl;

class DlgQuarlenKran : public CQuarlenSheetPage {
public:
    enum : int {
        IDD = 357,
        IDC_EVAP_SET = 2898,       // read-only
        IDC_EVAP_MEASURED = 2688,
        IDC_EVAP_BAR = 2689,
        IDC_EVAP_MARK = 2690,
        IDC_EVAP_PROGRAM = 2288,   // "Т.программа"
        IDC_EVAP_TOLERANCE = 2326,
        IDC_EVAP_SYNC = 2564,
    };
    // Cranes 1 to 4.
    static constexpr std::array<int, 4> kCraneLabel = {2674, 2677, 2680, 2682};
    static constexpr std::array<int, 4> kCraneMode = {2545, 2548, 2551, 2554};
    static constexpr std::array<int, 4> kCraneStart = {2546, 2549, 2552, 2555};
    static constexpr std::array<int, 4> kCraneTimes = {2547, 2550, 2553, 2556};
    static constexpr std::array<int, 4> kCraneSync = {2560, 2561, 2562, 2563};
    static constexpr std::array<int, 4> kCraneGauge = {2660, 2661, 2662, 2663};
    static constexpr std::array<int, 4> kCranePosition = {2665, 2666, 2667, 2668};
    // Additional zones 1 to 4.
    static constexpr std::array<int, 4> kZoneLabel = {2630, 2631, 2632, 2633};
    static constexpr std::array<int, 4> kZoneSet = {2671, 2673, 2676, 2679};
    static constexpr std::array<int, 4> kZoneMeasured = {2670, 2342, 2276, 2274};
    static constexpr std::array<int, 4> kZoneBar = {2683, 2684, 2685, 2686};
    static constexpr std::array<int, 4> kZoneMark = {2672, 2675, 2678, 2681};
    static constexpr std::array<int, 4> kZoneProtection = {2315, 2432, 2493, 2433};
    static constexpr std::array<int, 4> kZoneTolerance = {2325, 2343, 2332, 2331};

    DlgQuarlenKran(wxWindow* parent, CQuarlenSettingsSheet& sheet);

    void OnSetActive() override;
    // "Введите число." and false while a value edit holds no number.
    bool OnKillActive() override;
    bool CheckValues() override;
    void StopTimer() override { m_timer.Stop(); }
    const wxTimer& Timer() const { return m_timer; }

    // What the timer does: the instrument's live values, the edits untouched.
    void RefreshLive();

private:
    QuarlenKran& Values();
    wxTextCtrl* Edit(int id) const;
    wxChoice* Choice(int id) const;
    void ValuesToControls();
    void ControlsToValues();
    // The enabling by each crane's mode and the rows the instrument has.
    void UpdateControls();
    // The gauges' scales from the drives and the zones' names.
    void SetScales();
    void OnModeChange();
    void OnChange();
    void OnProgram();

    wxTimer m_timer;
    std::array<CThreeColorRect*, 4> m_gauges{};
    std::array<CColorRect*, 4> m_bars{};
    CColorRect* m_evapBar = nullptr;
    bool m_bFilling = false;
};
