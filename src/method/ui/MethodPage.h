// The common part of the method's pages and of the sheets that show them.
//
// A page is a panel over one record of the method (or, for the acquisition
// and calculation pages, over the whole sheet). It is filled the first time
// it is shown; leaving it takes its values from the controls with
// validation, and a refused value keeps the page shown. Pages that were
// never shown are never read.
//
// CMethodPagesDlg is a property sheet of such pages: it fills the page
// shown, takes a page's values when it is left, and answers F1 with the help
// topic of the page that has the focus (the sheet's own when the page has none).
#pragma once
#include <vector>

#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/sizer.h>

class wxBookCtrlEvent;
class wxSizer;
class wxTextCtrl;

class CMethodPage : public wxPanel {
public:
    // parent: the sheet's book; dialogId: the page's resource number; title: its tab.
    CMethodPage(wxWindow* parent, int dialogId, const wxString& title);

    int GetDialogId() const { return m_nDialogId; }
    const wxString& GetTitle() const { return m_strTitle; }
    // The help topic of F1 inside the page; empty for the sheet's.
    virtual wxString GetHelpTopic() const { return wxString(); }

    // The page is shown: the first time it is initialised and filled.
    void Activate();
    bool IsInitialized() const { return m_bInitialized; }
    // Takes the values from the controls with validation; false (the
    // refused control told and focused) when a value is refused.
    virtual bool TakeValues() { return Validate() && TransferDataFromWindow(); }
    // The page is about to be left; false keeps it shown.
    virtual bool OnKillActive() { return !m_bInitialized || TakeValues(); }

protected:
    // Once, before the page's first filling.
    virtual void InitPage() {}
    // Every time the page is shown, after its first filling.
    virtual void OnSetActive() {}

    // Takes the values once the events now pending are through (a typed
    // character may arrive as a deletion and an insertion); several
    // requests before then take them once.
    void TakeValuesSoon();

    // Controls with their data exchange.
    // A real number, shown "%.7g", refused outside min..max.
    wxTextCtrl* FloatEdit(wxWindow* parent, int id, float* value, float min, float max, int width = 80);
    // A real number without limits.
    wxTextCtrl* DoubleEdit(wxWindow* parent, int id, double* value, int width = 80);
    wxTextCtrl* IntEdit(wxWindow* parent, int id, int* value, int width = 60);
    wxTextCtrl* TextEdit(wxWindow* parent, int id, wxString* value, long style = 0, wxSize size = wxDefaultSize);
    class wxCheckBox* Check(wxWindow* parent, int id, const char* text, int* value);
    // A drop-down list over an index; an index outside the list shows no
    // entry and stays as it is while none is chosen.
    class wxChoice* Choice(wxWindow* parent, int id, const std::vector<wxString>& texts, int* value);
    // A radio button of a group; position 0 starts the group.
    class wxRadioButton* Radio(wxWindow* parent, int id, const char* text, int* value, int position);
    // A label and a control in a row.
    static wxSizer* Row(wxWindow* parent, const char* label, wxWindow* control, const char* unit = nullptr);
    // A framed group; its controls are made with GetStaticBox() as their parent.
    static class wxStaticBoxSizer* Group(wxWindow* parent, const char* title, int orient = wxVERTICAL);
    // How the pages place their controls in a sizer.
    static wxSizerFlags Item();

    template <typename T>
    T* Ctrl(int id) const {
        return dynamic_cast<T*>(FindWindow(id));
    }
    void EnableCtrl(int id, bool enable) const;
    bool IsChecked(int id) const;

private:
    int m_nDialogId;
    wxString m_strTitle;
    bool m_bInitialized = false;
    bool m_bTakePending = false;
};

class CMethodPagesDlg : public wxPropertySheetDialog {
public:
    static constexpr const char* kMethodHelpTopic = "Html/Method.html";

    CMethodPagesDlg(wxWindow* parent, const wxString& caption);

    size_t GetPageCount() const;
    CMethodPage* GetPage(size_t index) const;
    // The page shown; null before the sheet is shown.
    CMethodPage* GetActivePage() const;
    // The page shown first (before the sheet is shown).
    void SetStartPage(int index) { m_nStartPage = index; }

protected:
    void AddMethodPage(CMethodPage* page);
    // The buttons below the pages: OK (the default button, which Enter
    // presses), Cancel and, when given, an extra button (id, label) at the
    // right.
    void AddButtons(int extraId = wxID_NONE, const wxString& extraLabel = wxString());
    // The shown page's values; false when refused (the page stays).
    bool TakeActivePageValues();

private:
    void OnInit(wxInitDialogEvent& event);
    void OnPageChanging(wxBookCtrlEvent& event);
    void OnPageChanged(wxBookCtrlEvent& event);
    void OnCharHook(class wxKeyEvent& event);

    int m_nStartPage = 0;
};
