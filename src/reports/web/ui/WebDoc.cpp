/*
 * Builds an HTML report document, shows it in an MDI child window, and prints, previews or copies
 * its file. ShowWebReport drives this: it creates the document, runs the caller's build step, then
 * hands the document to the wx document manager and makes the view. The view and the printouts
 * read the HTML through ReportPage and fall back to the raw file when that gives nothing.
 * EnsureHtmlSupport has to run before a page is parsed; CWebView::OnCreate does this for the
 * windows.
 */
#include "reports/web/ui/WebDoc.h"

#include <memory>
#include <mutex>

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>

#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "reports/web/DataUri.h"
#include "reports/web/ui/HtmlGridTable.h"
#include "ui/FileDialogFolder.h"
#include "ui/HtmlPrintout.h"

wxIMPLEMENT_DYNAMIC_CLASS(CWebDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CWebView, wxView);

namespace {

constexpr int kSaveAsCommand = 33123;

// The page of an HTML file (UTF-8, as the style sheets write it) as the report
// windows and printouts are given it: its grid tables compacted
// (CompactGridTables). Empty when it cannot be read as such; the file then
// goes to wxHtml as it stands.
wxString ReportPage(const wxString& path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return wxString();
    // FromUTF8 gives an empty string for bytes that are not valid UTF-8, and that is the empty
    // page the callers test for.
    return CompactGridTables(wxString::FromUTF8(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

void EnsureHtmlSupport() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDataUriHandler();
        InstallHtmlGridTables();
        // AddHandler takes ownership; looking first keeps a handler registered elsewhere from
        // being added twice.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxImage::AddHandler(new wxGIFHandler);
    });
}

// The caller owns the result. An empty path gives a printout with no page set. The handlers are
// not registered here, so EnsureHtmlSupport must have run before.
CHtmlPrintout* NewHtmlPrintout(const wxString& title, const wxString& htmlPath) {
    auto* printout = new CHtmlPrintout(title);
    if (htmlPath.empty()) return printout;
    const wxString page = ReportPage(htmlPath);
    // A page passed as text has no location of its own, so the file's folder goes with it for
    // relative links.
    if (page.empty())
        printout->SetHtmlFile(htmlPath);
    else
        printout->SetHtmlText(page, wxPathOnly(htmlPath), true);
    return printout;
}

CWebDoc::CWebDoc() {
    BindEnabledCommand(this, kSaveAsCommand, [this] { SaveAs(); });
    // wxDocument::Save turns to SaveAs while the document has no file name, so the first save of a
    // report asks for one.
    BindEnabledCommand(this, cmd::ID_FILE_SAVE, [this] { Save(); });
}

bool CWebDoc::OnSaveDocument(const wxString& path) {
    m_strSaveError.clear();
    // The document is marked saved only after the copy succeeded; on failure the reason stays in
    // m_strSaveError for SaveCopyAs to show.
    if (!CopyHtmlTo(GetHtmlPath(), path, &m_strSaveError)) return false;
    Modify(false);
    SetDocumentSaved(true);
    return true;
}

bool CWebDoc::SaveAs() {
    wxString name = GetUserReadableName();
    // A slash would be read as a folder separator: the title "A/B" is proposed as "A_B.html".
    name.Replace("/", "_");
    wxString path = AskSavePath(GetDocumentWindow(), "HtmlReport", U("Сохранить как"), name + ".html",
                                U("Файлы отчётов (*.html)|*.html"));
    if (path.empty()) return false;
    if (wxFileName(path).GetExt().empty()) path += ".html";
    return SaveCopyAs(path);
}

bool CWebDoc::SaveCopyAs(const wxString& path) {
    if (!OnSaveDocument(path)) {
        TalveroMessageBox(U("Не удалось сохранить отчёт в файл\n") + path + "\n" + m_strSaveError, MB_OK);
        return false;
    }
    // The title goes first, because SetFilename with true notifies the views, and they take their
    // caption from it.
    SetTitle(wxFileNameFromPath(path));
    SetFilename(path, true);
    return true;
}

CWebFrame::CWebFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent) : CReportChildFrame(doc, view, parent) {}

CWebView::CWebView() {
    BindEnabledCommand(this, cmd::ID_FILE_PRINT, [this] { PrintReport(true); });
    BindEnabledCommand(this, cmd::ID_FILE_PRINT_PREVIEW, [this] { PreviewReport(); });
    BindEnabledCommand(this, cmd::ID_FILE_PRINT_SETUP, [this] { CPrintService::Get().PageSetup(GetFrame()); });
    BindEnabledCommand(this, cmd::ID_FILE_CLOSE, [this] {
        if (GetFrame()) GetFrame()->Close();
    });
}

