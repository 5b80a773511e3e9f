/*
 * Merges two peak tables into a final one, in a dialog with three grids. A chromatogram fills the
 * source grid; a table file, another chromatogram or typing fills the hand grid; a recalculation
 * reads both and fills the final grid. The grids themselves hold the tables between steps, so code
 * that changes a table takes a copy out, works on it and puts it back whole. The densities live
 * apart in m_densities: loaded at construction, consulted when a component or density cell is
 * edited, and written to disk by their own button.
 */
#include "method/ui/UnitTable2.h"

#include <memory>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/Archive.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "ui/GridCtrl.h"
#include "ui/NumberValidators.h"
#include "views/ui/OpenChrmDlg.h"
#include "ui/FileDialogFolder.h"

namespace {

const char* const kSourceCaption = "Исходная таблица: ";
const char* const kHandCaption = "Рукописный ввод (постоянные газы, объемные концентрации)";
const char* const kSecondChromatogramCaption = "Постоянные газы, объемные концентрации: ";
const char* const kFinalCaption = "Итоговая таблица";
const char* const kHandFileName = "постоянные_газы";
const char* const kFinalFileName = "Итоговая_таблица";

// Decides by the last extension, in any letter case: "a.ET" is a table file, "a.et.stg" is not.
bool IsTableFile(const wxString& path) { return wxFileName(path).GetExt().IsSameAs("et", false); }

void TellDamaged(const wxString& path) { TalveroMessageBox(CArchiveException::UserText() + "\n" + path, MB_OK); }

// Grid columns and row cells share the same UNIT_ indexes, so the texts are copied position by
// position.
CUnitRow ReadRow(const CGridCtrl& grid, int row) {
    CUnitRow cells;
    for (int c = 0; c < UNIT_COLUMNS; ++c) cells[static_cast<size_t>(c)] = grid.GetItemText(row, c);
    return cells;
}

}  // namespace

bool UnitTable2::CUnitTable2Chrm::Load(const wxString& path) {
    // Cleared before anything can fail, so both failure returns leave an empty record.
    m_peaks.clear();
    m_strSample.clear();
    if (CTalveroDoc* open = CTalveroDoc::FindOpenDocument(path)) {
        // The window's chromatogram as it is now: saved to its file first.
        if (!open->OnSaveDocument(open->GetFilename())) return false;
        m_peaks.CopyPeaksFrom(open->m_peaks);
        m_strSample = open->GetPassport().m_strSample;
        return true;
    }
    // The peaks and the sample name are copied out because this document is destroyed on return.
    std::unique_ptr<CTalveroDoc> doc = CTalveroDoc::CreateDetached();
    if (!doc || !doc->OnOpenDocument(path)) return false;
    m_peaks.CopyPeaksFrom(doc->m_peaks);
    m_strSample = doc->GetPassport().m_strSample;
    return true;
}

