// The options sheet "Опции": five pages over the program's options (View,
// Alarm, Auto, Path, Other, in this tab order), OK and Cancel, no Apply.
//
// A page copies its options from the options object the first time it is
// shown and fills its controls from the copies. OK reads the controls of every
// page that was shown and writes its copies back through the options' setters;
// a page never shown writes nothing. Cancel writes nothing. Leaving a page
// reads its controls first, so a page with a refused value cannot be left.
// The options reach the settings file at exit only.
#pragma once
#include <array>

#include <wx/panel.h>
#include <wx/propdlg.h>

#include "app/AccessLevel.h"

class CADCManager;
class ProgrammSetup;
class wxCheckBox;
class wxRadioButton;
class wxSizer;
class wxTextCtrl;

// The common part of the pages.
class CProgrammSetupPage : public wxPanel {
public:
    CProgrammSetupPage(wxWindow* parent, ProgrammSetup& setup);

    // The first call copies the options and fills the controls.
    void EnsureLoaded();
    bool IsLoaded() const { return m_bLoaded; }
    // Writes the copies back into the options (the controls were read before).
    virtual void Apply() = 0;

    // Every transfer into the controls ends by enabling the controls that
    // depend on others.
    bool TransferDataToWindow() override;

protected:
    // Copies the options into the page's members.
    virtual void Load() = 0;
    // Enables the dependent controls from the controls they follow.
    virtual void UpdateControls() {}

    // Controls with their data exchange, added to the sizer; parent is the
    // page or a group box.
    wxCheckBox* AddCheck(wxWindow* parent, wxSizer* sizer, int id, const char* text, bool* value);
    wxRadioButton* AddRadio(wxWindow* parent, wxSizer* sizer, int id, const char* text, int* value, int position);
    bool IsChecked(int id) const;

    ProgrammSetup& m_setup;

private:
    bool m_bLoaded = false;
};

// "Отображение и Просмотр": number style and decimal places, peak marks and
// labels, peak windows, groups.
class CProgrammSetupView : public CProgrammSetupPage {
public:
    enum : int {
        IDD = 332,
        IDC_FLOAT_AUTO = 2380,
        IDC_FLOAT_FIXED = 2379,
        IDC_FLOAT_EXP = 2290,
        IDC_PLACES_TIME = 2431,
        IDC_PLACES_CONC = 2428,
        IDC_PLACES_HEIGHT = 2429,
        IDC_PLACES_AREA = 2430,
        IDC_MINUTES = 2100,
        IDC_SECONDS = 2288,
        IDC_MARK_LINE = 2287,
        IDC_MARK_SEGMENT = 2046,
        IDC_SAVE_PEAK = 2888,
        IDC_NAME_NUMBER = 2387,
        IDC_NAME_NAME = 2289,
        IDC_NAME_TIME = 2291,
        IDC_NAME_INDEX = 2293,
        IDC_HORIZONTAL = 2389,
        IDC_VERTICAL = 2292,
        IDC_PEEK_WINDOW = 2450,
        IDC_VIEW_GROUP = 2448,
        IDC_NO_GROUP_CALIB = 2449,
    };
    CProgrammSetupView(wxWindow* parent, ProgrammSetup& setup);
    void Apply() override;

protected:
    void Load() override;
    void UpdateControls() override;

private:
    int m_nFloatType = 0;
    int m_nNumZnakovT = 0, m_nNumZnakovC = 0, m_nNumZnakovH = 0, m_nNumZnakovS = 0;
    int m_nNormSec = 0;
    int m_nMarkPeek = 0;
    bool m_bSavePeak = false;
    bool m_bNameNumber = false, m_bNameName = false, m_bNameTime = false, m_bNameIndex = false;
    int m_nDirection = 0;
    bool m_bPeekWindow = false;
    bool m_bViewGroup = false, m_bNoViewGroupCalib = false;
};

// "Предупреждения".
class CProgrammSetupAlarm : public CProgrammSetupPage {
public:
    enum : int { IDD = 334, IDC_CONFIRM_DISCONNECT = 2340, IDC_CONFIRM_STOP = 2342 };
    CProgrammSetupAlarm(wxWindow* parent, ProgrammSetup& setup);
    void Apply() override;

protected:
    void Load() override;

private:
    bool m_bConfirmDisconnect = false, m_bDisconect2 = false;
};

// "Автоматизация".
class CProgrammSetupAuto : public CProgrammSetupPage {
public:
    enum : int {
        IDD = 335,
        IDC_OPEN_PASSPORT = 2390,
        IDC_AUTO_SAVE = 2341,
        IDC_AUTO_CLOSE = 2342,
        IDC_VIEW_REPORT = 2343,
        IDC_DRAW_RISC = 2344,
        IDC_VIEW_AUTOMARK = 2392,
        IDC_VIEW_NO_METHOD = 2393,
        IDC_GENERATE_METHOD = 2394,
        IDC_LOAD_DEV_SETTINGS = 2395,
    };
    CProgrammSetupAuto(wxWindow* parent, ProgrammSetup& setup);
    // Asks before it stores automatic closing without automatic saving.
    void Apply() override;

protected:
    void Load() override;
    void UpdateControls() override;

private:
    bool m_bCheckOpenPassport = false, m_bAutoSave = false, m_bAutoClose = false, m_bCheckViewReport = false,
         m_bDrawRiscRep = false, m_bCheckViewAutoMark = false, m_bCheckViewNoMethod = false,
         m_bAutoGenerateMethod = false, m_bLoadDevSettings = false;
};

