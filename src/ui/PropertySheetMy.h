// The base of the sheets in which the user edits an instrument's settings
// (gas chromatograph, samplers, valve controller). Unlike a plain property
// sheet, OK and Apply never run the pages' own validation and transfer: they
// call the virtual OnOK and OnApplyNow, and the derived sheet reads its pages
// itself. The sheet keeps its own modified flag, which enables Apply. Two
// buttons at the left of the button row, "<-Из метода" (2612) and "->В метод"
// (2611), call OnFromMethod and OnToMethod; ShowMethodButtons(false) before
// the sheet is shown leaves them out.
//
// A derived sheet adds its pages to GetBookCtrl() in its constructor and
// overrides what it needs:
//   bool OnInitDialog() override { CPropertySheetMy::OnInitDialog(); SetModified(false); ...; return true; }
//   void OnOK() override { if (Apply()) CPropertySheetMy::OnOK(); }
//   void OnApplyNow() override { if (Apply()) SetModified(false); }
// Pages call SetModified(true) on every edit. Cancel and Escape end the sheet
// with wxID_CANCEL.
#pragma once
#include <wx/propdlg.h>

class wxButton;
class wxBookCtrlEvent;

// Refuses a page change of a sheet whose page would not give up its values,
// and keeps that page in front: GTK can have switched the tab already when the
// veto comes.
void VetoPageChange(wxBookCtrlEvent& event);

class CPropertySheetMy : public wxPropertySheetDialog {
public:
    enum : int {
        ID_TO_METHOD = 2611,    // "->В метод"
        ID_FROM_METHOD = 2612,  // "<-Из метода"
        ID_APPLY_NOW = 12321,   // Apply
    };

    // caption: the text or a string-table id; selectPage: the page shown first.
    CPropertySheetMy(wxWindow* parent, const wxString& caption, int selectPage = 0);
    CPropertySheetMy(wxWindow* parent, int captionId, int selectPage = 0);

    // Whether the two method buttons are added; before the sheet is shown.
    void ShowMethodButtons(bool show) { m_bShowMethodButtons = show; }
    // Stores the flag and enables (true) or disables (false) Apply.
    void SetModified(bool modified);
    bool IsModified() const { return m_bModified; }

    // OK: the base ends the sheet with wxID_OK; the pages are not asked.
    virtual void OnOK();
    // Apply: empty in the base.
    virtual void OnApplyNow();
    // "->В метод" and "<-Из метода": empty in the base; the click goes no further.
    virtual void OnToMethod();
    virtual void OnFromMethod();
    // Runs once when the sheet is first shown, after the pages are in: selects
    // the first page, lays the sheet out, adds the method buttons (when shown)
    // and disables Apply.
    virtual bool OnInitDialog();
    // Lays the sheet out before it first shows (OnInitDialog lays it out
    // again once it shows): the toolkit gives the pages their room as it
    // shows the sheet, and a page given less than its controls need squeezes
    // them below their least size.
    bool Show(bool show = true) override;

private:
    void BuildButtonRow();
    void AddMethodButtons();
    void OnInitDialogEvent(wxInitDialogEvent& event);

    wxButton* m_pApply = nullptr;
    bool m_bModified = false;
    bool m_bShowMethodButtons = true;
    bool m_bInitDone = false;
    int m_nSelectPage;
};
