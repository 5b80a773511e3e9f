/*
 * Extends wxDocManager with the program's ways of creating and opening documents, its recent list
 * and its templates. OpenFile without a forced template goes through CreateDocument, which reads a
 * chromatogram ahead and then lets the base class make the document; with a forced template it
 * creates and loads the document itself. Both ways log the outcome of an opening. The recent files
 * live in the base class's file history, which LoadRecentFiles and SaveRecentFiles exchange with
 * the user's settings.
 */
#include "app/ui/DocTemplates.h"

#include <algorithm>
#include <memory>

#include <wx/button.h>
#include <wx/filehistory.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include "base/CommandIds.h"
#include "base/Logger.h"
#include "base/MainMenuIds.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "chromatogram/ui/ChromatogramOpening.h"
#include "chromatogram/ui/TalveroDoc.h"

namespace {
const char* const kRecentKey = "Recent File List";

// Every open of a file, from the menu, the command line or a dropped file,
// leaves its line: opened or not.
void LogOpened(const wxDocument* doc, const wxString& path) {
    if (path.empty()) return;
    if (doc)
        GetLogger().Printf(". Открыт файл %s", path.utf8_str().data());
    else
        GetLogger().Printf("! Файл %s не открыт", path.utf8_str().data());
}
}  // namespace

CNewDocumentDlg::CNewDocumentDlg(wxWindow* parent, const wxArrayString& kinds)
    : wxDialog(parent, wxID_ANY, U("Создать"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    m_list = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kinds, wxLB_SINGLE);
    if (!kinds.empty()) m_list->SetSelection(0);
    // A first guess of the rows' height; OnIdle corrects it once they are drawn.
    int width = 0;
    for (const wxString& kind : kinds) width = std::max(width, m_list->GetTextExtent(kind).x);
    const int rows = std::max(static_cast<int>(kinds.size()), 1);
    // With three kinds and a character height of 16 the rows take 3 * (16 * 3 / 2 + 4) = 84
    // pixels, plus the 8 DIP margin. An empty list is sized as one row.
    m_list->SetMinSize(wxSize(std::max(width + FromDIP(40), FromDIP(220)),
                              rows * (m_list->GetCharHeight() * 3 / 2 + 4) + FromDIP(8)));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, U("Тип документа:")), 0, wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
    sizer->Add(m_list, 1, wxEXPAND | wxALL, FromDIP(10));
    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, U("Отмена")));
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(10));
    SetSizerAndFit(sizer);
    CentreOnParent();

    m_list->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { EndModal(wxID_OK); });
    Bind(wxEVT_IDLE, &CNewDocumentDlg::OnIdle, this);
}

int CNewDocumentDlg::GetChoice() const { return m_list->GetSelection(); }

void CNewDocumentDlg::OnIdle(wxIdleEvent& event) {
    event.Skip();
    const int count = static_cast<int>(m_list->GetCount());
    const int perPage = m_list->GetCountPerPage();  // -1 until the rows are laid out
    // The limit of three enlargements keeps idle events from growing the dialog without end when
    // the page count never reaches the item count.
    if (perPage < 0 || perPage >= count || m_nGrown >= 3) return;
    ++m_nGrown;
    const int row = m_list->GetClientSize().y / std::max(perPage, 1);
    wxSize min = m_list->GetMinSize();
    // Adds the hidden rows and half a row to spare: 4 of 6 rows shown in 80 pixels make a row 20
    // high, so the list grows by 2 * 20 + 10 = 50.
    min.y += (count - perPage) * row + row / 2;
    m_list->SetMinSize(min);
    GetSizer()->SetSizeHints(this);
    Fit();
}

CTalveroDocManager::CTalveroDocManager() : wxDocManager(0, true) {
    // The file dialogs of the documents (such as saving at exit) start in the
    // user's data folder, never in the folder the program was started from.
    SetLastDirectory(GetUserDataFolder(false));
}

wxFileHistory* CTalveroDocManager::OnCreateFileHistory() {
    return new wxFileHistory(kRecentFiles, cmd::ToWx(cmd::ID_FILE_MRU_FILE1));
}

wxDocTemplate* CTalveroDocManager::SelectDocumentType(wxDocTemplate** templates, int noTemplates, bool sort) {
    (void)sort;
    wxArrayString names;
    std::vector<wxDocTemplate*> visible;
    for (int i = 0; i < noTemplates; ++i) {
        // A name already listed is skipped together with its template, so names and visible stay
        // parallel and the dialog's choice indexes both.
        if (!templates[i]->IsVisible() || names.Index(templates[i]->GetDescription()) != wxNOT_FOUND) continue;
        names.Add(templates[i]->GetDescription());
        visible.push_back(templates[i]);
    }
    if (visible.empty()) return nullptr;
    if (visible.size() == 1) return visible[0];
    CNewDocumentDlg dialog(wxGetTopLevelParent(wxGetActiveWindow()), names);
    // OK without a selection gives -1, which must not reach the cast to size_t below.
    if (dialog.ShowModal() != wxID_OK || dialog.GetChoice() < 0) return nullptr;
    return visible[static_cast<size_t>(dialog.GetChoice())];
}

bool CTalveroDocManager::IsChromatogramFile(const wxString& path) {
    if (!CChromatogramOpening::IsChromatogramFile(path)) return false;
    // The file's own check is not enough: the template chosen for the path must also make a
    // CTalveroDoc or a class derived from it.
    const wxDocTemplate* chosen = FindTemplateForPath(path);
    const wxClassInfo* info = chosen ? chosen->GetDocClassInfo() : nullptr;
    return info && info->IsKindOf(wxCLASSINFO(CTalveroDoc));
}