// "Пути": folders, the folder scheme and the file-name template of new chromatograms.
class CProgrammSetupPath : public CProgrammSetupPage {
public:
    enum : int {
        IDD = 342,
        IDC_SAVE_COPY = 2457,
        IDC_COPY_FOLDER = 2459,
        IDC_BROWSE_COPY = 2288,
        IDC_DB_FOLDER = 2214,
        IDC_BROWSE_DB = 2289,
        IDC_SAVE_DB = 2458,
        IDC_METHOD_FOLDER = 2215,
        IDC_BROWSE_METHOD = 2290,
        IDC_OPEN_FOLDER = 2216,
        IDC_BROWSE_OPEN = 2291,
        IDC_FOLDER_TYPE = 2232,
        IDC_FILENAME_TEMPLATE = 2874,
    };
    CProgrammSetupPath(wxWindow* parent, ProgrammSetup& setup);
    void Apply() override;

protected:
    void Load() override;
    void UpdateControls() override;

private:
    // A browse button: the folder picker over the edit's folder; a chosen
    // folder goes into the edit (for the chromatogram folder only when a file
    // can be made in it).
    void Browse(int editId, const char* title, bool mustBeWritable);

    bool m_bCheckSaveCopy = false, m_bCheckSaveDb = false;
    wxString m_strPathSaveCopy, m_strPathSaveDb, m_strMethodPath, m_strOpenPath, m_strFilenameTemplate;
    int m_nSaveFolderType = 0;
    int m_nStoredFolderType = 0;  // written back while the list shows no entry
};

// "Другое...": drift compensation, processor load, sounds, access level, edition.
class CProgrammSetupOther : public CProgrammSetupPage {
public:
    enum : int {
        IDD = 336,
        IDC_DRIFT_BASELINE = 2378,
        IDC_DRIFT_ENDPOINTS = 2288,
        IDC_PROCESSOR = 2340,
        IDC_USE_SOUND = 2467,
        IDC_SPECIAL_VERSION = 2821,
    };
    // The buttons of the levels 0 to 5.
    static constexpr std::array<int, 6> kLevelButtons = {2287, 2289, 2290, 2291, 2292, 2293};

    CProgrammSetupOther(wxWindow* parent, ProgrammSetup& setup, CAccessLevelChooser::DeviceTest anyDeviceConnected,
                        CAccessLevelChooser::CodeWordDialog askCodeWord);
    void Apply() override;
    // Reading the controls also takes the checked level as the page's kept level.
    bool TransferDataFromWindow() override;

    int GetKeptLevel() const { return m_chooser.GetKeptLevel(); }

protected:
    void Load() override;

private:
    void OnLevelClicked(wxCommandEvent& event);

    CAccessLevelChooser m_chooser;
    int m_nDriftageCompensation = 0;
    int m_nSliderPos = 0;  // 7 - processor load: the top is the most
    bool m_bUseSound = false;
    int m_nAccessLevel = 0;
    int m_nSpecialVersion = 0;
    int m_nStoredSpecialVersion = 0;  // written back while the list shows no entry
};

class CProgrammSetupSheet : public wxPropertySheetDialog {
public:
    // devices: whose connection the access levels ask about.
    CProgrammSetupSheet(wxWindow* parent, ProgrammSetup& setup, const CADCManager& devices);

    CProgrammSetupView* GetViewPage() const { return m_pView; }
    CProgrammSetupAlarm* GetAlarmPage() const { return m_pAlarm; }
    CProgrammSetupAuto* GetAutoPage() const { return m_pAuto; }
    CProgrammSetupPath* GetPathPage() const { return m_pPath; }
    CProgrammSetupOther* GetOtherPage() const { return m_pOther; }

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnPageChanging(class wxBookCtrlEvent& event);
    void OnOK(wxCommandEvent& event);
    CProgrammSetupPage* PageAt(size_t index) const;

    CProgrammSetupView* m_pView;
    CProgrammSetupAlarm* m_pAlarm;
    CProgrammSetupAuto* m_pAuto;
    CProgrammSetupPath* m_pPath;
    CProgrammSetupOther* m_pOther;
};

// Runs the options sheet modally over the options; the devices are the
// program's device manager's unless given. The sheet's result (wxID_OK or wxID_CANCEL).
int ShowOptionsSheet(ProgrammSetup& setup, wxWindow* parent);
int ShowOptionsSheet(ProgrammSetup& setup, wxWindow* parent, const CADCManager& devices);
