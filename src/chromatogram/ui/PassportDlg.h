// "Паспорт": the window of a chromatogram's passport. It adapts the three
// quantity fields to the calculation of the passport's method, switches
// between a gas and a liquid layout, checks the sampling station and point
// against the journal and offers to add them, offers the last samples and
// operators entered, lets the user choose another method or open the method,
// edits the comment, and on OK keeps the entries as the template of the
// method, recalculates the chromatogram and redraws it.
//
// A document has one such window, made on the first showing and kept until
// the document ends; OK and Cancel hide it. It edits a copy of the passport:
// only OK writes the fields it edits into the document's passport, so what a
// recording sets meanwhile (analysis time, duration, noise ...) stays.
#pragma once
#include <vector>

#include <wx/dialog.h>

#include "chromatogram/Passport.h"
#include "db/RecordSets.h"

class CSmartList;
class CTalveroDoc;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

class CPassportDlg : public wxDialog {
public:
    enum {
        IDD = 141,
        ID_ANALYSIS_NAME = 2000,
        ID_FILE_NAME = 2030,
        ID_ANALYSIS_DATE = 2028,
        ID_ANALYSIS_KEY = 2029,
        ID_SAMPLE = 2001,
        ID_VOLUME = 2004,
        ID_VOLUME_LABEL = 2526,
        ID_DILUTION = 2019,
        ID_DILUTION_LABEL = 2422,
        ID_NORM = 2005,
        ID_NORM_LABEL = 2391,
        ID_SAMP_DAY = 2006,
        ID_SAMP_MONTH = 2007,
        ID_SAMP_YEAR = 2008,
        ID_SAMP_HOUR = 2009,
        ID_SAMP_MINUTE = 2010,
        ID_SAMP_SECOND = 2011,
        ID_STATION = 2130,
        ID_PLACE = 2003,
        ID_METHOD = 2012,
        ID_DURATION = 2013,
        ID_CALIBRATION = 2105,
        ID_VIAL = 2014,
        ID_NUMBER_IN_SERIES = 2015,
        ID_OPERATOR = 2036,
        ID_DETECTOR = 2018,
        ID_COLUMN = 2016,
        ID_COLUMN_NUMBER = 2017,
        ID_INNER_DIAMETER = 2021,
        ID_COLUMN_LENGTH = 2022,
        ID_FRACTION = 2020,
        ID_NOISE = 2031,
        ID_DRIFT = 2038,
        // The liquid layout: eluent and reagent with flow, pressure and temperature.
        ID_ELUENT = 2024,
        ID_ELUENT_FLOW = 2025,
        ID_ELUENT_PRESSURE = 2027,
        ID_ELUENT_TEMP = 2026,
        ID_REAGENT = 2032,
        ID_REAGENT_FLOW = 2033,
        ID_REAGENT_PRESSURE = 2034,
        ID_REAGENT_TEMP = 2035,
        ID_ELUENT_LABEL = 2408,  // labels 2408 to 2415, units 2416 to 2421
        ID_REAGENT_LABEL = 2412,
        // The gas layout: the instrument's gas and temperature conditions.
        ID_GAS = 2039,
        ID_GAS_LABEL = 2395,
        ID_TEMPERATURES = 2042,
        ID_TEMPERATURES_LABEL = 2394,
        ID_COMMENT = 2037,
        ID_CHOOSE_METHOD = 2082,
        ID_OPEN_METHOD = 2081,
        ID_KIND = 2288,
    };
    // The longest texts of the edited fields.
    static constexpr int kSampleChars = 200;
    static constexpr int kStationChars = 50;
    static constexpr int kPlaceChars = 50;
    static constexpr int kOperatorChars = 30;
    static constexpr const char* kHelpTopic = "Html/Passport.html";

    // The passport window of the document, shown without stopping the
    // program (made on the first call); true when its controls were filled.
    static bool ShowPassport(CTalveroDoc& doc);
    // The same window run modally, at the start of a run; IDOK or IDCANCEL.
    // The document may be gone when this returns.
    static int ShowAndRun(CTalveroDoc& doc);

    // The document ended: the window goes too.
    void DetachDocument();

    // The passport being edited (a copy of the document's).
    CPassport& GetRecord() { return m_passport; }

    // Fills the controls from the copy (DoDataExchange filling).
    void FillControls();
    // Takes the controls into the copy with the limits, then checks the
    // station and point against the journal; false (the window stays open)
    // when a value is refused or a question was cancelled.
    bool TakeControls();
    // Adjusts the quantity fields and the kind to the passport's method.
    void UpdateQuantityFields();

    // The buttons and the check box.
    void OnComment();
    void OnChooseMethod();
    void OnOpenMethod();
    void OnToggleKind();
    void OnCalibrationCheck();
    void OnOK();
    void OnStationChanged();

private:
    CPassportDlg(CTalveroDoc& doc, wxWindow* parent);
    ~CPassportDlg() override;
    void BuildControls();
    // The first showing: the template, the journal lists and the recent lists.
    void InitWindow();
    // Each showing: the document's passport copied, the quantity fields, the controls.
    bool Prepare();
    void ShowLayout(bool gas);
    // The controls exchanged in the current layout, in their order.
    std::vector<wxWindow*> ExchangedControls() const;
    // Fills the station list again (an empty first item, the text kept).
    void RefillStations();
    // Fills the point list with the points of the station of that key.
    void RefillPoints(int32_t stationKey);
    // The station and point checks of TakeControls; false when cancelled.
    bool CheckStationAndPlace();
    void CloseSets();

    CTalveroDoc* m_pDoc;
    CPassport m_passport;
    wxString m_strAnalysisName;  // the file's name without folder and extension
    wxString m_strAnalysisDate;  // the analysis time as text

    CStationSet m_setStation;
    CPlaceSet m_setPlace;
    int m_nLastStationSel = -1;  // the station item the point list was last filled for
    bool m_bInitialized = false;

    wxComboBox* m_cbSample = nullptr;
    CSmartList* m_cbStation = nullptr;
    CSmartList* m_cbPlace = nullptr;
    wxComboBox* m_cbOperator = nullptr;
    wxCheckBox* m_calibration = nullptr;
    wxButton* m_kind = nullptr;
};
