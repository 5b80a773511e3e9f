/*
 * Joins the chromatogram to the wxWidgets document framework: opening, saving, titles, view
 * updates and closing pass through here. The framework's own state (file name, modified flag,
 * saved flag) and that of the CChromatogram base are set together where both keep it. Requests for
 * a chart or a parent window go to the document's first view and fall back to null or false
 * without one. The static functions work through the global document manager to find, create or
 * refresh chromatogram documents.
 */
#include "chromatogram/ui/TalveroDoc.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "base/Cp1251.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ui/ChromatogramOpening.h"
#include "chromatogram/ui/PassportDlg.h"
#include "method/ui/MethodSheetDlg.h"
#include "ui/DocFrames.h"

namespace {
constexpr int IDS_CREATE_DOC_FAILED = 61700;
}

wxIMPLEMENT_DYNAMIC_CLASS(CTalveroDoc, wxDocument);

CTalveroDoc::~CTalveroDoc() {
    // The window keeps a pointer to this document, so it must be told before the document is gone.
    if (m_pPassportDlg) m_pPassportDlg->DetachDocument();
}

bool CTalveroDoc::OnOpenDocument(const wxString& filename) {
    wxBusyCursor wait;
    // What an opening read before this document was made; else the file is read here.
    if (!OpenFile(filename, CChromatogramOpening::Find(filename))) return false;
    Modify(false);
    // Marks the current path as a real file, so that SaveThroughFramework writes back to it and
    // does not ask for a name.
    m_savedYet = true;
    wxDocument::UpdateAllViews();
    return true;
}

bool CTalveroDoc::OnSaveDocument(const wxString& filename) {
    if (filename.empty()) return false;
    // Two separate results: written decides whether the document takes the new path, saved is what
    // the caller gets. A file written with a failed copy therefore renames the document and still
    // returns false.
    bool written = false;
    const bool saved = SaveFile(filename, &written);
    // The document takes the path it was written to even when its copy or
    // the store of its results failed.
    if (written) {
        SetFilename(filename, true);
        m_savedYet = true;
        UpdateTitle();
    }
    return saved;
}

