/*
 * Runs a modeless window that recalculates a list of chromatogram files and writes each one back
 * to its own path. The grid is the working list: adding files fills its rows, and a run takes the
 * paths from it again. Changing the list goes through ResetCounters, so the counters and the bar
 * describe the present list. During a run the window is disabled and m_bRunning holds off closing,
 * while a progress window takes the cancel request. One instance exists at a time, tracked by
 * s_pInstance.
 */
#include "method/ui/BatchProcessingDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/docview.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "ui/GridCtrl.h"
#include "ui/ProgressWnd.h"
#include "views/ui/OpenChrmDlg.h"

// Set once creation has succeeded and cleared by the destructor, so the next request after closing
// makes a new window.
CBatchProcessingDlg* CBatchProcessingDlg::s_pInstance = nullptr;

CBatchProcessingDlg::CBatchProcessingDlg() : CFormDialog(false) {}

CBatchProcessingDlg::~CBatchProcessingDlg() {
    if (s_pInstance == this) s_pInstance = nullptr;
}

bool CBatchProcessingDlg::Create(wxWindow* parent) {
    if (!CFormDialog::Create(parent, IDD, U("Пакетная обработка"))) return false;

    auto* filesLabel = new wxStaticText(this, wxID_ANY, U("Файлов:"));
    // With wxST_NO_AUTORESIZE the label keeps its width when the count changes, so going from "0"
    // to "100" needs no new layout.
    m_files = new wxStaticText(this, IDC_FILE_COUNT, "0", wxDefaultPosition, FromDIP(wxSize(50, -1)),
                               wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    auto* doneLabel = new wxStaticText(this, wxID_ANY, U("Обработано:"));
    m_done = new wxStaticText(this, IDC_DONE_COUNT, "0", wxDefaultPosition, FromDIP(wxSize(50, -1)),
                              wxALIGN_RIGHT | wxST_NO_AUTORESIZE);
    m_list = new CGridCtrl(this, IDC_LIST);
    m_list->InsertColumn(COL_FILE, U("Файл"), wxALIGN_LEFT, 300);
    m_list->InsertColumn(COL_SAMPLE, U("Проба"), wxALIGN_LEFT, 330);
    // Double-clicking has to start an edit for OnGridNotify to receive GRIDN_BEGINEDIT, which it
    // turns into opening the file.
    m_list->SetEditOnDoubleClick(true);
    auto* add = new wxButton(this, IDC_ADD, U("&Добавить"));
    auto* remove = new wxButton(this, IDC_DELETE, U("&Удалить"));
    auto* removeAll = new wxButton(this, IDC_DELETE_ALL, U("Удалить &все"));
    m_operation = new wxChoice(this, IDC_OPERATION);
    m_operation->Append(U("Перерасчет хроматограмм по методу"));
    m_operation->SetSelection(m_nOperation);
    m_bar = new wxGauge(this, IDC_PROGRESS, 100);
    auto* run = new wxButton(this, IDC_RUN, U("&Выполнить"));
    auto* close = new wxButton(this, wxID_OK, U("&Закрыть"));

    const int gap = FromDIP(7);
    auto* counters = new wxBoxSizer(wxHORIZONTAL);
    counters->Add(filesLabel, 0, wxALIGN_CENTRE_VERTICAL);
    counters->Add(m_files, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, gap);
    counters->AddSpacer(3 * gap);
    counters->Add(doneLabel, 0, wxALIGN_CENTRE_VERTICAL);
    counters->Add(m_done, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, gap);
    auto* listButtons = new wxBoxSizer(wxVERTICAL);
    for (wxButton* b : {add, remove, removeAll}) listButtons->Add(b, 0, wxEXPAND | wxBOTTOM, gap);
    auto* middle = new wxBoxSizer(wxHORIZONTAL);
    middle->Add(m_list, 1, wxEXPAND | wxRIGHT, gap);
    middle->Add(listButtons, 0);
    auto* operation = new wxBoxSizer(wxVERTICAL);
    operation->Add(m_operation, 0, wxEXPAND | wxBOTTOM, gap);
    operation->Add(m_bar, 0, wxEXPAND);
    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(operation, 1, wxALIGN_BOTTOM | wxRIGHT, gap);
    bottom->Add(run, 0, wxALIGN_BOTTOM | wxRIGHT, gap);
    bottom->Add(close, 0, wxALIGN_BOTTOM);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(counters, 0, wxALL, gap);
    all->Add(middle, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);
    all->Add(bottom, 0, wxEXPAND | wxALL, gap);
    SetSizer(all);
    // The size is in dialog units and so follows the font of the window.
    SetClientSize(ConvertDialogToPixels(wxSize(513, 222)));
    Layout();

    // The list fills the window; its buttons keep to the right edge, the
    // operation and the bar to the bottom, Выполнить and Закрыть to the
    // bottom-right corner; the counters stay.
    AddResizeControl(IDC_LIST, RESIZE_GROW, RESIZE_GROW);
    for (int id : {IDC_ADD, IDC_DELETE, IDC_DELETE_ALL}) AddResizeControl(id, RESIZE_MOVE, RESIZE_KEEP);
    for (int id : {IDC_OPERATION, IDC_PROGRESS}) AddResizeControl(id, RESIZE_GROW, RESIZE_MOVE);
    // The casts give the braced list one type: wxID_OK belongs to an enum of wxWidgets, and mixed
    // enums would not compile here.
    for (int id : {static_cast<int>(IDC_RUN), static_cast<int>(wxID_OK)}) AddResizeControl(id, RESIZE_MOVE, RESIZE_MOVE);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddFiles(ChooseFiles()); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteAll(); }, IDC_DELETE_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Execute(); }, IDC_RUN);
    // Закрыть and Esc (which clicks it) end the window.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, wxID_OK);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& e) { m_nOperation = e.GetSelection(); }, IDC_OPERATION);
    Bind(wxEVT_CLOSE_WINDOW, &CBatchProcessingDlg::OnClose, this);
    Bind(EVT_GRIDN, &CBatchProcessingDlg::OnGridNotify, this, IDC_LIST);
    // Comes after the controls are made, since it reads the grid and writes to the bar and both
    // labels.
    ResetCounters();
    return true;
}

