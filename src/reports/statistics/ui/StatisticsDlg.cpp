/*
 * Runs the statistics window around one CStatisticsModel: the upper grid shows its chromatograms,
 * the lower one its component records. Handlers change the model first, then refill the
 * chromatogram list where needed, and finally recalculate and refill the results. The export and
 * the choice of components for reports are read back from the results grid, so they follow what is
 * on the screen. The deviation kind is read from the user settings when the window is built and
 * written back when it closes. g_pStatisticsDlg holds the one open window.
 */
#include "reports/statistics/ui/StatisticsDlg.h"

#include <ctime>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>

#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "reports/ui/ToolWindow.h"
#include "reports/web/ui/WebDoc.h"
#include "ui/DocFrames.h"
#include "ui/GridCtrl.h"
#include "views/ui/TemplateDocuments.h"

CStatisticsDlg* g_pStatisticsDlg = nullptr;

namespace {

CStatisticsDlg::ExportChooser& ExportChooserSlot() {
    // One slot shared by SetExportChooser and AskExportPath, created on first use. While it is
    // empty, the ordinary save dialog is shown.
    static CStatisticsDlg::ExportChooser chooser;
    return chooser;
}

// The save dialog: no filter, no default extension, asking before an existing file is replaced.
bool AskExportPath(wxWindow* parent, const wxString& folder, const wxString& name, wxString& path) {
    // A chooser that has been set replaces the dialog completely, and its answer is returned as it
    // is.
    if (const CStatisticsDlg::ExportChooser& chooser = ExportChooserSlot()) return chooser(parent, folder, name, path);
    wxFileDialog dialog(parent, U("Сохранить как"), folder, name, "*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath();
    return true;
}

// The deviation kind kept in the user settings (0 when missing or of another type).
int ReadKind() {
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), kTalveroKey)) return CStatisticsModel::KindSingle;
    return static_cast<int>(RegReadDword(key, CStatisticsDlg::kKindValue, CStatisticsModel::KindSingle));
}

void WriteKind(int kind) {
    CRegKey key;
    // When the key cannot be opened the kind is just not remembered; closing the window goes on.
    if (key.Create(CSettingsStore::User(), kTalveroKey))
        RegWriteDword(key, CStatisticsDlg::kKindValue, static_cast<uint32_t>(kind));
}

}  // namespace

CStatisticsDlg::ExportChooser CStatisticsDlg::SetExportChooser(ExportChooser chooser) {
    // The previous chooser is handed back so that the caller can put it in place again later.
    ExportChooser previous = std::move(ExportChooserSlot());
    ExportChooserSlot() = std::move(chooser);
    return previous;
}

void ShowStatisticsDlg(const wxString& programFolder) {
    // The folder is used only when a new window is created; a window that is already open keeps
    // the one it was built with.
    ShowToolWindow(g_pStatisticsDlg, [&](wxWindow* parent) { return new CStatisticsDlg(parent, programFolder); });
}

CStatisticsDlg::CStatisticsDlg(wxWindow* parent, const wxString& programFolder)
    : CFormDialog(parent, IDD, U("Статистическая обработка"), true, wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX),
      m_model(programFolder) {
    wxASSERT_MSG(!g_pStatisticsDlg, "one statistics window at a time");
    g_pStatisticsDlg = this;
    SetIconId(wxART_REPORT_VIEW);
    // Must come before BuildControls, which selects the entry of this kind in the choice.
    m_model.m_nKind = ReadKind();
    BuildControls();

    // The list widens with the window, the results grow both ways; the list's
    // buttons keep to the right edge, the others to the bottom.
    AddResizeControl(IDC_LIST, RESIZE_GROW, RESIZE_KEEP);
    AddResizeControl(IDC_RESULTS, RESIZE_GROW, RESIZE_GROW);
    for (int id : {IDC_ADD, IDC_DELETE, IDC_DELETE_ALL, IDC_OPEN}) AddResizeControl(id, RESIZE_MOVE, RESIZE_KEEP);
    for (int id : {IDC_CLOSE, IDC_REPORT, IDC_RECALC, IDC_EXPORT}) AddResizeControl(id, RESIZE_KEEP, RESIZE_MOVE);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, IDC_DELETE_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); }, IDC_OPEN);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecalc(); }, IDC_RECALC);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReport(); }, IDC_REPORT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnExport(); }, IDC_EXPORT);
    // Закрыть and Esc end the window.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, IDC_CLOSE);
    Bind(wxEVT_CLOSE_WINDOW, &CStatisticsDlg::OnClose, this);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnKindChanged(); }, IDC_KIND);
    Bind(
        EVT_GRIDN,
        [this](CGridNotifyEvent& e) {
            // Refilling the results selects every component again, so a change of row in the
            // chromatogram list drops the operator's choice of components. Other notifications are
            // passed on.
            if (e.GetCode() == GRIDN_ITEMCHANGED)
                UpdateResults();
            else
                e.Skip();
        },
        IDC_LIST);
}

