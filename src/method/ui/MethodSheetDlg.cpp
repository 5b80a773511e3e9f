/*
 * Runs the method editor as a modal sheet of eight pages, and single pages alone in a smaller
 * dialog. The editor's pages work directly on the caller's method, so it keeps a saved state from
 * its construction and puts that back on cancel; MethodWritten moves this state forward after a
 * write. A page shown alone works on a copy of its record, which is copied back only on OK. While
 * the editor is open, the sheet holds a pointer to its window.
 */
#include "method/ui/MethodSheetDlg.h"

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "method/ui/CalcPage.h"
#include "method/ui/MethodPages.h"
#include "method/ui/ReportPages.h"

namespace {

constexpr int IDS_METHOD = 112;          // "Метод"
constexpr int IDS_METHOD_CAPTION = 113;  // "Метод %1"
constexpr int IDS_SAVE_AS = 116;         // "Записать как"

// The path is written only after OK, so a cancelled dialog leaves the caller's string alone.
bool ChooseWithFileDialog(wxWindow* parent, const wxString& folder, const wxString& proposed, wxString& path) {
    wxFileDialog dialog(parent, LoadStr(IDS_SAVE_AS), folder, proposed, U("Метод (*.mtd)|*.mtd"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath();
    return true;
}

// While this slot is empty, ChooseSaveAsTitle uses the file dialog above.
CMethodSheetDlg::SaveAsChooser& Chooser() {
    static CMethodSheetDlg::SaveAsChooser chooser;
    return chooser;
}

}  // namespace

// ---- the editor -------------------------------------------------------------

CMethodSheetDlg::CMethodSheetDlg(wxWindow* parent, CMethodSheet& sheet, int startPage)
    : CMethodPagesDlg(parent, sheet.m_strName.empty() ? LoadStr(IDS_METHOD)
                                                      : FormatMessageStr(IDS_METHOD_CAPTION, sheet.m_strName)),
      m_sheet(sheet),
      m_state(sheet.SaveState()) {
    wxBookCtrlBase* book = GetBookCtrl();
    // The order of adding gives the page numbers that startPage means: 0 is the information page,
    // 1 acquisition, 7 the peak groups. The pages keep references into the sheet, so the sheet
    // must outlive the dialog.
    AddMethodPage(new CMtdInfoPage(book, sheet.m_infoPage));
    AddMethodPage(new CMtdCapturePage(book, sheet));
    AddMethodPage(new CMtdFilteringPage(book, sheet.m_filteringPage));
    AddMethodPage(new CMtdPeeksPage(book, sheet.m_peeksPage));
    AddMethodPage(new CMtdComponentsPage(book, sheet.m_calcPage, &sheet));
    AddMethodPage(new CMtdReportPage(book, sheet.m_reportPage, sheet.m_calcPage));
    AddMethodPage(new CMtdDopCalcPage(book, sheet.m_dopCalcPage));
    AddMethodPage(new CMtdPeekGroupPage(book, sheet.m_peekGroupPage, sheet.m_calcPage));
    SetStartPage(startPage);
    AddButtons(ID_SAVE_AS, LoadStr(IDS_SAVE_AS));

    // OK is not the default button, and a beginner cannot save.
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(GetProgrammSetup().GetAccessLevel() != 0);
    // Has to come after AddButtons, which makes OK the default button.
    SetDefaultItem(nullptr);
    // Cleared for this run, because OnOK and OnCancel read it at the end to choose the result
    // code.
    m_sheet.m_bNewName = false;
    m_sheet.SetWindow(this);

    // These handlers do not call Skip, so they replace wxDialog's own, which would end the dialog
    // with wxID_OK or wxID_CANCEL and not with the sheet's result codes.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSaveAs(); }, ID_SAVE_AS);
}

// Clears the pointer only if it is still this window, so another window registered since then is
// left in place.
CMethodSheetDlg::~CMethodSheetDlg() {
    if (m_sheet.GetWindow() == this) m_sheet.SetWindow(nullptr);
}

CMethodSheetDlg::SaveAsChooser CMethodSheetDlg::SetSaveAsChooser(SaveAsChooser chooser) {
    std::swap(Chooser(), chooser);
    return chooser;
}

// The title goes in as the proposed name and comes out as the bare file name: a path ending in
// "Temp/Probe.mtd" gives "Probe". When false is returned, it keeps its former value.
bool CMethodSheetDlg::ChooseSaveAsTitle(wxString& title) {
    const wxString folder = GetProgrammSetup().GetMethodPath();
    wxString path;
    const bool chosen = Chooser() ? Chooser()(this, folder, title, path) : ChooseWithFileDialog(this, folder, title, path);
    // Whatever folder the user browsed to, the method goes to the methods folder.
    if (!chosen || wxFileName(path).GetName().empty()) return false;
    title = wxFileName(path).GetName();
    return true;
}

// Call it after a successful write: from then on, a cancel returns to the method as written and
// not as it was when the editor opened.
void CMethodSheetDlg::MethodWritten() { m_state = m_sheet.SaveState(); }

void CMethodSheetDlg::OnOK() {
    // The level is read again, since the constructor disabled OK by the level at opening only.
    const int level = GetProgrammSetup().GetAccessLevel();
    if (level == 0) {
        TalveroMessageBox(U("Ваш уровень доступа \"Начинающий\" не позволяет вам сохранять метод"), MB_OK | MB_ICONQUESTION);
        OnCancel();
        return;
    }
    // No is the default answer and drops the edits through OnCancel. Levels other than 0 and 1
    // save without a question.
    if (level == 1 && TalveroMessageBox(U("Сохранить метод?"), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDNO) {
        OnCancel();
        return;
    }
    // A refused value, a failed write or a new method left without a name keeps the editor open.
    if (!m_sheet.SaveMethod()) return;
    EndModal(m_sheet.m_bNewName ? CMethodSheet::ResultSavedAs : CMethodSheet::ResultSaved);
}

void CMethodSheetDlg::OnCancel() {
    // A cancel still reports ResultSavedAs when the method got a new name during this run, so the
    // caller learns of the name although later edits are dropped.
    m_sheet.RestoreState(m_state);
    EndModal(m_sheet.m_bNewName ? CMethodSheet::ResultSavedAs : CMethodSheet::ResultCancelled);
}

void CMethodSheetDlg::OnSaveAs() { m_sheet.OnSaveAs(); }

int RunMethodEditor(wxWindow* parent, CMethodSheet& sheet, int page) {
    CMethodSheetDlg dialog(parent, sheet, page);
    return dialog.ShowModal();
}

// ---- one page alone -------------------------------------------------------------

CMethodPageDlg::CMethodPageDlg(wxWindow* parent, const wxString& caption) : CMethodPagesDlg(parent, caption) {
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (TakeActivePageValues()) EndModal(wxID_OK);
    }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, wxID_CANCEL);
}

// Call it once, before the dialog is shown. The page comes separately from the constructor because
// it needs the dialog's book as its parent.
void CMethodPageDlg::SetPage(CMethodPage* page) {
    AddMethodPage(page);
    AddButtons();
}

namespace {

// Shows the page over a copy of the record, which replaces the record on OK.
template <class Record, class Page, class... Args>
bool ShowPageAlone(wxWindow* parent, Record& record, const wxString& caption, Args&... args) {
    // Declared before the dialog, so it is destroyed after it: the page holds references into this
    // copy.
    Record edited = record;
    CMethodPageDlg dialog(parent, caption);
    // The page belongs to the book, its parent window, which deletes it with the dialog.
    dialog.SetPage(new Page(dialog.GetBookCtrl(), edited, args...));
    if (dialog.ShowModal() != wxID_OK) return false;
    // The page may write into the copy well before OK, for instance at a click on a check box, so
    // only this assignment makes the changes count.
    record = edited;
    return true;
}

}  // namespace

bool ShowFilteringPageSheet(wxWindow* parent, CMtdFilteringPg& page, const wxString& caption) {
    return ShowPageAlone<CMtdFilteringPg, CMtdFilteringPage>(parent, page, caption);
}

bool ShowPeaksPageSheet(wxWindow* parent, CMtdPeeksPg& page, const wxString& caption) {
    return ShowPageAlone<CMtdPeeksPg, CMtdPeeksPage>(parent, page, caption);
}

// The components are passed on by const reference, not copied, and nothing is written back to them
// on OK.
bool ShowReportPageSheet(wxWindow* parent, CMtdReport& page, const CMtdComponents& components, const wxString& caption) {
    return ShowPageAlone<CMtdReport, CMtdReportPage>(parent, page, caption, components);
}