bool CTalveroDoc::SaveAs() {
    const wxString current = GetFilename();
    wxString folder = current.empty() ? wxString() : wxPathOnly(current);
    if (folder.empty() || !wxDirExists(folder)) folder = GetUserDataFolder();
    wxString name = current.empty() ? m_szName : wxFileNameFromPath(current);
    if (name.empty()) name = U("Хроматограмма");
    // The test ignores case: "Run.STG" stays as it is, while "run.dat" becomes "run.dat.stg".
    if (!name.Lower().EndsWith(".stg")) name += ".stg";
    wxFileDialog dialog(DocumentWindow(), U("Сохранить хроматограмму как"), folder, name,
                        U("Хроматограммы (*.stg)|*.stg|Все файлы (*.*)|*"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return false;
    wxString path = dialog.GetPath();
    if (wxFileName(path).GetExt().empty()) path += ".stg";
    if (!OnSaveDocument(path)) return false;
    if (wxDocManager* manager = GetDocumentManager()) manager->AddFileToHistory(path);
    return true;
}

bool CTalveroDoc::OnSaveModified() { return AskToSaveModified(*this); }

// Both bases get the flag, but IsModifiedFlag reads only the framework's.
void CTalveroDoc::SetModifiedFlag(bool modified) {
    CChromatogram::SetModifiedFlag(modified);
    Modify(modified);
}

bool CTalveroDoc::IsModifiedFlag() const { return IsModified(); }

void CTalveroDoc::UpdateAllViews(long hint) {
    if (hint == 0) {
        wxDocument::UpdateAllViews();
        return;
    }
    // The views get an object they can examine, never a number posing as a pointer.
    CChromatogramHint object(hint);
    wxDocument::UpdateAllViews(nullptr, &object);
}

void CTalveroDoc::SetPathName(const wxString& path) {
    CChromatogram::SetPathName(path);
    SetFilename(path, true);
}

void CTalveroDoc::ShowTitle(const wxString& title) {
    SetTitle(title);
    // SetTitle only stores the text; the views have to be told to show it.
    for (wxView* view : GetViewsVector()) view->OnChangeFilename();
}

void CTalveroDoc::ShowStatusMessage(const wxString& text) {
    if (CMdiHost* host = CMdiHost::Get()) host->SetStatusPane(CMdiHost::kMessagePane, text);
}

void CTalveroDoc::CloseDocument() {
    // The file is about to be deleted: nothing is left to save.
    Modify(false);
    // Even a forced close asks about unsaved changes, so the flag has to be cleared first. The
    // manager deletes the document here, and no member may be used afterwards.
    if (wxDocManager* manager = GetDocumentManager())
        manager->CloseDocument(this, true);
}

void CTalveroDoc::ReloadMethodInDocuments(const wxString* name, bool redraw) {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager) return;
    for (wxDocument* doc : manager->GetDocumentsVector())
        if (auto* chromatogram = dynamic_cast<CTalveroDoc*>(doc)) chromatogram->ReloadMethod(name, redraw);
}

// Saving under the same name passes that name on; saving under another passes null. With other
// results the documents stay as they are.
void CTalveroDoc::ReloadAfterMethodEdit(const wxString& name, int result) {
    if (result == CMethodSheet::ResultSaved)
        ReloadMethodInDocuments(&name, true);
    else if (result == CMethodSheet::ResultSavedAs)
        ReloadMethodInDocuments(nullptr, true);
}

wxWindow* CTalveroDoc::DocumentWindow() const {
    wxView* view = const_cast<CTalveroDoc*>(this)->GetFirstView();
    return view ? view->GetFrame() : nullptr;
}

int CTalveroDoc::EditMethodSheet(CMethodSheet& sheet, int page) { return RunMethodEditor(DocumentWindow(), sheet, page); }

bool CTalveroDoc::EditFilteringPage(CMtdFilteringPg& page) {
    return ShowFilteringPageSheet(DocumentWindow(), page, U("Фильтрация хроматограммы"));
}

bool CTalveroDoc::EditPeaksPage(CMtdPeeksPg& page) { return ShowPeaksPageSheet(DocumentWindow(), page, U("Авторазметка")); }

IChromatogramChart* CTalveroDoc::FirstChart() const {
    wxView* view = const_cast<CTalveroDoc*>(this)->GetFirstView();
    return view ? dynamic_cast<IChromatogramChart*>(view) : nullptr;
}

// On false, ranges is left untouched.
bool CTalveroDoc::GetChartRanges(CChartRanges& ranges) const {
    IChromatogramChart* chart = FirstChart();
    if (!chart) return false;
    chart->GetChartRanges(ranges);
    return true;
}

void CTalveroDoc::SetChartRanges(const CChartRanges& ranges) {
    if (IChromatogramChart* chart = FirstChart()) chart->SetChartRanges(ranges);
}

bool CTalveroDoc::SaveThroughFramework() {
    const wxString path = GetFilename();
    // A path alone is not enough: a document that has a name but was neither opened from nor
    // written to a file also goes to SaveAs.
    return path.empty() || !GetDocumentSaved() ? SaveAs() : OnSaveDocument(path);
}

wxDocTemplate* CTalveroDoc::FindChromatogramTemplate() {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    if (!manager) return nullptr;
    for (wxDocTemplate* t : manager->GetTemplatesVector()) {
        const wxClassInfo* info = t->GetDocClassInfo();
        // Both the class and the extension must match, the latter in any case; the first such
        // template wins.
        if (info && info->IsKindOf(wxCLASSINFO(CTalveroDoc)) && t->GetDefaultExtension().IsSameAs("stg", false))
            return t;
    }
    return nullptr;
}

std::unique_ptr<CTalveroDoc> CTalveroDoc::CreateDetached() {
    wxDocTemplate* tmpl = FindChromatogramTemplate();
    wxObject* object = tmpl ? tmpl->GetDocClassInfo()->CreateObject() : nullptr;
    // When the cast fails, doc is empty and object still belongs to this function, hence the
    // delete below. On success the caller owns the document, which is not added to the manager's
    // list here.
    std::unique_ptr<CTalveroDoc> doc(dynamic_cast<CTalveroDoc*>(object));
    if (!doc) {
        delete object;
        TalveroMessageBox(LoadStr(IDS_CREATE_DOC_FAILED), MB_OK);
        return nullptr;
    }
    doc->SetDocumentTemplate(tmpl);
    return doc;
}

CTalveroDoc* CTalveroDoc::FindOpenDocument(const wxString& path) {
    wxDocManager* manager = wxDocManager::GetDocumentManager();
    // An empty path is turned away so that it cannot match a document that has no file name yet.
    if (!manager || path.empty()) return nullptr;
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        auto* chromatogram = dynamic_cast<CTalveroDoc*>(doc);
        if (chromatogram && cp1251::EqualsNoCase(chromatogram->GetFilename(), path)) return chromatogram;
    }
    return nullptr;
}