UnitTable2::UnitTable2(wxWindow* parent, const wxString& programFolder)
    : wxDialog(parent, IDD, U("Объединить данные")), m_strProgramFolder(programFolder) {
    m_sourceCaption = new wxStaticText(this, IDC_SOURCE_CAPTION, U("Исходная таблица: нет..."));
    m_handCaption = new wxStaticText(this, IDC_HAND_CAPTION, U(kHandCaption));
    m_finalCaption = new wxStaticText(this, IDC_FINAL_CAPTION, U("Итоговая таблица: нет..."));
    m_source = MakeGrid(IDC_SOURCE, true);
    m_hand = MakeGrid(IDC_HAND, true);
    m_final = MakeGrid(IDC_FINAL, false);
    m_rows = new wxTextCtrl(this, IDC_ROWS, wxString(), wxDefaultPosition, FromDIP(wxSize(50, -1)), wxTE_RIGHT);
    // Ties the edit box to m_nAddRows; AddRows runs this validator by hand, since the dialog stays
    // open.
    CIntTextValidator<int> rows(&m_nAddRows);
    rows.SetRange(0, 255);
    m_rows->SetValidator(rows);
    // wxRB_GROUP starts the group that the next radio button joins, so exactly one of the two is
    // chosen.
    m_volume = new wxRadioButton(this, IDC_VOLUME, U("Объемные проценты"), wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
    m_mass = new wxRadioButton(this, IDC_MASS, U("Массовые проценты"));
    // Recalculate asks this button alone; when it is off, volume percentages are meant.
    m_mass->SetValue(true);

    const int gap = FromDIP(6);
    auto button = [this](int id, const char* label) { return new wxButton(this, id, U(label)); };
    auto* all = new wxBoxSizer(wxVERTICAL);

    // A table under its row of controls ending in its caption.
    auto table = [&](std::initializer_list<wxWindow*> controls, wxStaticText* caption, CGridCtrl* grid) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* control : controls) row->Add(control, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
        // Proportion 1 gives the caption the width the buttons leave, which long file paths need.
        row->Add(caption, 1, wxALIGN_CENTRE_VERTICAL);
        all->Add(row, 0, wxEXPAND | wxALL, gap);
        // The three grids have equal proportions and so share the spare height equally; the
        // control rows keep theirs.
        all->Add(grid, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);
    };
    table({button(IDC_OPEN_SOURCE, "Открыть исходную таблицу")}, m_sourceCaption, m_source);
    table({button(IDC_OPEN_SECOND, "Открыть вторую таблицу")}, m_handCaption, m_hand);
    auto* handTools = new wxBoxSizer(wxHORIZONTAL);
    handTools->Add(m_rows, 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
    handTools->Add(button(IDC_ADD_ROWS, "Добавить"), 0, wxRIGHT, gap);
    handTools->Add(button(IDC_REMOVE_EMPTY, "Удалить пустые строки"), 0, wxRIGHT, gap);
    handTools->Add(button(IDC_SAVE_HAND, "Сохранить данные рукописного ввода"), 0);
    all->Add(handTools, 0, wxALL, gap);
    table({m_volume, m_mass, button(IDC_RECALCULATE, "Перерасчет...")}, m_finalCaption, m_final);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    bottom->Add(button(IDC_SAVE_FINAL, "Сохранить итоговую таблицу"), 0, wxRIGHT, gap);
    bottom->Add(button(IDC_SAVE_DENSITIES, "Сохранить таблицу плотностей"), 0, wxRIGHT, gap);
    bottom->AddStretchSpacer();
    bottom->Add(new wxButton(this, wxID_OK, "OK"), 0, wxRIGHT, gap);
    bottom->Add(new wxButton(this, wxID_CANCEL, U("Отмена")), 0);
    all->Add(bottom, 0, wxEXPAND | wxALL, gap);
    SetSizerAndFit(all);
    CentreOnParent();

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const wxString path = ChooseChromatogram();
        if (!path.empty()) LoadSource(path);
    }, IDC_OPEN_SOURCE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const wxString path = ChooseTableToOpen();
        if (!path.empty()) LoadSecond(path);
    }, IDC_OPEN_SECOND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AddRows(); }, IDC_ADD_ROWS);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RemoveEmptyRows(); }, IDC_REMOVE_EMPTY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const wxString path = ChooseTableToSave(U(kHandFileName));
        if (!path.empty()) SaveHandTable(path);
    }, IDC_SAVE_HAND);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const wxString path = ChooseTableToSave(U(kFinalFileName));
        if (!path.empty()) SaveFinalTable(path);
    }, IDC_SAVE_FINAL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveDensities(); }, IDC_SAVE_DENSITIES);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Recalculate(); }, IDC_RECALCULATE);
    // OK, like Cancel, just closes: nothing is saved on closing.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, wxID_OK);
    // Bound without an id, so notifications of all three grids arrive here and the handler sorts
    // them by id.
    Bind(EVT_GRIDN, &UnitTable2::OnGridNotify, this);

    // The densities of the program folder; a missing file is no error.
    if (ReadDensitiesFile(GetDensenessPath(m_strProgramFolder), m_densities) == UNIT_FILE_DAMAGED)
        TellDamaged(GetDensenessPath(m_strProgramFolder));
    // Shows the initial m_nAddRows, 1, in the edit box through its validator.
    TransferDataToWindow();
}

// The titles must stay in the order of the UNIT_ column indexes, because rows are read and written
// by those indexes. With editable false a double click does not open a cell, as for the final
// table.
CGridCtrl* UnitTable2::MakeGrid(int id, bool editable) {
    auto* grid = new CGridCtrl(this, id, wxDefaultPosition, FromDIP(wxSize(700, 130)));
    static const char* const kTitles[UNIT_COLUMNS] = {"#",           "Время",     "Высота",   "Площадь",
                                                      "Концентрация", "Компонент", "Плотность"};
    for (int c = 0; c < UNIT_COLUMNS; ++c) grid->InsertColumn(c, U(kTitles[c]), wxALIGN_LEFT, c == 0 ? 50 : 100);
    grid->SetEditOnDoubleClick(editable);
    return grid;
}

