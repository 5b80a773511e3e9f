/*
 * The page edits the component list of a calculation method: controls made by the base class
 * helpers work on fields of the CMtdComponents it is given, and the table shows its components,
 * row i for component i. Choices reach the data through TakeValues, typed cells through the grid
 * notifications and EndEdit, names through the dictionary window in EditName. After a change to
 * the list itself FillComponentList rebuilds the table and both name lists from the components and
 * ends in UpdateControls, which also recalculates the coefficients. The columns made in InitPage
 * must exist before the first fill. The calibration window is reached through an installable
 * function, so this code does not depend on its class.
 */
#include "method/ui/CalcPage.h"

#include <cmath>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/ui/ParamsDlg.h"
#include "method/MethodSheet.h"
#include "ui/GridCtrl.h"

namespace {

constexpr int IDS_YES = 320;  // "Да"
constexpr int IDS_NO = 321;   // "Нет"

// The window of a new component of a liquid-passport method, %.
constexpr double kLiquidWindow = 5.0;

// Which controls a calculation kind uses: the calibration button, the
// standard list and the normalization over identified peaks.
struct KindControls {
    // The rows of the table in ControlsOf give their values in this order.
    bool calibration, standard, normalization;
};
// The kind number is the row: kind 2 uses the calibration and the standard, kind 4 the
// normalization alone. A new kind needs its row at the same position.
KindControls ControlsOf(int kind) {
    static const KindControls table[CalcMethodCount] = {
        {true, false, false},  {true, false, false}, {true, true, false},
        {true, true, false},   {false, false, true}, {true, false, true},
        {true, true, true},    {true, true, false},  {false, true, false},
    };
    // A kind outside the table, such as a negative one, enables none of the three controls instead
    // of reading past the array.
    return kind >= 0 && kind < CalcMethodCount ? table[kind] : KindControls{false, false, false};
}

std::vector<wxString> Texts(std::initializer_list<const char*> texts) {
    std::vector<wxString> out;
    for (const char* t : texts) out.push_back(U(t));
    return out;
}

// The function is kept in a local static, made on first use, so it can be installed from any place
// without depending on the order in which global objects are built. It is empty until then, and
// OnCalibration tests for that.
CMtdComponentsPage::CalibrationDialog& CalibrationDialogHook() {
    static CMtdComponentsPage::CalibrationDialog dialog;
    return dialog;
}

}  // namespace

// After the swap the parameter holds the previous function, which is what goes back to the caller;
// passing that in again restores it.
CMtdComponentsPage::CalibrationDialog CMtdComponentsPage::SetCalibrationDialog(CalibrationDialog dialog) {
    std::swap(CalibrationDialogHook(), dialog);
    return dialog;
}

