/*
 * Builds three pages of the method editor: the report's contents, the extra calculations and the
 * grouping of components. Plain options are tied to fields of the method's record through pointers
 * and move with the window's data transfer. The calibration list and the group table are filled by
 * hand, because they depend on components that belong to another record; they are rebuilt whenever
 * their page becomes active. Their handlers change the record directly, and rows match record
 * entries by position. The records are held by reference or pointer, so they must outlive the
 * pages.
 */
#include "method/ui/ReportPages.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "base/StringTable.h"
#include "method/MtdComponents.h"
#include "method/MtdReport.h"
#include "ui/GridCtrl.h"

// ---- Report ------------------------------------------------------------------

CMtdReportPage::CMtdReportPage(wxWindow* parent, CMtdReport& page, const CMtdComponents& components)
    : CMethodPage(parent, IDD, U("Отчёт")), m_page(page), m_components(components) {
    wxStaticBoxSizer* sections = Group(this, "Разделы отчёта");
    // The controls of a group are children of its static box, not of the page. The variable is
    // pointed at the next box before each further group is filled.
    wxWindow* box = sections->GetStaticBox();
    // Each row ties a check box to the record field it edits. A new section of the report needs
    // its identifier, its text and its field here; the loop below does the rest.
    const struct {
        int id;
        const char* text;
        int* value;
    } checks[] = {
        {IDC_GENERAL, "Общая информация", &m_page.m_bGeneralInfo},
        {IDC_CHROMATOGRAM, "Хроматограмма", &m_page.m_bChromatogram},
        {IDC_SAMPLE, "Проба", &m_page.m_bSample},
        {IDC_COLUMN, "Колонка", &m_page.m_bColumn},
        {IDC_PROCEDURE, "Методика", &m_page.m_bProcedure},
        {IDC_ELUENT, "Элюент/Температуры", &m_page.m_bEluent},
        {IDC_REAGENT, "Реагент/Газы", &m_page.m_bReagent},
        {IDC_COMMENT, "Комментарий", &m_page.m_bComment},
        {IDC_TABLE, "Таблица компонентов", &m_page.m_bComponentTable},
        {IDC_GROUPS, "Группы", &m_page.m_bGroups},
    };
    for (const auto& c : checks) sections->Add(Check(box, c.id, c.text, c.value), Item());

    wxStaticBoxSizer* picture = Group(this, "Размер хроматограммы");
    box = picture->GetStaticBox();
    // The three buttons share one field, and each carries the value that the field takes when it
    // is chosen.
    picture->Add(Radio(box, IDC_PICTURE_6X8, "6 x 8 см", &m_page.m_nPictureSize, CMtdReport::Picture6x8), Item());
    picture->Add(Radio(box, IDC_PICTURE_9X12, "9 x 12 см", &m_page.m_nPictureSize, CMtdReport::Picture9x12), Item());
    picture->Add(Radio(box, IDC_PICTURE_13X18, "13.5 x 18 см", &m_page.m_nPictureSize, CMtdReport::Picture13x18), Item());

    wxStaticBoxSizer* labels = Group(this, "Подписи пиков");
    box = labels->GetStaticBox();
    labels->Add(Check(box, IDC_LABEL_NUMBER, "Номер", &m_page.m_bLabelNumber), Item());
    labels->Add(Check(box, IDC_LABEL_NAME, "Название", &m_page.m_bLabelName), Item());
    labels->Add(Check(box, IDC_LABEL_TIME, "Время выхода", &m_page.m_bLabelTime), Item());
    // Label orientation is stored as 0 for horizontal and 1 for vertical.
    labels->Add(Radio(box, IDC_HORIZONTAL, "Горизонтально", &m_page.m_nLabelOrientation, 0), Item());
    labels->Add(Radio(box, IDC_VERTICAL, "Вертикально", &m_page.m_nLabelOrientation, 1), Item());

    wxStaticBoxSizer* calibration = Group(this, "Градуировка");
    box = calibration->GetStaticBox();
    calibration->Add(Check(box, IDC_CALIBRATION, "Градуировка", &m_page.m_bCalibration), Item());
    // Gets no field to transfer, unlike the check boxes: UpdateCalibration fills it from the
    // record and ReadTicks takes the ticks back.
    m_calibList = new wxCheckListBox(box, IDC_CALIB_LIST, wxDefaultPosition, wxSize(180, 120));
    calibration->Add(m_calibList, wxSizerFlags(1).Expand().Border(wxALL, 3));

    wxStaticBoxSizer* automatic = Group(this, "После окончания записи");
    box = automatic->GetStaticBox();
    automatic->Add(Check(box, IDC_AUTO_GENERATE, "Автоматически генерировать отчет", &m_page.m_bAutoGenerate), Item());
    automatic->Add(Check(box, IDC_AUTO_PRINT, "Автоматически печатать отчет", &m_page.m_bAutoPrint), Item());
    automatic->Add(Check(box, IDC_AUTO_EXPORT, "Автоматический экспорт", &m_page.m_bAutoExport), Item());

    auto* middle = new wxBoxSizer(wxVERTICAL);
    middle->Add(picture, Item());
    middle->Add(labels, Item());
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(calibration, wxSizerFlags(1).Expand().Border(wxALL, 3));
    right->Add(automatic, Item());
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(sections, Item());
    top->Add(middle, Item());
    top->Add(right, wxSizerFlags(1).Expand().Border(wxALL, 3));
    SetSizerAndFit(top);

    // Switching calibration on or off goes through the full update, since the list must be enabled
    // or disabled with it.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateCalibration(); }, IDC_CALIBRATION);
    // Both selecting a row and ticking it lead to ReadTicks. It reads the state of the whole list,
    // so running twice for one click does no harm.
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ReadTicks(); }, IDC_CALIB_LIST);
    Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { ReadTicks(); }, IDC_CALIB_LIST);
}