// Gives null for an id that is not one of the three grids; GetTable and SetTable use the result
// unchecked, so they must be given a grid id.
CGridCtrl* UnitTable2::GetGrid(int id) const {
    switch (id) {
        case IDC_SOURCE: return m_source;
        case IDC_HAND: return m_hand;
        case IDC_FINAL: return m_final;
        default: return nullptr;
    }
}

// The result is a copy: changes to it show up in the grid after SetTable.
CUnitTable UnitTable2::GetTable(int id) const {
    const CGridCtrl* grid = GetGrid(id);
    CUnitTable table;
    for (int r = 0; r < grid->GetItemCount(); ++r) table.push_back(ReadRow(*grid, r));
    return table;
}

void UnitTable2::SetTable(int id, const CUnitTable& table) {
    CGridCtrl* grid = GetGrid(id);
    // The row count is set first, so that every row written below exists and surplus rows of a
    // longer former table go.
    grid->SetRowCount(static_cast<int>(table.size()));
    for (size_t r = 0; r < table.size(); ++r)
        for (int c = 0; c < UNIT_COLUMNS; ++c) grid->SetItemText(static_cast<int>(r), c, table[r][static_cast<size_t>(c)]);
}

wxString UnitTable2::GetCaption(int id) const {
    const wxWindow* label = FindWindow(id);
    return label ? label->GetLabel() : wxString();
}

// SetLabelText shows an "&" in a file name as it is instead of taking it for a mnemonic. An id
// that is not a static text is ignored.
void UnitTable2::SetCaption(int id, const wxString& text) {
    if (auto* label = wxDynamicCast(FindWindow(id), wxStaticText)) label->SetLabelText(text);
}

// Cancelling and confirming without a selection both give an empty path, on which the button
// handler does nothing.
wxString UnitTable2::ChooseChromatogram() {
    COpenChrmDlg dialog(this);
    if (dialog.DoModalEx(COpenChrmDlg::Selection::One) != IDOK || dialog.GetSelectedCount() == 0) return wxString();
    return dialog.GetSelectedFile(0);
}

// The filter offers both kinds of file; LoadSecond later tells them apart by the extension of the
// path, not by the filter chosen.
wxString UnitTable2::ChooseTableToOpen() {
    return AskOpenPath(this, "UnitTable", U("Открыть"), U(kHandFileName),
                       U("Файлы таблиц (*.et)|*.et|Файлы хроматограмм (*.stg)|*.stg"));
}

wxString UnitTable2::ChooseTableToSave(const wxString& proposedName) {
    return AskSavePath(this, "UnitTable", U("Сохранить"), proposedName + ".et", U("Файлы таблиц (*.et)|*.et"));
}

void UnitTable2::TellNotWritten(const wxString& path, const wxString& error) {
    TalveroMessageBox(U("Не удалось записать файл ") + path + (error.empty() ? wxString() : "\n" + error),
                      MB_OK | MB_ICONERROR);
}

void UnitTable2::LoadSource(const wxString& path) {
    CUnitTable2Chrm chromatogram;
    chromatogram.Load(path);
    SetCaption(IDC_SOURCE_CAPTION,
               U(kSourceCaption) + ShortenDataPath(path, m_strProgramFolder) + " " + chromatogram.m_strSample);
    // Replaces the whole source table, including cells edited by hand; the final table stays as it
    // was until the next recalculation.
    SetTable(IDC_SOURCE, UnitRowsFromPeaks(chromatogram.m_peaks.Readings()));
}

void UnitTable2::LoadSecond(const wxString& path) {
    const wxString name = wxFileName(path).GetFullName();
    if (IsTableFile(path)) {
        // Read into a local table first, so that a damaged or missing file leaves the hand grid
        // and its caption untouched.
        CUnitTable table;
        switch (ReadUnitTableFile(path, table)) {
            case UNIT_FILE_READ:
                SetTable(IDC_HAND, table);
                SetCaption(IDC_HAND_CAPTION, U(kHandCaption) + ": " + name);
                break;
            case UNIT_FILE_DAMAGED:
                TellDamaged(path);
                break;
            case UNIT_FILE_MISSING:
                break;
        }
        return;
    }
    CUnitTable2Chrm chromatogram;
    chromatogram.Load(path);
    // A chromatogram's peaks become rows just as for the source table, and the caption then names
    // the file instead of speaking of hand input.
    SetTable(IDC_HAND, UnitRowsFromPeaks(chromatogram.m_peaks.Readings()));
    SetCaption(IDC_HAND_CAPTION, U(kSecondChromatogramCaption) + name);
}

