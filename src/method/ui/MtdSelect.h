// "Выбор метода": the modal chooser of a method by name from the methods
// folder. It lists the method files, shows the description and the device
// blocks of the method selected, deletes a method file into the trash,
// copies it to another folder and imports method files into the methods
// folder; opened for a run it also asks for the number of repetitions and the
// series name.
//
//   CMtdSelect chooser(this);
//   chooser.m_strSelected = current;
//   if (chooser.DoSelect(FALSE) == IDOK && !chooser.m_strSelected.empty()) ...
//
// The name field and its list are the two parts of one combo box with a list
// that is always open (GTK has no such combo box): an edit 2053 above a
// sorted list ID_NAMES.
#pragma once
#include <vector>

#include <wx/dialog.h>

class wxCheckBox;
class wxListBox;
class wxSpinButton;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;

class CMtdSelect : public wxDialog {
public:
    enum {
        IDD = 155,
        ID_NAME = 2053,
        ID_NAMES = 2054,
        ID_REPEAT_LABEL = 2121,
        ID_REPEAT = 2120,
        ID_REPEAT_SPIN = 2123,
        ID_SERIES_LABEL = 2777,
        ID_SERIES = 2776,
        ID_BLOCKS = 2262,
        ID_USE_DEVICE_SETTINGS = 340,
        ID_DESCRIPTION = 2058,
        ID_VERSION = 2772,
        ID_DELETE = 2288,
        ID_COPY = 2289,
        ID_IMPORT = 2290,
    };

    // parent: null for the main window.
    explicit CMtdSelect(wxWindow* parent);

    // Runs the dialog modally, with the repetition and series fields when
    // bShowSeries; IDOK or IDCANCEL. On IDOK m_strSelected holds the text of
    // the name field (empty: no choice); a name that cannot name a method
    // file (MethodFilePath) is refused with a message and the dialog stays.
    int DoSelect(bool bShowSeries);

    wxString m_strSelected;            // the method name, in and out
    int m_nRepeat = 1;                 // repetitions (1 to 100, -1 below)
    bool m_bUseDeviceSettings = true;  // apply the method's device settings
    wxString m_strSeries;              // series name
    bool m_bShowSeries = false;
    wxString m_strTyped;               // the name field's text after the last change by the user

    wxTextCtrl* GetNameField() const { return m_name; }
    wxListBox* GetNameList() const { return m_names; }
    wxListBox* GetBlockList() const { return m_blocks; }
    wxTextCtrl* GetDescription() const { return m_description; }
    wxStaticText* GetVersionLabel() const { return m_version; }

    // The actions of the controls.
    void FillList();
    // Shows the description, blocks and version of the method selected in
    // the list.
    void ShowSelected();
    void OnNameTyped();
    void OnNameLeft();
    void OnListSelected();
    void OnSpin(int d);
    void OnOK();
    void OnDelete();
    void OnCopy();
    void OnImport();

    // The folder the last copy went to, for the whole run of the program.
    static wxString& CopyFolder();

protected:
    // The files to import, chosen in the file dialog; none when cancelled.
    virtual std::vector<wxString> ChooseFilesToImport();

private:
    // Puts the field's state into the controls; no notice of the change.
    void ShowField(int selected, const wxString& text, long highlightFrom, long highlightTo);
    wxString SelectedName() const;
    // Copies a file over the target after asking when it exists; false when
    // it was not copied (the failure told).
    bool CopyWithQuestion(const wxString& from, const wxString& to, const wxString& question);

    std::vector<wxString> m_list;  // the names in the list's order
    bool m_bSetting = false;       // the program is changing the name field
    wxString m_strShown;           // the name field's text as the program last put it

    wxTextCtrl* m_name;
    wxListBox* m_names;
    wxStaticText* m_repeatLabel;
    wxTextCtrl* m_repeat;
    wxSpinButton* m_spin;
    wxStaticText* m_seriesLabel;
    wxTextCtrl* m_series;
    wxListBox* m_blocks;
    wxCheckBox* m_useDeviceSettings;
    wxTextCtrl* m_description;
    wxStaticText* m_version;
};
