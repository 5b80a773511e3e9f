// The pages of the method editor that steer its output: the report page
// ("Отчёт"), the extra-calculation page ("Разное") and the peak-group page
// ("Группы").
#pragma once
#include <vector>

#include "method/ui/MethodPage.h"

class CGridCtrl;
class CMtdComponents;
class CMtdDopCalc;
class CMtdPeekGroupPg;
class CMtdReport;
class wxCheckListBox;
class wxChoice;
class wxComboBox;

// "Отчёт": the sections of the printed chromatogram report, the picture,
// the peak labels, the components of the calibration section and what
// happens automatically when a recording has ended.
class CMtdReportPage : public CMethodPage {
public:
    enum : int {
        IDD = 187,
        IDC_GENERAL = 2110,
        IDC_CHROMATOGRAM = 2111,
        IDC_SAMPLE = 2112,
        IDC_COLUMN = 2116,
        IDC_PROCEDURE = 2113,
        IDC_ELUENT = 2114,
        IDC_REAGENT = 2115,
        IDC_COMMENT = 2037,
        IDC_TABLE = 2084,
        IDC_PICTURE_6X8 = 2204,
        IDC_PICTURE_9X12 = 2205,
        IDC_PICTURE_13X18 = 2206,
        IDC_LABEL_NUMBER = 2387,
        IDC_LABEL_NAME = 2288,
        IDC_LABEL_TIME = 2291,
        IDC_HORIZONTAL = 2287,
        IDC_VERTICAL = 2046,
        IDC_GROUPS = 2085,
        IDC_CALIBRATION = 2086,
        IDC_CALIB_LIST = 2440,
        IDC_AUTO_GENERATE = 2342,
        IDC_AUTO_PRINT = 2391,
        IDC_AUTO_EXPORT = 2392,
    };
    static constexpr const char* kHelpTopic = "Html/otchet.html";

    // components: the method's components, which the calibration section lists.
    CMtdReportPage(wxWindow* parent, CMtdReport& page, const CMtdComponents& components);

    wxString GetHelpTopic() const override { return kHelpTopic; }
    wxCheckListBox* GetCalibList() const { return m_calibList; }

protected:
    void OnSetActive() override;

private:
    // Rebuilds the calibration list against the components and shows it.
    void UpdateCalibration();
    void ReadTicks();

    CMtdReport& m_page;
    const CMtdComponents& m_components;
    wxCheckListBox* m_calibList = nullptr;
};

// "Разное": the extra calculation and whether components not found are listed.
class CMtdDopCalcPage : public CMethodPage {
public:
    enum : int { IDD = 319, IDC_NONE = 2287, IDC_ALCOHOLS = 2288, IDC_NORMALIZATION = 2289, IDC_STANDARD = 2290,
                 IDC_SHOW_NOT_FOUND = 2748 };
    CMtdDopCalcPage(wxWindow* parent, CMtdDopCalc& page);
};

// "Группы": the components assigned to named groups.
class CMtdPeekGroupPage : public CMethodPage {
public:
    enum : int { IDD = 314, IDC_COMPONENT = 2232, IDC_GROUP = 2445, IDC_ADD = 2288, IDC_DELETE = 2446, IDC_LIST = 2274 };
    CMtdPeekGroupPage(wxWindow* parent, CMtdPeekGroupPg& page, const CMtdComponents& components);

    bool OnKillActive() override;
    CGridCtrl* GetList() const { return m_list; }

    void OnAdd();
    void OnDelete();

protected:
    void InitPage() override;
    void OnSetActive() override;

private:
    void FillTable();
    void FillGroups();

    CMtdPeekGroupPg& m_page;
    const CMtdComponents& m_components;
    wxChoice* m_component = nullptr;
    wxComboBox* m_group = nullptr;
    CGridCtrl* m_list = nullptr;
};