void UnitTable2::AddRows() {
    wxValidator* validator = m_rows->GetValidator();
    // Text that is no number from 0 to 255 stops here, before m_nAddRows or the table changes.
    if (!validator->Validate(this) || !validator->TransferFromWindow()) return;
    CUnitTable table = GetTable(IDC_HAND);
    // Works on a copy and appends blank rows at the end: 3 rows and an entry of 2 give 5.
    // Renumbering follows because the user cannot edit the number column.
    table.resize(table.size() + static_cast<size_t>(m_nAddRows));
    RenumberUnitRows(table);
    SetTable(IDC_HAND, table);
}

void UnitTable2::RemoveEmptyRows() {
    CUnitTable table = GetTable(IDC_HAND);
    RemoveEmptyUnitRows(table);
    SetTable(IDC_HAND, table);
}

bool UnitTable2::SaveHandTable(const wxString& path) {
    // Cleans the grid itself, not just the data written, so the empty rows stay gone even when the
    // write fails.
    RemoveEmptyRows();
    wxString error;
    if (WriteUnitTableFile(path, GetTable(IDC_HAND), &error)) return true;
    TellNotWritten(path, error);
    return false;
}

bool UnitTable2::SaveFinalTable(const wxString& path) {
    // The path may come from a caller other than the save dialog, so the extension is checked
    // here, before any file is touched.
    if (!IsTableFile(path)) {
        TalveroMessageBox(U("Итоговая таблица записывается только в файл с расширением .et; ничего не записано."),
                          MB_OK);
        return false;
    }
    wxString error;
    if (WriteUnitTableFile(path, GetTable(IDC_FINAL), &error)) return true;
    TellNotWritten(path, error);
    return false;
}

// Writes the densities in memory to the same path the constructor read them from, so the next
// dialog on this program folder starts with them.
bool UnitTable2::SaveDensities() {
    const wxString path = GetDensenessPath(m_strProgramFolder);
    wxString error;
    if (WriteDensitiesFile(path, m_densities, &error)) return true;
    TellNotWritten(path, error);
    return false;
}

void UnitTable2::Recalculate() {
    // "final" is a keyword in class and method declarations only; here it is an ordinary variable
    // name.
    CUnitTable final;
    switch (RecalculateUnitTables(GetTable(IDC_SOURCE), GetTable(IDC_HAND), m_mass->GetValue(), final)) {
        // Nothing was calculated, so the final grid keeps its former content.
        case UNIT_RECALC_NONE:
            return;
        case UNIT_RECALC_VOLUME:
            SetTable(IDC_FINAL, final);
            return;
        case UNIT_RECALC_DONE:
            SetTable(IDC_FINAL, final);
            SetCaption(IDC_FINAL_CAPTION, U(kFinalCaption));
            return;
    }
}

void UnitTable2::OnGridNotify(CGridNotifyEvent& event) {
    const int id = event.GetId();
    // The final table's notifications are passed on unhandled, since its cells are not for
    // editing.
    if (id != IDC_SOURCE && id != IDC_HAND) {
        event.Skip();
        return;
    }
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT:
            // The comparison gives 0 for the number column, which refuses the edit, and 1 for the
            // others, which allows it.
            event.SetResult(event.GetSecond() != UNIT_NUMBER);
            break;
        case GRIDN_ENDEDIT: {
            // The typed text is accepted in any column; what follows can only adjust the density
            // cell.
            event.SetResult(1);
            const int column = event.GetSecond();
            // The density rule depends on the substance and its density, so edits of time, height,
            // area or concentration end here.
            if (column != UNIT_COMPONENT && column != UNIT_DENSITY) break;
            CGridCtrl* grid = GetGrid(id);
            const int row = event.GetFirst();
            CUnitRow cells = ReadRow(*grid, row);
            // The rule works on a copy of the row; when it reports a change, the density alone
            // goes back to the grid.
            if (ApplyDensityRule(cells, m_densities)) grid->SetItemText(row, UNIT_DENSITY, cells[UNIT_DENSITY]);
            break;
        }
        default:
            event.Skip();
    }
}
