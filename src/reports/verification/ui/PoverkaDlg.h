// "Поверка": the detector verification window. The operator gathers a series
// of chromatograms of a check mixture and a zero line, chooses the norm set,
// the detector test case, the dosing device and the mixture and types the
// sample and protocol data; the window shows the chromatograms with their
// substance peak and the results with their norms and verdicts. Modeless;
// at most one exists at a time (ShowPoverkaDlg, g_pPoverkaDlg). Its state is
// a CPoverkaModel (GetModel); "&Отчёт" shows the protocol (PoverkaReport.h).
#pragma once
#include <memory>

#include "reports/verification/PoverkaModel.h"
#include "reports/verification/PoverkaReport.h"
#include "ui/FormDialog.h"

class CGridCtrl;
class wxButton;
class wxChoice;
class wxImageList;
class wxStaticText;
class wxTextCtrl;

class CPoverkaDlg;
// The open verification window; null when there is none.
extern CPoverkaDlg* g_pPoverkaDlg;

// Brings the open window forward (restoring it when minimized), or creates
// one over the main window. programFolder: the folder whose "Data" holds
// the chromatograms by their stored names.
void ShowPoverkaDlg(const wxString& programFolder);

class CPoverkaDlg : public CFormDialog {
public:
    enum : int {
        IDD = 432,
        IDC_ZERO_LINE = 2205,
        IDC_NORM_SET = 2235,
        IDC_DETECTOR = 2232,
        IDC_DOSING = 2874,
        IDC_DEVICE_NUMBER = 2888,
        IDC_CHANNEL_NUMBER = 2217,
        IDC_DETECTOR_NUMBER = 2213,
        IDC_SPLIT_RATIO = 2482,
        IDC_CONCENTRATION = 2467,
        IDC_FLOW = 2469,
        IDC_VOLUME = 2214,
        IDC_DOSE_PRESSURE = 6,
        IDC_VALVE_TEMP = 2216,
        IDC_MAINS_VOLTAGE = 2471,
        IDC_MAINS_FREQUENCY = 7,
        IDC_ATM_PRESSURE = 2472,
        IDC_AMBIENT_TEMP = 8,
        IDC_MIXTURE = 2877,
        IDC_COLUMN_TEXT = 2878,
        IDC_GAS_PARAMS_TEXT = 2875,
        IDC_TEMP_PARAMS_TEXT = 2876,
        IDC_CONCENTRATION_LABEL = 2470,
        IDC_VOLUME_LABEL = 2004,
        IDC_FLOW_LABEL = 2474,
        IDC_GAS_PARAMS_CAPTION = 2910,
        IDC_TEMP_PARAMS_CAPTION = 2911,
        IDC_LIST = 2074,
        IDC_RESULTS = 2203,
        IDC_ADD = 2085,
        IDC_DELETE = 2086,
        IDC_DELETE_ALL = 2088,
        IDC_OPEN = 2175,
        IDC_ZERO_LINE_BUTTON = 2206,
        IDC_REPORT = 3,
        IDC_CLOSE = 2,
    };
    // Columns of the chromatogram list and of the results.
    enum : int { COL_FILE, COL_SAMPLE, COL_TIME, COL_HEIGHT, COL_AREA, COL_CONC };
    enum : int { COL_RESULT, COL_ACTUAL, COL_NORM, COL_VERDICT };

    CPoverkaDlg(wxWindow* parent, const wxString& programFolder);
    ~CPoverkaDlg() override;

    CPoverkaModel& GetModel() { return m_model; }
    CGridCtrl* GetList() const { return m_list; }
    CGridCtrl* GetResults() const { return m_results; }

    // Controls -> model, in the order of the controls. A number field that
    // is no number is refused with a message and ends the reading there
    // (false); the values read before it stay.
    bool ReadControls();
    // Model -> controls.
    void WriteControls();

    void OnAdd();
    void OnDelete();
    void OnDeleteAll();
    void OnOpen();
    void OnZeroLine();
    // "&Отчёт": the protocol in a report window, refused with a message at
    // the first failed check or an unfit dosing device.
    void OnReport();
    // The protocol's XML of the window's state and results grid into path.
    bool WriteXml(const wxString& path);
    // The texts of the results grid.
    CPoverkaGrid GetGridTexts() const;

private:
    void BuildControls();
    void FillDetectorCombo();
    void FillMixtureCombo();
    void FillDosingCombo();
    void FillChromatogramList();
    void UpdateLabels();
    void UpdateResults();
    // The kept inputs into the options.
    void SaveInputs();

    void OnNormSetChanged();
    void OnDetectorChanged();
    void OnDosingChanged();
    void OnLimitInputChanged();
    void OnClose(wxCloseEvent& event);

    CPoverkaModel m_model;
    std::unique_ptr<wxImageList> m_images;

    wxChoice* m_normSet = nullptr;
    wxChoice* m_detector = nullptr;
    wxChoice* m_dosing = nullptr;
    wxChoice* m_mixture = nullptr;
    wxTextCtrl* m_zeroLine = nullptr;
    wxTextCtrl* m_deviceNumber = nullptr;
    wxTextCtrl* m_channelNumber = nullptr;
    wxTextCtrl* m_detectorNumber = nullptr;
    CGridCtrl* m_list = nullptr;
    CGridCtrl* m_results = nullptr;
};