// The page and the sheet are borrowed, not owned. Controls receive addresses of fields in the page
// data, so that data must outlive this window.
CMtdComponentsPage::CMtdComponentsPage(wxWindow* parent, CMtdComponents& page, CMethodSheet* sheet)
    : CMethodPage(parent, IDD, U("Расчёт")), m_page(page), m_sheet(sheet), m_strYes(LoadStr(IDS_YES)),
      m_strNo(LoadStr(IDS_NO)) {
    std::vector<wxString> kinds;
    // The names go in by rising kind number, so a position in the list is the number that
    // ControlsOf takes.
    for (int kind = 0; kind < CalcMethodCount; ++kind) kinds.push_back(GetCalcMethodName(kind));

    auto* settings = new wxFlexGridSizer(2, 3, 6);
    settings->AddGrowableCol(1);
    const auto add = [this, settings](const char* label, wxWindow* control) {
        settings->Add(new wxStaticText(this, wxID_STATIC, U(label)), wxSizerFlags().CentreVertical());
        settings->Add(control, wxSizerFlags().Expand());
    };
    add("Метод расчёта:", Choice(this, IDC_CALC_METHOD, kinds, &m_page.m_nCalcMethod));
    add("Расчёт по:", Choice(this, IDC_RESPONSE, Texts({"Высота", "Площадь"}), &m_page.m_nResponse));
    // This list is not tied to a field, because the data keeps a name and not a position.
    // FillComponentList selects the entry and TransferDataFromWindow reads it back.
    m_standard = new wxChoice(this, IDC_STANDARD);
    add("Стандарт:", m_standard);
    add("Реперы по:", Choice(this, IDC_REF_IDENT, Texts({"Высоте", "Площади", "Времени", "Номеру"}), &m_page.m_nRefIdentBy));
    add("Идентификация по:",
        Choice(this, IDC_IDENT_BY, Texts({"времени", "линейным индексам", "логарифмическим индексам"}), &m_page.m_nIdentBy));
    add("Мёртвое время Tm, мин:", DoubleEdit(this, IDC_DEAD_TIME, &m_page.m_dDeadTime));
    m_mainSubstance = new wxComboBox(this, IDC_MAIN_SUBSTANCE);
    m_mainSubstance->SetValidator(wxGenericValidator(&m_page.m_strMainSubstance));
    add("Основное вещество:", m_mainSubstance);

    m_list = new CGridCtrl(this, IDC_LIST, wxDefaultPosition, wxSize(420, 200));
    // Deletion and calibration both work on one row, the selected one.
    m_list->SetSingleSelection(true);
    m_list->SetEditOnDoubleClick(true);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    const struct {
        int id;
        const char* text;
        wxArtID art;
    } defs[] = {
        {IDC_ADD, "&Добавить", wxART_PLUS},
        {IDC_DELETE, "&Удалить", wxART_MINUS},
        {IDC_DELETE_ALL, "Удалить &все", wxART_DELETE},
        {IDC_CALIBRATION, "&Градуировка", wxART_REPORT_VIEW},
    };
    for (const auto& d : defs) {
        auto* button = new wxButton(this, d.id, U(d.text));
        button->SetBitmap(wxArtProvider::GetBitmap(d.art, wxART_BUTTON));
        buttons->Add(button, wxSizerFlags().Border(wxRIGHT, 5));
    }

    auto* levels = new wxBoxSizer(wxHORIZONTAL);
    levels->Add(new wxStaticText(this, wxID_STATIC, U("Градуировочных хроматограмм:")),
                wxSizerFlags().CentreVertical().Border(wxRIGHT, 5));
    levels->Add(new wxTextCtrl(this, IDC_LEVELS, "0", wxDefaultPosition, wxSize(60, -1), wxTE_READONLY));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(settings, Item());
    top->Add(Check(this, IDC_MAIN_AS_REST, "Основное вещество = 100 минус примеси", &m_page.m_bMainAsRest), Item());
    top->Add(Check(this, IDC_NORM_IDENTIFIED, "Нормировать только по идентифицированным пикам", &m_page.m_bNormIdentifiedOnly),
             Item());
    top->Add(m_list, wxSizerFlags(1).Expand().Border(wxALL, 3));
    top->Add(levels, Item());
    top->Add(buttons, Item());
    SetSizerAndFit(top);

    // The kind changes only which controls are usable and the coefficients, so the table is not
    // refilled.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        TakeValues();
        UpdateControls();
    }, IDC_CALC_METHOD);
    for (int id : {IDC_RESPONSE, IDC_STANDARD})
        Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            TakeValues();
            FillComponentList();
        }, id);
    // The new identification kind is stored before the sort, and the table is refilled after it
    // because a row number is used as the index of its component.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        TakeValues();
        m_page.SortComponents();
        FillComponentList();
    }, IDC_IDENT_BY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, IDC_DELETE_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCalibration(); }, IDC_CALIBRATION);
    Bind(EVT_GRIDN, &CMtdComponentsPage::OnGridNotify, this, IDC_LIST);
    // Ctrl+C anywhere on the page copies the table.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        // The hook sees a key before the focused control does. The modifiers must be exactly Ctrl,
        // so Ctrl+Shift+C passes on; without Skip for the other keys nothing could be typed on the
        // page.
        if (event.GetKeyCode() == 'C' && event.GetModifiers() == wxMOD_CONTROL)
            CopyToClipboard();
        else
            event.Skip();
    });
}