bool CWebView::OnCreate(wxDocument* doc, long flags) {
    (void)flags;
    wxDocMDIParentFrame* parent = GetMdiParent();
    if (!parent) return false;
    EnsureHtmlSupport();
    auto* frame = new CWebFrame(doc, this, parent);
    m_pHtml = new wxHtmlWindow(frame, wxID_ANY, wxDefaultPosition, frame->GetClientSize());
    SetFrame(frame);
    frame->Show();
    return true;
}

void CWebView::OnUpdate(wxView* sender, wxObject* hint) {
    (void)sender;
    (void)hint;
    OnInitialUpdate();
}

void CWebView::OnInitialUpdate() {
    CWebDoc* doc = GetWebDoc();
    if (!m_pHtml || !doc || doc->GetHtmlPath().empty()) return;
    // Read from disk on each call, so an update shows the file's present content.
    const wxString page = ReportPage(doc->GetHtmlPath());
    if (page.empty())
        m_pHtml->LoadFile(wxFileName(doc->GetHtmlPath()));
    else
        m_pHtml->SetPage(page);
}

CHtmlPrintout* CWebView::MakePrintout() const {
    CWebDoc* doc = GetWebDoc();
    return NewHtmlPrintout(doc ? doc->GetPrintName() : GetDocument()->GetUserReadableName(),
                           doc ? doc->GetHtmlPath() : wxString());
}

CPrintService::Result CWebView::PrintReport(bool prompt) {
    std::unique_ptr<CHtmlPrintout> printout(MakePrintout());
    return CPrintService::Get().Print(*printout, GetFrame(), prompt);
}

bool CWebView::PreviewReport() {
    // wxPrintPreview works with two printouts, one drawn on screen and one for printing from the
    // preview, so two separate objects are handed over.
    return CPrintService::Get().Preview(MakePrintout(), MakePrintout(), wxGetTopLevelParent(GetFrame()),
                                        GetDocument()->GetUserReadableName());
}

CWebDoc* ShowWebReport(wxClassInfo* docClass, const wxString& title, const std::function<bool(CWebDoc& doc)>& build) {
    wxDocManager* docs = wxDocManager::GetDocumentManager();
    wxDocTemplate* tmpl = docs ? docs->FindTemplate(docClass) : nullptr;
    wxObject* object = tmpl ? tmpl->GetDocClassInfo()->CreateObject() : nullptr;
    std::unique_ptr<CWebDoc> doc(wxDynamicCast(object, CWebDoc));
    if (!doc) {
        // The cast gives null for an object of another class too, and then doc does not own it;
        // deleting null does nothing.
        delete object;
        TalveroMessageBox(LoadStr(61700), MB_OK);
        return nullptr;
    }
    doc->SetDocumentTemplate(tmpl);

    // A failed build leaves through the unique_ptr, which deletes the document before the manager
    // has heard of it. Without an error text nothing is shown.
    if (!build(*doc)) {
        if (!doc->GetError().empty()) {
            wxString line = doc->GetError();
            line.Replace("\n", " ");
            GetLogger().Printf("! %s", line.utf8_str().data());
            TalveroMessageBox(doc->GetError(), MB_OK);
        }
        return nullptr;
    }

    // From here the framework owns the document: a view that cannot be made
    // takes its document with it.
    CWebDoc* shown = doc.release();
    docs->AddDocument(shown);
    shown->SetCommandProcessor(shown->OnCreateCommandProcessor());
    wxView* view = tmpl->CreateView(shown, wxDOC_NEW);
    if (!view) {
        const wxList& open = docs->GetDocuments();
        // A failed view may already have deleted the document, which removes it from the manager's
        // list. The pointer is therefore only looked up there, and deleted if still listed.
        if (open.Find(shown)) delete shown;
        TalveroMessageBox(LoadStr(61700), MB_OK);
        return nullptr;
    }
    // OnNewDocument gives the document a default name as title and file name, so clearing the file
    // name and setting the report's title must come after it.
    shown->OnNewDocument();
    shown->SetFilename(wxString(), false);  // a report has no file of its own until saved
    if (auto* web = wxDynamicCast(view, CWebView))
        web->OnInitialUpdate();
    else
        shown->UpdateAllViews();
    shown->SetTitle(title);
    // SetTitle alone does not reach the windows; this makes each view refresh its caption.
    for (wxView* v : shown->GetViewsVector()) v->OnChangeFilename();
    return shown;
}
