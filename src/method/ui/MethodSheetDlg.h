// The method editor: a property sheet that edits a given method sheet in
// place (the current method, a document's copy, a fresh sheet) on its eight
// pages, and the sheets that show one page of a method alone.
//
//   CMethodSheet sheet;                       // or loaded with LoadMethod
//   const int result = RunMethodEditor(parent, sheet, CMethodSheetDlg::kCalcPage);
//   // CMethodSheet::ResultSaved: saved under its name; ResultSavedAs: saved
//   // under a new name during this showing; ResultCancelled: nothing saved.
//
// OK saves the method (asking at access level 1, refused at level 0; a new
// method asks for its name and stays open when none is given). "Записать
// как" saves it under a new name in the methods folder. Cancel puts the
// sheet back as it was when the editor opened, or when it was last saved
// from it, so that its holder never keeps edits the user dropped.
#pragma once
#include <functional>

#include "method/MethodSheet.h"
#include "method/ui/MethodPage.h"

class CMtdCapturePage;
class CMtdComponentsPage;
class CMtdDopCalcPage;
class CMtdFilteringPage;
class CMtdInfoPage;
class CMtdPeekGroupPage;
class CMtdPeeksPage;
class CMtdReportPage;

class CMethodSheetDlg : public CMethodPagesDlg, public IMethodSheetWindow {
public:
    enum : int { ID_SAVE_AS = CMethodSheet::ResultSavedAs };  // the Apply button, "Записать как"
    // The tabs in their order.
    enum Page : int { kInfoPage, kCapturePage, kFilteringPage, kPeeksPage, kCalcPage, kReportPage, kDopCalcPage,
                      kPeekGroupPage, kPageCount };

    CMethodSheetDlg(wxWindow* parent, CMethodSheet& sheet, int startPage = kInfoPage);
    ~CMethodSheetDlg() override;

    CMethodSheet& GetSheet() { return m_sheet; }

    // The save-as question: the methods folder to start in and the proposed
    // name; the chosen file's full path. Only its title is used. Tests
    // install their own chooser (an empty one restores the file dialog);
    // returns the previous one.
    using SaveAsChooser =
        std::function<bool(wxWindow* parent, const wxString& folder, const wxString& proposed, wxString& path)>;
    static SaveAsChooser SetSaveAsChooser(SaveAsChooser chooser);

    // The sheet's side of the editor.
    bool TakeActivePageValues() override { return CMethodPagesDlg::TakeActivePageValues(); }
    bool ChooseSaveAsTitle(wxString& title) override;
    void ShowCaption(const wxString& caption) override { SetTitle(caption); }
    void MethodWritten() override;

    void OnOK();
    void OnCancel();
    void OnSaveAs();

private:
    CMethodSheet& m_sheet;
    CMethodSheetState m_state;  // what Cancel puts back
};

// Shows the editor modally on the page; its result.
int RunMethodEditor(wxWindow* parent, CMethodSheet& sheet, int page = CMethodSheetDlg::kInfoPage);

// A sheet of one page of a method with OK and Cancel and no Apply. Cancel
// leaves the page's record as it was.
class CMethodPageDlg : public CMethodPagesDlg {
public:
    CMethodPageDlg(wxWindow* parent, const wxString& caption);
    // The page, made with GetBookCtrl() as its parent.
    void SetPage(CMethodPage* page);
};

// The filtering page alone; true when confirmed with OK.
bool ShowFilteringPageSheet(wxWindow* parent, CMtdFilteringPg& page, const wxString& caption);
// The peak-marking page alone (its events with it).
bool ShowPeaksPageSheet(wxWindow* parent, CMtdPeeksPg& page, const wxString& caption);
// The report page alone, listing the components in its calibration section.
bool ShowReportPageSheet(wxWindow* parent, CMtdReport& page, const CMtdComponents& components,
                         const wxString& caption = wxString::FromUTF8("Параметры отчёта"));
