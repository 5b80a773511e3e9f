#include "app/ui/DocTemplates.h"

#include <wx/choicdlg.h>
#include <wx/filehistory.h>
#include <wx/tokenzr.h>

#include "base/CommandIds.h"
#include "base/MainMenuIds.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"

namespace {
const char* const kRecentKey = "Recent File List";
}

CTalveroDocManager::CTalveroDocManager() : wxDocManager(0, true) {}

wxFileHistory* CTalveroDocManager::OnCreateFileHistory() {
    return new wxFileHistory(kRecentFiles, cmd::ToWx(cmd::ID_FILE_MRU_FILE1));
}

wxDocTemplate* CTalveroDocManager::SelectDocumentType(wxDocTemplate** templates, int noTemplates, bool sort) {
    (void)sort;
    wxArrayString names;
    std::vector<wxDocTemplate*> visible;
    for (int i = 0; i < noTemplates; ++i) {
        if (!templates[i]->IsVisible()) continue;
        names.Add(templates[i]->GetDescription());
        visible.push_back(templates[i]);
    }
    if (visible.empty()) return nullptr;
    if (visible.size() == 1) return visible[0];
    const int choice = wxGetSingleChoiceIndex(wxString::FromUTF8("Тип документа:"), wxString::FromUTF8("Создать"),
                                              names, wxGetTopLevelParent(wxGetActiveWindow()));
    return choice < 0 ? nullptr : visible[static_cast<size_t>(choice)];
}

wxString CTalveroDocManager::MakeNewDocumentName() {
    static int counter = 0;
    return wxString::FromUTF8("Документ") + FormatC("%d", ++counter);
}

wxDocument* CTalveroDocManager::OpenFile(const wxString& path, wxDocTemplate* forced) {
    if (!forced) {
        if (!FindTemplateForPath(path)) {
            TalveroMessageBox(wxString::FromUTF8("Неизвестный тип файла, открыть его нельзя:\n") + path, MB_OK);
            return nullptr;
        }
        return CreateDocument(path, wxDOC_SILENT);
    }
    if (wxDocument* open = FindDocumentByPath(path)) {
        open->Activate();
        return open;
    }
    wxDocument* doc = forced->CreateDocument(path, wxDOC_SILENT);
    if (!doc) return nullptr;
    doc->SetDocumentName(forced->GetDocumentName());
    if (!doc->OnOpenDocument(path)) {
        doc->DeleteAllViews();
        return nullptr;
    }
    AddFileToHistory(path);
    return doc;
}

void CTalveroDocManager::LoadRecentFiles() {
    wxFileHistory* history = GetFileHistory();
    CRegKey key;
    if (!history || !key.Open(CSettingsStore::User(), wxString(kTalveroKey) + "\\" + kRecentKey)) return;
    // Added oldest first, so that "File1" ends up on top.
    for (size_t i = kRecentFiles; i > 0; --i) {
        wxString file;
        RegReadString(file, key, FormatC("File%zu", i));
        if (!file.empty()) history->AddFileToHistory(file);
    }
}

void CTalveroDocManager::SaveRecentFiles() {
    wxFileHistory* history = GetFileHistory();
    CRegKey key;
    if (!history || !key.Create(CSettingsStore::User(), wxString(kTalveroKey) + "\\" + kRecentKey)) return;
    for (size_t i = 0; i < kRecentFiles; ++i)
        RegWriteString(key, FormatC("File%zu", i + 1), i < history->GetCount() ? history->GetHistoryFile(i) : wxString());
}

wxDocTemplate* CTalveroDocManager::AddTemplate(int stringId, wxClassInfo* docClass, wxClassInfo* viewClass) {
    wxArrayString fields = wxStringTokenize(LoadStr(stringId), "\n", wxTOKEN_RET_EMPTY_ALL);
    fields.resize(7);
    const wxString& newName = fields[2];
    const wxString ext = fields[4].StartsWith(".") ? fields[4].Mid(1) : fields[4];
    const wxString typeName = wxString(docClass->GetClassName()) + FormatC("-%d", stringId);
    return new wxDocTemplate(this, newName.empty() ? fields[3] : newName, ext.empty() ? wxString() : "*." + ext,
                             wxString(), ext, typeName, wxString(viewClass->GetClassName()) + FormatC("-%d", stringId),
                             docClass, viewClass, newName.empty() ? wxTEMPLATE_INVISIBLE : wxTEMPLATE_VISIBLE);
}