// The components may have been edited on their own page since this one was last shown, so the list
// is brought up to date on every activation.
void CMtdReportPage::OnSetActive() { UpdateCalibration(); }

// Brings the record, the calibration switch and the list into agreement. It reads the controls
// first, so they must already show the record's values when the page is activated; otherwise blank
// controls would overwrite the record.
void CMtdReportPage::UpdateCalibration() {
    // Must come first: it takes in the click that led here and any other edits on the page, which
    // the transfer at the end would otherwise replace with the old values.
    TransferDataFromWindow();
    // The result decides whether calibration can be switched at all, while the list below follows
    // the switch itself.
    const bool any = m_page.UpdateCalibList(m_components);
    EnableCtrl(IDC_CALIBRATION, any);
    m_calibList->Enable(m_page.m_bCalibration != 0);
    m_calibList->Clear();
    for (const CMtdReport::LRPeek& entry : m_page.m_calibList) {
        // The tick is set on the row that Append returns. Entries are added in record order to an
        // emptied list, so row i stands for entry i, as ReadTicks expects.
        const unsigned item = static_cast<unsigned>(m_calibList->Append(entry.m_strName));
        m_calibList->Check(item, entry.m_bChecked != 0);
    }
    // Shows the record again, so that anything the list update changed in it is visible in the
    // controls.
    TransferDataToWindow();
}

// Copies the ticks by position and not by name, so two entries with the same name stay separate.
// The double bound keeps the loop inside both lists should their lengths differ.
void CMtdReportPage::ReadTicks() {
    for (unsigned i = 0; i < m_calibList->GetCount() && i < m_page.m_calibList.size(); ++i)
        m_page.m_calibList[i].m_bChecked = m_calibList->IsChecked(i) ? 1 : 0;
}

// ---- Extra calculations ------------------------------------------------------

CMtdDopCalcPage::CMtdDopCalcPage(wxWindow* parent, CMtdDopCalc& page) : CMethodPage(parent, IDD, U("Разное")) {
    // All four buttons write the same field, so only one kind of extra calculation can be stored
    // at a time. The record is not kept as a member; only the controls are given the addresses of
    // its fields.
    wxStaticBoxSizer* kinds = Group(this, "Дополнительные расчёты");
    wxWindow* box = kinds->GetStaticBox();
    kinds->Add(Radio(box, IDC_NONE, "Нет дополнительных расчётов", &page.m_nExtraCalc, CMtdDopCalc::ExtraNone), Item());
    kinds->Add(Radio(box, IDC_ALCOHOLS, "Расчёт спиртов", &page.m_nExtraCalc, CMtdDopCalc::ExtraAlcohols), Item());
    kinds->Add(Radio(box, IDC_NORMALIZATION, "Дополнительная нормировка  (расчёт по вн. стандарту)", &page.m_nExtraCalc,
                     CMtdDopCalc::ExtraNormalization),
               Item());
    kinds->Add(Radio(box, IDC_STANDARD, "В пробе всё равно есть стандарт ещё до его добавления", &page.m_nExtraCalc,
                     CMtdDopCalc::ExtraStandardInSample),
               Item());
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(kinds, Item().Border(wxALL, 5));
    // Independent of the kind chosen above, and therefore placed on the page itself, outside the
    // group.
    top->Add(Check(this, IDC_SHOW_NOT_FOUND, "Показывать ненайденные  компоненты", &page.m_bShowNotFound),
             Item().Border(wxALL, 5));
    SetSizerAndFit(top);
}