// The titles stand in the order of the Column enumeration, which is how cells are addressed. The
// components are sorted here so that the rows follow that order.
void CMtdComponentsPage::InitPage() {
    const struct {
        const char* title;
        int format, width;
    } columns[ColCount] = {
        {"#", wxALIGN_LEFT, 25},          {"Название", wxALIGN_LEFT, 130}, {"Время, мин", wxALIGN_RIGHT, 70},
        {"Окно", wxALIGN_RIGHT, 70},      {"Репер", wxALIGN_LEFT, 40},     {"Индекс", wxALIGN_LEFT, 50},
    };
    for (int c = 0; c < ColCount; ++c)
        m_list->InsertColumn(c, U(columns[c].title), columns[c].format, columns[c].width);
    m_page.SortComponents();
}

// The base goes first: FillComponentList reads the text of the main substance back from its
// control, so the control must already hold the stored value.
bool CMtdComponentsPage::TransferDataToWindow() {
    const bool done = CMethodPage::TransferDataToWindow();
    FillComponentList();
    return done;
}

// With nothing selected the stored name is cleared, so a standard that has left the component list
// does not stay in the data.
bool CMtdComponentsPage::TransferDataFromWindow() {
    // The standard is the name the list shows (none: no standard).
    const int selection = m_standard->GetSelection();
    m_page.m_strStandard = selection == wxNOT_FOUND ? wxString() : m_standard->GetString(static_cast<unsigned>(selection));
    return CMethodPage::TransferDataFromWindow();
}

// What the operator has chosen is read before the lists are cleared and put back afterwards. The
// standard on the screen wins over the stored one, which serves only when nothing is selected; a
// name no longer in the list leaves the standard unselected.
void CMtdComponentsPage::FillComponentList() {
    const int selected = m_standard->GetSelection();
    const wxString remembered = selected == wxNOT_FOUND ? wxString() : m_standard->GetString(static_cast<unsigned>(selected));
    const wxString main = m_mainSubstance->GetValue();
    m_standard->Clear();
    m_mainSubstance->Clear();
    m_list->DeleteAllRows();
    bool anyReference = false;
    for (int i = 0; i < m_page.GetComponentCount(); ++i) {
        const CComponent& c = *m_page.GetComponent(i);
        const int row = m_list->InsertRow(i, FormatC("%d", i + 1));
        m_list->SetItemText(row, ColName, c.m_strName);
        // Four significant digits are shown, 12.3456 as 12.35, while the component keeps its own
        // value.
        m_list->SetItemText(row, ColTime, FormatC("%.4g", c.m_dRetTime));
        m_list->SetItemText(row, ColWindow, FormatC("%g", c.m_dWindow));
        m_list->SetItemText(row, ColReference, c.m_bReference ? m_strYes : m_strNo);
        m_list->SetItemText(row, ColIndex, FormatC("%g", c.m_dIndex));
        m_standard->Append(c.m_strName);
        m_mainSubstance->Append(c.m_strName);
        anyReference = anyReference || c.m_bReference;
    }
    // The main substance is the first name that begins with it; a name that
    // no component begins with stays as typed.
    int found = wxNOT_FOUND;
    // Case is ignored and the first match in table order wins: "мет" selects "Метанол" even after
    // "Этанол". Empty text is skipped by the loop, since each name begins with it.
    const wxString prefix = cp1251::FoldCase(main);
    for (unsigned i = 0; !main.empty() && i < m_mainSubstance->GetCount() && found == wxNOT_FOUND; ++i)
        if (cp1251::FoldCase(m_mainSubstance->GetString(i)).StartsWith(prefix)) found = static_cast<int>(i);
    if (found != wxNOT_FOUND)
        m_mainSubstance->SetSelection(found);
    else
        m_mainSubstance->ChangeValue(main);

    // The way references are identified can be chosen only while at least one component is a
    // reference.
    EnableCtrl(IDC_REF_IDENT, anyReference);
    // The number of calibration chromatograms is taken from the first component alone and is 0 for
    // an empty list.
    const CComponent* first = m_page.GetComponent(0);
    if (auto* levels = Ctrl<wxTextCtrl>(IDC_LEVELS))
        levels->ChangeValue(FormatC("%d", first ? static_cast<int>(first->size()) : 0));
    const wxString standard = remembered.empty() ? m_page.m_strStandard : remembered;
    m_standard->SetSelection(standard.empty() ? wxNOT_FOUND : m_standard->FindString(standard));
    UpdateControls();
}

