// The plain pages of the method editor: information, acquisition (with the
// method's device blocks), filtering and peak marking.
#pragma once
#include "method/ui/MethodPage.h"
#include "ui/NumberValidators.h"

class CMethodSheet;
class CMtdCapture;
class CMtdFilteringPg;
class CMtdInfoPg;
class CMtdPeeksPg;

// "Информация": a short description and a comment.
class CMtdInfoPage : public CMethodPage {
public:
    enum : int { IDD = 156, IDC_DESCRIPTION = 2054, IDC_COMMENT = 2037 };
    CMtdInfoPage(wxWindow* parent, CMtdInfoPg& page);
};

// "Сбор данных": analysis time, sampling rate, passport kind, own folder,
// display bounds, delay, alarms and the method's device blocks.
class CMtdCapturePage : public CMethodPage {
public:
    enum : int {
        IDD = 182,
        IDC_ANALYSIS_TIME = 2016,
        IDC_SAMPLE_RATE = 2021,
        IDC_LIQUID = 2389,
        IDC_GAS = 2288,
        IDC_USE_FOLDER = 2465,
        IDC_FOLDER = 2466,
        IDC_BROWSE = 2292,
        IDC_FIXED_BOUNDS = 2502,
        IDC_MAX = 2018,
        IDC_MIN = 2017,
        IDC_DELAY = 2019,
        IDC_ALARM1 = 2745,
        IDC_ALARM1_SEC = 2746,
        IDC_ALARM2 = 2747,
        IDC_ALARM2_SEC = 2748,
        // The block rows: gas chromatograph, second instrument model, detector.
        IDC_GC_PICTURE = 2322,
        IDC_GC_EDIT = 2298,
        IDC_GC_CREATE = 2299,
        IDC_GC_DELETE = 2300,
        IDC_GC2_PICTURE = 2317,
        IDC_GC2_EDIT = 2289,
        IDC_GC2_CREATE = 2291,
        IDC_GC2_DELETE = 2293,
        IDC_EHD_PICTURE = 2321,
        IDC_EHD_EDIT = 2295,
        IDC_EHD_CREATE = 2296,
        IDC_EHD_DELETE = 2297,
    };
    CMtdCapturePage(wxWindow* parent, CMethodSheet& sheet);

    // Shows the edit and delete buttons of a block the method has and the
    // create buttons of a block it has not; edit 2466 follows check 2465.
    void UpdateDeviceButtons();

protected:
    void InitPage() override;
    void OnSetActive() override;

private:
    void OnBrowse();
    void EditInstrument();
    void EditDetector();

    CMethodSheet& m_sheet;
    CMtdCapture& m_page;
};

// "Фильтрация": the filter of a finished run and the zero-line subtraction.
// Filter kinds 2, 4 and 5 are not offered but kept when a method has them;
// the threshold counts only for kind 2.
class CMtdFilteringPage : public CMethodPage {
public:
    enum : int {
        IDD = 106,
        IDC_NONE = 2004,
        IDC_MEDIAN = 2005,
        IDC_OUTLIERS = 2006,
        IDC_GAUSS = 2007,
        IDC_LOWPASS = 2008,
        IDC_FSP = 2009,
        IDC_WINDOW = 2023,
        IDC_THRESHOLD = 2025,
        IDC_THRESHOLD_LABEL = 2069,
        IDC_SUBTRACT = 2790,
        IDC_ZERO_FILE = 2791,
        IDC_BROWSE = 2792,
    };
    CMtdFilteringPage(wxWindow* parent, CMtdFilteringPg& page);

    bool Validate() override;
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

private:
    // The kind the radio buttons show.
    int CheckedKind() const;
    void EnableThreshold(bool enable);
    void OnBrowse();

    CMtdFilteringPg& m_page;
    CTextFormatValidator<float> m_threshold;  // applied by hand: only for kind 2
};

// "Авторазметка": the parameters of automatic peak marking and the timed events.
class CMtdPeeksPage : public CMethodPage {
public:
    enum : int {
        IDD = 113,
        IDC_WIDTH = 2018,
        IDC_WIDTH_DOUBLING = 2020,
        IDC_MAX_BASE_DIST = 2021,
        IDC_MAX_RIDER_AREA = 2022,
        IDC_MARK_START = 2043,
        IDC_MIN_HEIGHT = 2038,
        IDC_MIN_AREA = 2039,
        IDC_MAX_WIDTH = 2019,
        IDC_EVENTS = 2329,
    };
    CMtdPeeksPage(wxWindow* parent, CMtdPeeksPg& page);

private:
    CMtdPeeksPg& m_page;
};