// ---- Peak groups -----------------------------------------------------------------

CMtdPeekGroupPage::CMtdPeekGroupPage(wxWindow* parent, CMtdPeekGroupPg& page, const CMtdComponents& components)
    : CMethodPage(parent, IDD, U("Группы")), m_page(page), m_components(components) {
    m_component = new wxChoice(this, IDC_COMPONENT, wxDefaultPosition, wxSize(160, -1));
    // An editable box, unlike the component choice beside it: the user can pick an existing group
    // or type the name of a new one.
    m_group = new wxComboBox(this, IDC_GROUP, wxString(), wxDefaultPosition, wxSize(160, -1));
    m_list = new CGridCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(420, 220));
    // OnDelete removes the pair of one row, so no more than one may be selected.
    m_list->SetSingleSelection(true);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_STATIC, U("Добавить")), wxSizerFlags().CentreVertical().Border(wxRIGHT, 5));
    row->Add(m_component, wxSizerFlags().CentreVertical());
    row->Add(new wxStaticText(this, wxID_STATIC, U("В группу")), wxSizerFlags().CentreVertical().Border(wxLEFT | wxRIGHT, 5));
    row->Add(m_group, wxSizerFlags().CentreVertical());
    row->Add(new wxButton(this, IDC_ADD, U("Добавить")), wxSizerFlags().CentreVertical().Border(wxLEFT, 5));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, Item().Border(wxALL, 5));
    top->Add(m_list, wxSizerFlags(1).Expand().Border(wxALL, 5));
    top->Add(new wxButton(this, IDC_DELETE, U("Удалить")), wxSizerFlags().Border(wxALL, 5));
    SetSizerAndFit(top);

    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
}

// Columns are set up here once, while FillTable replaces only the rows. They must exist before the
// first FillTable, which writes into column 1.
void CMtdPeekGroupPage::InitPage() {
    m_list->InsertColumn(0, U("Пик"), wxALIGN_LEFT, 200);
    m_list->InsertColumn(1, U("Группа"), wxALIGN_LEFT, 200);
}

void CMtdPeekGroupPage::OnSetActive() {
    // The names are copied afresh from the components, and the old copy is cleared first so that
    // removed or renamed components do not linger.
    m_page.m_componentNames.clear();
    for (const CComponent& c : m_components.m_components) m_page.m_componentNames.push_back(c.m_strName);
    FillTable();
    m_component->Clear();
    for (const wxString& name : m_page.m_componentNames) m_component->Append(name);
    // Every activation goes back to the first component. With no components nothing is selected,
    // and OnAdd then passes an empty name.
    if (m_component->GetCount() > 0) m_component->SetSelection(0);
    FillGroups();
}

// There are no pairs to collect on leaving, because OnAdd and OnDelete have already changed the
// record. The base class does the rest and decides whether the page may be left.
bool CMtdPeekGroupPage::OnKillActive() {
    FillTable();
    return CMethodPage::OnKillActive();
}

// Rebuilds the table in record order, so that a row number is also the index of its pair. OnDelete
// depends on this.
void CMtdPeekGroupPage::FillTable() {
    m_list->DeleteAllRows();
    for (const CMtdPeekGroupPg::GrPeek& pair : m_page.m_list) {
        const int r = m_list->InsertRow(m_list->GetItemCount(), pair.m_strComponent);
        m_list->SetItemText(r, 1, pair.m_strGroup);
    }
}

void CMtdPeekGroupPage::FillGroups() {
    // Clearing a combo box empties its text as well as its choices, so the text is saved here and
    // put back at the end. ChangeValue restores it without a text event.
    const wxString typed = m_group->GetValue();
    m_group->Clear();
    for (const wxString& name : m_page.GetGroupNames()) m_group->Append(name);
    m_group->ChangeValue(typed);
}

void CMtdPeekGroupPage::OnAdd() {
    const int selection = m_component->GetSelection();
    const wxString component = selection == wxNOT_FOUND ? wxString() : m_component->GetString(static_cast<unsigned>(selection));
    // AddPair decides whether the pair is accepted; when it refuses, the table and the choices
    // stay as they were.
    if (!m_page.AddPair(component, m_group->GetValue())) return;
    FillTable();
    // Offers a newly typed group among the choices. Its name also stays in the field, so several
    // components can be added to one group in a row.
    FillGroups();
}

void CMtdPeekGroupPage::OnDelete() {
    // The row number is passed on unchecked, and RemovePair reports whether a pair was removed. On
    // false nothing is redrawn.
    if (!m_page.RemovePair(m_list->GetSelectedItem())) return;
    FillTable();
    // The group names are asked for again, since the removed pair may have been the last one of
    // its group.
    FillGroups();
}