wxDocument* CTalveroDocManager::CreateDocument(const wxString& path, long flags) {
    // New documents, empty paths and files that are already open are no openings: they are neither
    // read ahead nor logged here.
    const bool opening = !(flags & wxDOC_NEW) && !path.empty() && !FindDocumentByPath(path);
    // A chromatogram is read before its window is made, the program's
    // windows going on meanwhile.
    std::unique_ptr<CChromatogramOpening> read;
    if (opening && IsChromatogramFile(path)) {
        // The reading object lives until this function returns, so it is still there while the
        // base class creates the document.
        read = std::make_unique<CChromatogramOpening>(path);
        // (Set after the read: files opened meanwhile have set it for themselves.)
        m_bLastOpenDropped = false;
        // Only Ready goes on to make a window. Failed returns null with the flag false, while
        // Cancelled and Busy set it, so that LastOpenDropped can tell them from a failure.
        switch (read->GetState()) {
            case CChromatogramOpening::State::Ready: break;
            case CChromatogramOpening::State::Failed: LogOpened(nullptr, path); return nullptr;
            case CChromatogramOpening::State::Cancelled:
                GetLogger().Printf(". Открытие файла %s отменено", path.utf8_str().data());
                m_bLastOpenDropped = true;
                return nullptr;
            case CChromatogramOpening::State::Busy:
                // The file opens already: that opening brings its window.
                m_bLastOpenDropped = true;
                return nullptr;
        }
    }
    // Clears what an earlier cancelled opening left, also for files that are not read ahead.
    m_bLastOpenDropped = false;
    wxDocument* doc = wxDocManager::CreateDocument(path, flags);
    if (opening) LogOpened(doc, path);
    return doc;
}

wxString CTalveroDocManager::MakeNewDocumentName() {
    // Counts on for the whole run of the program, so a number is not reused after its document
    // closes.
    static int counter = 0;
    return wxString::FromUTF8("Документ") + FormatC("%d", ++counter);
}

wxDocument* CTalveroDocManager::OpenFile(const wxString& path, wxDocTemplate* forced) {
    if (!forced) {
        if (!FindTemplateForPath(path)) {
            LogOpened(nullptr, path);
            TalveroMessageBox(wxString::FromUTF8("Неизвестный тип файла, открыть его нельзя:\n") + path, MB_OK);
            return nullptr;
        }
        return CreateDocument(path, wxDOC_SILENT);
    }
    // Without this check a forced template would open the same file a second time.
    if (wxDocument* open = FindDocumentByPath(path)) {
        open->Activate();
        return open;
    }
    // The template only creates the document and its view; naming it, loading the file and adding
    // it to the history are left to the steps below.
    wxDocument* doc = forced->CreateDocument(path, wxDOC_SILENT);
    if (!doc) {
        LogOpened(nullptr, path);
        return nullptr;
    }
    doc->SetDocumentName(forced->GetDocumentName());
    if (!doc->OnOpenDocument(path)) {
        // Removing the views also deletes the document, so doc must not be used after this.
        doc->DeleteAllViews();
        LogOpened(nullptr, path);
        return nullptr;
    }
    AddFileToHistory(path);
    LogOpened(doc, path);
    return doc;
}

void CTalveroDocManager::LoadRecentFiles() {
    wxFileHistory* history = GetFileHistory();
    CRegKey key;
    // Without a stored key the history stays as it is.
    if (!history || !key.Open(CSettingsStore::User(), wxString(kTalveroKey) + "\\" + kRecentKey)) return;
    // Added oldest first, so that "File1" ends up on top.
    for (size_t i = kRecentFiles; i > 0; --i) {
        wxString file;
        RegReadString(file, key, FormatC("File%zu", i));
        // Empty entries, which SaveRecentFiles writes for unused places, are skipped.
        if (!file.empty()) history->AddFileToHistory(file);
    }
}

void CTalveroDocManager::SaveRecentFiles() {
    wxFileHistory* history = GetFileHistory();
    CRegKey key;
    if (!history || !key.Create(CSettingsStore::User(), wxString(kTalveroKey) + "\\" + kRecentKey)) return;
    // Every place is written, so a shorter list leaves no old names behind: with two files, File3
    // and File4 become empty.
    for (size_t i = 0; i < kRecentFiles; ++i)
        RegWriteString(key, FormatC("File%zu", i + 1), i < history->GetCount() ? history->GetHistoryFile(i) : wxString());
}

wxDocTemplate* CTalveroDocManager::AddTemplate(int stringId, wxClassInfo* docClass, wxClassInfo* viewClass,
                                               bool offerForNew) {
    // Empty fields are kept as tokens, because the fields are told apart by position alone.
    wxArrayString fields = wxStringTokenize(LoadStr(stringId), "\n", wxTOKEN_RET_EMPTY_ALL);
    // Pads a short string with empty fields, so that the indexes used below exist.
    fields.resize(7);
    const wxString& newName = fields[2];
    // ".stg" and "stg" both give the extension "stg" and the filter "*.stg".
    const wxString ext = fields[4].StartsWith(".") ? fields[4].Mid(1) : fields[4];
    // The string id tells templates of one class apart: CTalveroDoc with id 129 gives
    // "CTalveroDoc-129".
    const wxString typeName = wxString(docClass->GetClassName()) + FormatC("-%d", stringId);
    // The template registers itself with this manager, which deletes it in the end; the caller
    // must not. With an empty third field the filter name serves as description and the template
    // is invisible.
    return new wxDocTemplate(this, newName.empty() ? fields[3] : newName, ext.empty() ? wxString() : "*." + ext,
                             wxString(), ext, typeName, wxString(viewClass->GetClassName()) + FormatC("-%d", stringId),
                             docClass, viewClass,
                             offerForNew && !newName.empty() ? wxTEMPLATE_VISIBLE : wxTEMPLATE_INVISIBLE);
}