// The row count is read from the table, so after a change of the components this must follow the
// refill.
void CMtdComponentsPage::UpdateControls() {
    const bool rows = m_list->GetItemCount() > 0;
    EnableCtrl(IDC_DELETE, rows);
    EnableCtrl(IDC_DELETE_ALL, rows);
    const KindControls kind = ControlsOf(m_page.m_nCalcMethod);
    EnableCtrl(IDC_CALIBRATION, kind.calibration);
    EnableCtrl(IDC_STANDARD, kind.standard);
    EnableCtrl(IDC_NORM_IDENTIFIED, kind.normalization);
    m_page.CalcCoefficients();
}

// The leading space belongs to the name, so the log line ends cleanly after "метода" when there is
// no sheet.
wxString CMtdComponentsPage::MethodNameForLog() const {
    return m_sheet ? wxString(" ") + m_sheet->m_strName : wxString();
}

// The component is stored before its name is asked for, because the cell editor needs a row to
// work on. If the choice of a name is cancelled, the component stays with the name it had. The
// second fill brings the new name into the standard and main substance lists; it rebuilds the
// rows, hence the second selection.
void CMtdComponentsPage::OnAdd() {
    CComponent component;
    if (m_sheet && m_sheet->m_capturePage.m_nPassportKind == CMtdCapture::PassportLiquid)
        component.m_dWindow = kLiquidWindow;
    m_page.m_components.push_back(component);
    FillComponentList();
    const int row = m_list->GetItemCount() - 1;
    m_list->SelectItem(row);
    m_list->EditCell(row, ColName);
    FillComponentList();
    m_list->SelectItem(row);
}

void CMtdComponentsPage::OnDelete() {
    const int row = m_list->GetSelectedItem();
    // A negative row means that nothing is selected. The row is the index in the component list,
    // and the components after it move up by one, which the refill then shows.
    if (row < 0 || row >= m_page.GetComponentCount()) return;
    m_page.m_components.erase(m_page.m_components.begin() + row);
    FillComponentList();
    GetLogger().Printf("~ Оператор удалил компонент из метода%s", MethodNameForLog().utf8_str().data());
}

void CMtdComponentsPage::OnDeleteAll() {
    GetLogger().Printf("~ Оператор удалил все компоненты из метода%s", MethodNameForLog().utf8_str().data());
    m_page.m_components.clear();
    FillComponentList();
}

// The values on the page are taken first, since the dialog gets the response kind from the data;
// if they cannot be taken, nothing opens. Without a selected row the first component is used. The
// refill afterwards shows what the dialog changed.
void CMtdComponentsPage::OnCalibration() {
    if (m_list->GetItemCount() == 0 || !TakeValues()) return;
    m_page.CalcCoefficients();
    const int row = m_list->GetSelectedItem();
    CComponent* component = m_page.GetComponent(row < 0 ? 0 : row);
    if (component && CalibrationDialogHook()) CalibrationDialogHook()(this, m_page, *component, m_page.m_nResponse);
    FillComponentList();
}

