// The chromatogram document of the window side: a wxDocument over the
// chromatogram model. It opens and saves through the model, shows the title
// and the modified flag, redraws its views and closes itself after its file
// was deleted; everything else is the model's.
#pragma once
#include <memory>
#include <vector>

#include <wx/docview.h>

#include "chromatogram/Chromatogram.h"
#include "chromatogram/ChromatogramOperations.h"

// What the document needs of its chart view: the visible ranges, kept in the
// file as "AutoGraph". The chromatogram view implements it.
class IChromatogramChart {
public:
    virtual ~IChromatogramChart() = default;
    virtual void GetChartRanges(CChartRanges& ranges) const = 0;
    // A from not below its to puts that axis back to its automatic range.
    virtual void SetChartRanges(const CChartRanges& ranges) = 0;
};

// The hint object of a numbered update (such as
// CChromatogram::kHintSignalReplaced), which a view's OnUpdate receives; a
// plain redraw gives no hint.
class CChromatogramHint : public wxObject {
public:
    explicit CChromatogramHint(long value) : m_value(value) {}
    // The number of an update's hint; 0 for none or for another object.
    static long ValueOf(const wxObject* hint) {
        const auto* numbered = dynamic_cast<const CChromatogramHint*>(hint);
        return numbered ? numbered->m_value : 0;
    }

private:
    long m_value;
};

class CPassportDlg;

class CTalveroDoc : public wxDocument, public CChromatogram {
public:
    // Binds the commands of the chromatogram window (menu and toolbar ids
    // through cmd::ToWx) with their enabling.
    CTalveroDoc();
    // Its passport window ends with it.
    ~CTalveroDoc() override;

    // A document a recording channel holds is neither closed nor deleted
    // with its last view: the channel owns it until it hands it over.
    bool Close() override { return !m_bHeldByChannel && wxDocument::Close(); }
    void OnChangedViewList() override {
        if (!m_bHeldByChannel) wxDocument::OnChangedViewList();
    }
    bool OnOpenDocument(const wxString& filename) override;
    bool OnSaveDocument(const wxString& filename) override;
    // Asks for the file's name, in the folder of its file or, without one,
    // in the user's data folder, and saves it there.
    bool SaveAs() override;
    // Closing a modified chromatogram asks first whether to save it.
    bool OnSaveModified() override;

    void SetModifiedFlag(bool modified = true) override;
    bool IsModifiedFlag() const override;
    // A non-zero hint reaches the views as a CChromatogramHint.
    void UpdateAllViews(long hint = 0) override;
    wxString GetPathName() const override { return GetFilename(); }
    void SetPathName(const wxString& path) override;

    // Reloads the method of every open chromatogram document whose method
    // has that name (every one for null), redrawing when asked.
    static void ReloadMethodInDocuments(const wxString* name, bool redraw);
    // What a method editor's result asks of the open chromatograms: the
    // method of that name reloaded after CMethodSheet::ResultSaved, every
    // method after ResultSavedAs, nothing otherwise.
    static void ReloadAfterMethodEdit(const wxString& name, int result);

    // The program's chromatogram template: the one of this class for "*.stg"
    // files; null when there is none.
    static wxDocTemplate* FindChromatogramTemplate();
    // A new, empty document of that template with neither frame nor view,
    // outside the list of open documents; the caller owns it. Null after the
    // framework's message (string 61700) when the template cannot make one.
    static std::unique_ptr<CTalveroDoc> CreateDetached();
    // The open chromatogram document of that file (letter case ignored); null.
    static CTalveroDoc* FindOpenDocument(const wxString& path);

    // The program's folder (where the merge dialog finds its files); the
    // shell sets it at start-up.
    static void SetProgramFolder(const wxString& folder) { ProgramFolder() = folder; }

    // The commands of the chromatogram window, by their logical ids; false
    // for an id that is not the document's. Enabled and Checked answer the
    // update of a menu item or button.
    bool RunCommand(int id);
    bool IsCommandEnabled(int id) const;
    // Why a command of the document is greyed, for its tooltip and the
    // status line; empty while it is enabled or when it needs no word.
    wxString DisabledReason(int id) const;
    bool IsCommandChecked(int id) const;
    static const std::vector<int>& CommandIds();

    // The operations the view's editing tools call, on this document.
    IChromatogramOperations& Operations() { return m_operations; }

    // The passport window, made on the first showing of the passport and then
    // kept (CPassportDlg); null before.
    CPassportDlg* m_pPassportDlg = nullptr;

protected:
    void ShowTitle(const wxString& title) override;
    void ShowStatusMessage(const wxString& text) override;
    void CloseDocument() override;
    void ReloadMethodEverywhere(const wxString* name, bool redraw) override { ReloadMethodInDocuments(name, redraw); }
    bool GetChartRanges(CChartRanges& ranges) const override;
    void SetChartRanges(const CChartRanges& ranges) override;
    // The method editor and the filtering and marking pages alone, over the
    // document's window.
    int EditMethodSheet(CMethodSheet& sheet, int page) override;
    bool EditFilteringPage(CMtdFilteringPg& page) override;
    bool EditPeaksPage(CMtdPeeksPg& page) override;
    void UpdateAllChromatograms() override;
    bool AskRangeEvent(double& start, double& end, int& entry, double& value) override;
    // CDlgChangeComp over the document's window.
    bool ChangeComponent(double time, double index, CMethodSheet& sheet) override;
    bool ChooseExportPath(const wxString& folder, wxString& path) override;
    // Always writes, also an unmodified chromatogram (its results may be due).
    bool SaveThroughFramework() override;
    // A stored recording is saved as the document, which takes the path.
    bool SaveToPath(const wxString& path) override { return OnSaveDocument(path); }

private:
    static wxString& ProgramFolder();
    void OnMenuCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    // The commands that open windows of other subsystems.
    void FindInDatabase();
    void ShowPlaces();
    void MergeTables();
    void CopyConcentrations();
    void AddExternalPeak();
    IChromatogramChart* FirstChart() const;
    // The frame of the first view; null without one.
    wxWindow* DocumentWindow() const;

    CChromatogramOperations m_operations{*this};

    wxDECLARE_DYNAMIC_CLASS(CTalveroDoc);
};