// The close button calls Close(), so it meets the same test here as closing the window by its
// frame. When the event cannot be vetoed, the window goes even during a run.
void CBatchProcessingDlg::OnClose(wxCloseEvent& event) {
    // Never while a run is writing the files.
    if (m_bRunning && event.CanVeto()) {
        event.Veto();
        return;
    }
    // Destroy puts off deleting a top-level window until waiting events are handled, so this
    // handler still returns into a live object.
    Destroy();
}

// Gives the caller sole ownership of a document made by CreateDetached, or null when it cannot be
// made or the file does not open. Both the sample lookup and the run rely on this null to pass
// over a file.
std::unique_ptr<CTalveroDoc> CBatchProcessingDlg::OpenChromatogram(const wxString& path) {
    std::unique_ptr<CTalveroDoc> doc = CTalveroDoc::CreateDetached();
    if (!doc || !doc->OnOpenDocument(path)) return nullptr;
    return doc;
}

// A cancelled dialog yields an empty list, on which AddFiles returns early and leaves the counters
// of the last run standing.
std::vector<wxString> CBatchProcessingDlg::ChooseFiles() {
    COpenChrmDlg dialog(this);
    std::vector<wxString> paths;
    if (dialog.DoModalEx(COpenChrmDlg::Selection::Several) != IDOK) return paths;
    for (int i = 0; i < dialog.GetSelectedCount(); ++i) paths.push_back(dialog.GetSelectedFile(i));
    return paths;
}

void CBatchProcessingDlg::AddFiles(const std::vector<wxString>& paths) {
    if (paths.empty()) return;
    for (const wxString& path : paths) {
        // The row is added before the file is opened, so a file that does not open is still
        // listed, with its sample cell empty. Paths are not compared, so a file chosen twice gets
        // two rows and is processed twice.
        const int row = m_list->AppendRow();
        m_list->SetItemText(row, COL_FILE, path);
        if (std::unique_ptr<CTalveroDoc> doc = OpenChromatogram(path))
            m_list->SetItemText(row, COL_SAMPLE, doc->GetPassport().m_strSample);
    }
    ResetCounters();
}

void CBatchProcessingDlg::DeleteSelected() {
    // Runs from the last row up: deleting a row shifts those below it, and going down would pass
    // over the row that moves into the gap.
    for (int row = m_list->GetItemCount() - 1; row >= 0; --row)
        if (m_list->IsItemSelected(row)) m_list->DeleteRow(row);
    ResetCounters();
}

void CBatchProcessingDlg::DeleteAll() {
    m_list->DeleteAllRows();
    ResetCounters();
}

void CBatchProcessingDlg::ResetCounters() {
    m_nFiles = m_list->GetItemCount();
    m_nProcessed = 0;
    SetBar(0);
    ShowCounters();
}

void CBatchProcessingDlg::ShowCounters() {
    m_files->SetLabel(FormatC("%d", m_nFiles));
    m_done->SetLabel(FormatC("%d", m_nProcessed));
}

void CBatchProcessingDlg::SetBar(int position) {
    m_bar->SetValue(position);
    // Repaints at once, because a run occupies the event loop between files and the bar would
    // otherwise lag behind.
    m_bar->Update();
}

int CBatchProcessingDlg::GetBarPosition() const { return m_bar->GetValue(); }

