// The service level's dialogs of valve boards, crane blocks and heated
// zones, opened by the Adjustment page:
//  - DlgQuarlenFlapAvail: which of a valve board's sixteen valves are
//    available and the board's mode (a valve board, or the control board's
//    valve block, which has no mode).
//  - DlgQuarlenKranAvail: a two-crane block's cranes and the regulators and
//    temperature calibration of their zones, whose setup it opens.
//  - DlgQuarlenKran4Avail: a four-crane block's cranes and the headspace
//    sampler's drum adjustment.
//  - DlgQuarlen_ZoneType: the role, maximum heating power and maximum
//    temperature of one heated zone.
// Values are read when a dialog opens and written on its OK, except the
// crane zone calibration and the drum adjustment, which go out at once.
#pragma once
#include <array>

#include <wx/dialog.h>

#include "gc/QuarlenParts.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;

class DlgQuarlenFlapAvail : public wxDialog {
public:
    enum : int { IDD = 406, IDC_MODE = 2908, IDC_MODE_LABEL = 2909 };
    static constexpr int kValves = 16;
    static constexpr std::array<int, kValves> kValve = {2844, 2432, 2433, 2434, 2435, 2436, 2437, 2438,
                                                        2439, 2440, 2441, 2442, 2443, 2444, 2445, 2446};

    DlgQuarlenFlapAvail(wxWindow* parent, CQuarlenParts::DevFlap& board);
    static int RunForModule(wxWindow* parent, CQuarlenParts::DevFlap* board);

private:
    // Mode 1 leaves only valves 1-3 to choose.
    void ApplyMode();

    CQuarlenParts::DevFlap& m_board;
    std::array<bool, kValves> m_available{};
    int m_mode = 0;
    std::array<wxCheckBox*, kValves> m_checks{};
};

class DlgQuarlenKranAvail : public wxDialog {
public:
    enum : int { IDD = 364 };
    static constexpr int kCranes = 2;
    static constexpr std::array<int, kCranes> kDriveType = {2620, 2622};
    static constexpr std::array<int, kCranes> kAvailable = {2554, 2556};
    // The P, I, D edits of each crane's zone.
    static constexpr std::array<std::array<int, 3>, kCranes> kPid = {{{2688, 2690, 2692}, {2591, 2691, 2693}}};
    static constexpr std::array<int, kCranes> kCalibration = {2694, 2695};
    static constexpr std::array<int, kCranes> kCalibrate = {2686, 2687};
    static constexpr std::array<int, kCranes> kExtraZone = {2684, 2685};

    DlgQuarlenKranAvail(wxWindow* parent, CQuarlenParts::DevKran& block);
    static int RunForModule(wxWindow* parent, CQuarlenParts::DevKran* block);

private:
    // The block's values into the dialog (also after a zone's setup).
    void Load();
    void OnExtraZone(int crane);
    void OnCalibrate(int crane);
    void OnOk(wxCommandEvent& event);

    CQuarlenParts::DevKran& m_block;
    std::array<int, kCranes> m_driveType{4, 4};
    std::array<bool, kCranes> m_available{};
    std::array<std::array<float, 3>, kCranes> m_pid{};
    std::array<float, kCranes> m_calibration{};
    std::array<wxButton*, kCranes> m_zoneButtons{};
    std::array<wxChoice*, kCranes> m_driveChoices{};
};

class DlgQuarlenKran4Avail : public wxDialog {
public:
    enum : int { IDD = 370, IDC_PLUS = 2288, IDC_MINUS = 2289 };
    static constexpr int kCranes = 4;
    static constexpr std::array<int, kCranes> kDriveType = {2620, 2622, 2623, 2624};
    static constexpr std::array<int, kCranes> kAvailable = {2554, 2556, 2557, 2558};

    DlgQuarlenKran4Avail(wxWindow* parent, CQuarlenParts::DevKran& block);
    static int RunForModule(wxWindow* parent, CQuarlenParts::DevKran* block);

private:
    CQuarlenParts::DevKran& m_block;
    std::array<int, kCranes> m_driveType{4, 4, 4, 4};
    std::array<bool, kCranes> m_available{};
};

class DlgQuarlen_ZoneType : public wxDialog {
public:
    enum : int { IDD = 368, IDC_TYPE = 2641, IDC_OBJECT = 2546, IDC_MAX_POWER = 2873, IDC_MAX_TEMP = 2875 };
    // The maximum power a heated pipeline is offered.
    static constexpr float kPipelinePower = 8.0f;

    // roleCode: the caller's role code of the zone (null: the zone's own).
    DlgQuarlen_ZoneType(wxWindow* parent, int zoneNumber, int* roleCode, CQuarlenParts::Termostat& zone);
    // Runs the dialog; its result (0 without a zone).
    static int RunForZone(wxWindow* parent, int zoneNumber, int* roleCode, CQuarlenParts::Termostat* zone);

private:
    void FillObjects();
    void OnTypeChosen();
    void OnOk(wxCommandEvent& event);

    int* m_pRoleCode;
    CQuarlenParts::Termostat& m_zone;
    int m_role;
    int m_type = 0;
    int m_object = 0;
    float m_maxPower = 0;
    float m_maxTemp = 450;
    wxChoice* m_types;
    wxChoice* m_objects;
    wxTextCtrl* m_power;
};