void CMtdComponentsPage::CopyToClipboard() {
    // The locker opens the clipboard and closes it on leaving the function; it tests false when
    // the clipboard could not be opened. The clipboard takes ownership of the data object.
    wxClipboardLocker lock;
    if (!lock) return;
    wxTheClipboard->SetData(new wxTextDataObject(m_page.GetTableText()));
}

// The result tells the grid whether an edit may begin or its text is accepted. Names and reference
// marks are changed right here, without a cell editor, so no permission is given for them.
void CMtdComponentsPage::OnGridNotify(CGridNotifyEvent& event) {
    const int row = event.GetFirst();
    const int column = event.GetSecond();
    CComponent* component = m_page.GetComponent(row);
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT:
            if (!component) break;
            if (column == ColName) {
                EditName(row);
            } else if (column == ColReference) {
                component->m_bReference = component->m_bReference ? 0 : 1;
                m_list->SetItemText(row, ColReference, component->m_bReference ? m_strYes : m_strNo);
            } else {
                event.SetResult(column == ColTime || column == ColWindow || column == ColIndex);
            }
            break;
        case GRIDN_ENDEDIT:
            // The component is tested first, because EndEdit uses the one at this row without a
            // check.
            event.SetResult(component && EndEdit(row, column));
            break;
        default:
            event.Skip();
    }
}

// The row must belong to a component. The grid is disabled while the dictionary window is open, so
// no other cell can be edited meanwhile.
void CMtdComponentsPage::EditName(int row) {
    CComponent& component = *m_page.GetComponent(row);
    CParamInput choose(false, this);
    choose.m_strName = m_list->GetItemText(row, ColName);
    m_list->Disable();
    const bool chosen = choose.ShowModal() == wxID_OK;
    m_list->Enable();
    if (chosen) {
        // Two components of one name cannot be told apart.
        const CComponent* same = m_page.FindComponent(choose.m_strName);
        // Addresses are compared, so choosing the component's present name again is accepted; the
        // name of another component is refused with a sound and the old one stays.
        if (same && same != &component)
            MessageBeep(MB_ICONWARNING);
        else
            component.m_strName = choose.m_strName;
    }
    // Written in every case, so the cell shows the stored name after a refusal or a cancel too.
    m_list->SetItemText(row, ColName, component.m_strName);
}

// The text is parsed, stored in the component and written back in the form FillComponentList uses.
// Text that does not parse changes nothing and returns false.
bool CMtdComponentsPage::EndEdit(int row, int column) {
    wxString text = m_list->GetItemText(row, column).Strip(wxString::both);
    // A leading star in the window column applies the value to this row and all below it: "*5"
    // typed in the third of six rows sets rows 3 to 6 to 5.
    const bool down = column == ColWindow && text.StartsWith("*");
    if (down) text.Replace("*", wxString());
    double parsed = 0;
    if (!ParseDoubleC(text, parsed)) {
        MessageBeep(MB_ICONWARNING);
        return false;
    }
    // The value is cut to float precision and loses its sign: -5 becomes 5, and 0.1 is kept as
    // about 0.1000000015, which "%g" still shows as 0.1.
    const double value = std::fabs(static_cast<double>(static_cast<float>(parsed)));
    CComponent& component = *m_page.GetComponent(row);
    switch (column) {
        case ColTime:
            component.m_dRetTime = value;
            m_list->SetItemText(row, column, FormatC("%.4g", value));
            break;
        case ColWindow:
            for (int r = row; r < (down ? m_page.GetComponentCount() : row + 1); ++r) {
                m_page.GetComponent(r)->m_dWindow = value;
                m_list->SetItemText(r, column, FormatC("%g", value));
            }
            break;
        case ColIndex:
            component.m_dIndex = value;
            m_list->SetItemText(row, column, FormatC("%g", value));
            break;
        default:
            return false;
    }
    return true;
}