void CBatchProcessingDlg::Execute() {
    if (m_list->GetItemCount() == 0) {
        TalveroMessageBox(U("Выберите хроматограммы для пакетной обработки"), MB_OK);
        return;
    }
    // The number is the index in the choice, which follows the order of Append; 0 is the
    // recalculation that Run carries out.
    if (m_nOperation != 0) return;
    // The processed count appears after the whole run; meanwhile the bar alone shows how far it
    // has come.
    m_nProcessed = Run();
    ShowCounters();
}

// Returns how many files were opened, recalculated and written back. Write failures are logged as
// they occur and gathered for one message at the end, so a single bad file does not hold up the
// others.
int CBatchProcessingDlg::Run() {
    const int n = m_list->GetItemCount();
    int processed = 0;
    std::vector<wxString> notWritten;
    // Set before the first event can be pumped, so that a close request arriving during the run is
    // refused by OnClose.
    m_bRunning = true;
    // The window cannot be used meanwhile; the progress window disables the main one.
    Disable();
    CProgressWnd progress;
    progress.GoModal(U("Пакетная обработка"));
    progress.SetRange(0, 100, 1);
    int position = 0;
    for (int i = 0; i < n; ++i) {
        // Integer percent of the files already finished: with three files the bar stands at 0, 33
        // and 66 before each one and reaches 100 after the last. The loop body does not run for an
        // empty list, so n is not zero here.
        position = i * 100 / n;
        SetBar(position);
        const wxString path = m_list->GetItemText(i, COL_FILE);
        progress.SetText("%s\r\n\r\nНажмите Esc или \"Отмена\", чтобы остановиться после этого файла.",
                         path.utf8_str().data());
        progress.SetPos(position);
        if (std::unique_ptr<CTalveroDoc> doc = OpenChromatogram(path)) {
            // Marks the whole chromatogram anew in memory; the file changes only with the write
            // that follows.
            doc->AutoMarkRange(CChromatogram::kWholeFrom, CChromatogram::kWholeTo);
            if (doc->WriteStg(path)) {
                ++processed;
            } else {
                notWritten.push_back(path);
                GetLogger().Printf("! Пакетная обработка: не удалось записать хроматограмму %s", path.utf8_str().data());
            }
        }
        // Between files only: a file is never left half written.
        position = (i + 1) * 100 / n;
        // Pumping messages here lets a press of Esc or the cancel button be noticed before the
        // next file starts.
        progress.PeekAndPump(true);
        if (progress.Cancelled()) break;
    }
    // After a cancel the bar stays at the share completed: stopping after the first of three files
    // leaves it at 33.
    SetBar(position);
    progress.DestroyWindow();
    Enable();
    m_bRunning = false;
    // Shown after the window is enabled again and the running flag is cleared, so the message
    // belongs to a finished run.
    if (!notWritten.empty()) {
        wxString text = U("Не удалось записать хроматограммы:");
        for (const wxString& path : notWritten) text += "\n" + path;
        TalveroMessageBox(text, MB_OK | MB_ICONERROR);
    }
    return processed;
}

void CBatchProcessingDlg::OnGridNotify(CGridNotifyEvent& event) {
    if (event.GetCode() != GRIDN_BEGINEDIT) {
        event.Skip();
        return;
    }
    // The edit gesture opens the row's file in a chromatogram window instead.
    const wxString path = m_list->GetItemText(event.GetFirst(), COL_FILE);
    // Set ahead of the empty-path test, so the result is the same whether or not a file gets
    // opened.
    event.SetResult(0);
    if (path.empty()) return;
    // Opening waits until the grid has finished its notification. The path is captured by value,
    // because the local variable is gone by then and the row may be too.
    CallAfter([path] {
        if (wxDocManager* manager = wxDocManager::GetDocumentManager()) manager->CreateDocument(path, wxDOC_SILENT);
    });
}

// Shows the batch window, making it on the first call and using the existing one afterwards.
// Without a parent the application's top window is taken, if there is one.
void ShowBatchProcessingDlg(wxWindow* parent) {
    CBatchProcessingDlg* dlg = CBatchProcessingDlg::GetInstance();
    if (!dlg) {
        if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
        auto* made = new CBatchProcessingDlg;
        if (!made->Create(parent)) {
            TalveroMessageBox(U("Ошибка при создании диалога"), MB_OK);
            // The instance pointer is not set yet, so a failed creation leaves no trace and the
            // next call tries again.
            delete made;
            return;
        }
        CBatchProcessingDlg::s_pInstance = made;
        made->Show();
        dlg = made;
    }
    // A minimised window is restored before it is raised, so that the user sees it in front.
    if (dlg->IsIconized()) {
        dlg->Iconize(false);
        dlg->Show();
        dlg->Raise();
    }
}