CStatisticsDlg::~CStatisticsDlg() {
    // m_images is a member and is destroyed before the base class destroys the child windows, so
    // the grid must let go of the image list first.
    if (m_list) m_list->SetImageList(nullptr);
    // By now another window may have registered itself, since OnClose clears the pointer before
    // this object is deleted. Only its own entry may be reset.
    if (g_pStatisticsDlg == this) g_pStatisticsDlg = nullptr;
}

void CStatisticsDlg::BuildControls() {
    const int gap = FromDIP(5);

    m_images = MakeSeriesImages();
    m_list = new CGridCtrl(this, IDC_LIST, wxDefaultPosition, FromDIP(wxSize(590, 150)));
    m_list->InsertColumn(COL_FILE, U("Файл"), wxALIGN_LEFT, 250);
    m_list->InsertColumn(COL_SAMPLE, U("Проба"), wxALIGN_LEFT, 320);
    wxSizer* list = MakeSeriesRow(this, m_list, m_images.get(), gap);

    m_kind = new wxChoice(this, IDC_KIND);
    for (const wxString& name : CStatisticsModel::KindNames()) m_kind->Append(name);
    // A stored number outside the list selects nothing; the model then uses the divisor n - 1, as
    // for every kind other than KindMean.
    if (m_model.m_nKind >= 0 && m_model.m_nKind < static_cast<int>(m_kind->GetCount()))
        m_kind->SetSelection(m_model.m_nKind);
    auto* kind = new wxBoxSizer(wxHORIZONTAL);
    kind->Add(new wxStaticText(this, wxID_ANY, U("ОСКО:")), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
    kind->Add(m_kind, 0, wxALIGN_CENTRE_VERTICAL);

    m_results = new CGridCtrl(this, IDC_RESULTS, wxDefaultPosition, FromDIP(wxSize(920, 220)));
    for (int col = 0; col < CStatisticsModel::kColumns; ++col)
        m_results->InsertColumn(col, CStatisticsModel::ColumnTitle(col), col == 0 ? wxALIGN_LEFT : wxALIGN_RIGHT,
                                col == 0 ? 100 : 80);
    // Room for two lines, as most titles contain a line break.
    m_results->SetColLabelSize(FromDIP(36));
    // Wide enough for every column's title, as far as the screen allows.
    m_results->FitColumnsToText();
    int columns = 0;
    for (int col = 0; col < m_results->GetColumnCount(); ++col) columns += m_results->GetColumnWidth(col);
    const int screen = wxDisplay(static_cast<unsigned>(0)).GetClientArea().width;
    // Columns of 1000 pixels at normal scale ask for 1024, but a screen 1100 wide limits that to
    // 990. Multiplying by 9 before dividing by 10 keeps the integer result exact to the pixel.
    // SetSizerAndFit takes this minimum into account, so it is set earlier.
    m_results->SetMinSize(wxSize(std::min(columns + FromDIP(24), screen * 9 / 10), FromDIP(220)));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* report = new wxButton(this, IDC_REPORT, U("&Отчёт"));
    // Without components there is nothing to report; FillResultGrid enables the button once it has
    // rows.
    report->Disable();
    buttons->Add(new wxButton(this, IDC_RECALC, U("&Перерасчёт")), 0, wxRIGHT, gap);
    buttons->Add(report, 0, wxRIGHT, gap);
    buttons->Add(new wxButton(this, IDC_EXPORT, U("&Экспорт")), 0, wxRIGHT, gap);
    buttons->AddStretchSpacer();
    auto* close = new wxButton(this, IDC_CLOSE, U("&Закрыть"));
    buttons->Add(close, 0);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(list, 0, wxEXPAND | wxALL, 2 * gap);
    all->Add(kind, 0, wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    all->Add(m_results, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    all->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    SetSizerAndFit(all);
    // Esc acts as the close button and so also passes through OnClose, which saves the kind.
    SetEscapeId(IDC_CLOSE);
}

// ---- Lists ------------------------------------------------------------------------------------

wxString CStatisticsDlg::GetItemPath(int row) const {
    if (row < 0 || row >= m_list->GetItemCount()) return wxString();
    // The row data tells whether the text is already a whole path. The result has to equal the
    // model's key, because RemoveChromatogram erases by it.
    return m_model.GetItemPath(m_list->GetItemText(row, COL_FILE), m_list->GetRowData(row) != 0);
}

wxString CStatisticsDlg::GetLastComponentName() const {
    const int rows = m_results->GetItemCount();
    return rows > 0 ? m_results->GetItemText(rows - 1, CStatisticsModel::COL_NAME) : wxString();
}

std::vector<wxString> CStatisticsDlg::GetSelectedComponents() const {
    std::vector<wxString> names;
    for (int row = 0; row < m_results->GetItemCount(); ++row)
        if (m_results->IsItemSelected(row)) names.push_back(m_results->GetItemText(row, CStatisticsModel::COL_NAME));
    return names;
}

void CStatisticsDlg::FillChromatogramList() {
    // Remembers the row number, not the file: with row 4 selected and three rows left, the
    // selection falls back to row 0.
    const int remembered = m_list->GetSelectedItem();
    m_list->Freeze();
    m_list->DeleteAllRows();
    for (const auto& [path, info] : m_model.GetChromatograms()) {
        const int row = m_list->InsertRow(m_list->GetItemCount(), info.DisplayPath, 0);
        m_list->SetItemText(row, COL_SAMPLE, info.Sample);
        // The display path equals the full path when the file lies outside the data folder.
        // GetItemPath needs this mark, because the text alone does not say whether the folder must
        // be put before it.
        m_list->SetRowData(row, info.DisplayPath == path ? 1 : 0);
    }
    const int count = m_list->GetItemCount();
    if (count > 0) m_list->SelectItem(remembered >= 0 && remembered < count ? remembered : 0);
    FindWindow(IDC_OPEN)->Enable(count > 0);
    m_list->Thaw();
}

void CStatisticsDlg::Recalculate() {
    m_model.Recalculate();
    UpdateResults();
}

void CStatisticsDlg::UpdateResults() {
    // Nothing is computed here: the records stay as they are, only without thresholds, and are
    // shown again.
    m_model.ClearThresholds();
    FillResultGrid();
}

void CStatisticsDlg::FillResultGrid() {
    const std::vector<std::vector<wxString>> rows = m_model.GridRows();
    m_results->Freeze();
    // Sets the exact number of rows first, so rows of components that no longer exist disappear
    // and the cells below have a place to go.
    m_results->SetRowCount(static_cast<int>(rows.size()));
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t col = 0; col < rows[row].size(); ++col)
            m_results->SetItemText(static_cast<int>(row), static_cast<int>(col), rows[row][col]);
    // Every component goes into the reports until the operator chooses.
    for (int row = 0; row < m_results->GetItemCount(); ++row) m_results->SetItemSelected(row, true);
    m_results->Thaw();
    FindWindow(IDC_REPORT)->Enable(!rows.empty());
}

// ---- Handlers ---------------------------------------------------------------------------------

void CStatisticsDlg::OnAdd() {
    std::vector<wxString> paths;
    // Cancelling leaves the list and the results untouched.
    if (!AskSeriesFiles(this, paths)) return;
    CTemplateDocuments documents;
    m_model.AddChromatograms(paths, documents);
    FillChromatogramList();
    Recalculate();
}

void CStatisticsDlg::OnDelete() {
    DeleteSelectedRows(
        m_list, [this](int row) { return GetItemPath(row); },
        [this](const wxString& path) { m_model.RemoveChromatogram(path); });
    // The list is not refilled here, so the state of this button has to be brought up to date
    // separately.
    FindWindow(IDC_OPEN)->Enable(m_list->GetItemCount() > 0);
    Recalculate();
}

void CStatisticsDlg::OnDeleteAll() {
    m_model.RemoveAll();
    FillChromatogramList();
    // RemoveAll has already emptied the records, so refilling the grid is enough.
    UpdateResults();
}

void CStatisticsDlg::OnRecalc() {
    CTemplateDocuments documents;
    // Reads the files again, so changes made to them since they were added take effect; those that
    // fail drop out of the list. OnKindChanged, in contrast, works on the copies in memory.
    m_model.ReloadChromatograms(documents);
    FillChromatogramList();
    Recalculate();
}

void CStatisticsDlg::OnOpen() {
    std::vector<wxString> paths;
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        if (m_list->IsItemSelected(row)) paths.push_back(GetItemPath(row));
    // The window gets out of the way only if something was opened; otherwise it stays in view.
    if (OpenListedFiles(paths) > 0)
        Iconize(true);
    else
        Show();
}

void CStatisticsDlg::OnKindChanged() {
    // The index is the Kind value, because the entries were added in the order of KindNames.
    m_model.m_nKind = m_kind->GetSelection();
    Recalculate();
}

void CStatisticsDlg::OnExport() {
    std::vector<std::vector<wxString>> rows;
    // Takes all rows, selected or not, as the texts shown in the grid; the headings are left out.
    for (int row = 0; row < m_results->GetItemCount(); ++row) {
        rows.emplace_back();
        for (int col = 0; col < m_results->GetColumnCount(); ++col)
            rows.back().push_back(m_results->GetItemText(row, col));
    }
    const wxString folder = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Desktop);
    wxString path;
    if (!AskExportPath(this, folder, CStatisticsModel::ExportFileName(time(nullptr)), path)) return;
    wxString error;
    if (!CStatisticsModel::WriteExport(path, CStatisticsModel::ExportText(rows), &error))
        TalveroMessageBox(error, MB_OK | MB_ICONWARNING);
}

void CStatisticsDlg::OnReport() {
    // The selection is taken before the report window is made, and the lambda writes exactly these
    // names in grid order.
    const std::vector<wxString> components = GetSelectedComponents();
    CWebDoc* shown = ShowWebReport(wxCLASSINFO(CWebDoc), U("Отчёт по статистике"), [&](CWebDoc& doc) {
        return doc.MakeFromXml("Statistics.xsl", [&](const wxString& xmlPath) {
            return m_model.WriteXml(xmlPath, components, time(nullptr));
        });
    });
    // Without a report there is nothing to bring forward, and the main window stays where it is.
    if (!shown) return;
    if (wxTopLevelWindow* main = GetMdiParent()) {
        main->Show();
        main->Raise();
    }
}

void CStatisticsDlg::OnClose(wxCloseEvent&) {
    WriteKind(m_model.m_nKind);
    // Destroy deletes a top-level window later, not at once. Clearing the pointer now lets a new
    // statistics window be created in the meantime without meeting the constructor's assertion.
    if (g_pStatisticsDlg == this) g_pStatisticsDlg = nullptr;
    Destroy();
}
