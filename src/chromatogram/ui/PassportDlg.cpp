/*
 * Shows the passport of a document for editing and writes it back on OK. The window works on a
 * copy: Prepare takes the document's passport into m_passport, FillControls shows it, TakeControls
 * checks the controls and reads them back, and OnOK merges the copy into the document. Most fields
 * travel through validators that point into m_passport; the combo boxes, the check box and the
 * static texts are handled by hand. The list of points follows the selected station, and both
 * lists come from the journal's recordsets. Choosing another method is the exception to the copy:
 * it reaches the document at once.
 */
#include "chromatogram/ui/PassportDlg.h"

#include <ctime>
#include <initializer_list>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include "base/Cp1251.h"
#include "base/HelpService.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/ui/JournalUi.h"
#include "db/ui/SmartList.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodSheetDlg.h"
#include "method/ui/MtdSelect.h"
#include "ui/DocFrames.h"
#include "ui/NumberValidators.h"
#include "views/ui/TextDialogs.h"

namespace {

constexpr int IDS_ASK_ADD_STATION = 195;  // %1 the station
constexpr int IDS_ASK_ADD_PLACE = 196;    // %1 the point, %2 the station

// The liquid layout's labels and units and the gas layout's.
constexpr int kLiquidLabels[] = {2408, 2409, 2410, 2411, 2412, 2413, 2414, 2415, 2416, 2417, 2418, 2419, 2420, 2421};
// Used both to show or hide the fields and to choose which ones are exchanged with the record, so
// a field added here takes part in both.
constexpr int kLiquidEdits[] = {CPassportDlg::ID_ELUENT,  CPassportDlg::ID_ELUENT_FLOW,   CPassportDlg::ID_ELUENT_PRESSURE,
                                CPassportDlg::ID_ELUENT_TEMP, CPassportDlg::ID_REAGENT, CPassportDlg::ID_REAGENT_FLOW,
                                CPassportDlg::ID_REAGENT_PRESSURE, CPassportDlg::ID_REAGENT_TEMP};
constexpr int kGasControls[] = {CPassportDlg::ID_GAS, CPassportDlg::ID_GAS_LABEL, CPassportDlg::ID_TEMPERATURES,
                                CPassportDlg::ID_TEMPERATURES_LABEL};

// The item of a combo box whose text begins with text, letter case ignored;
// wxNOT_FOUND.
int FindPrefixItem(const wxComboBox* combo, const wxString& text) {
    // An empty text would match the first item, so callers ask only with text. The empty item at
    // the top of the list cannot match a text that is not empty.
    const wxString folded = cp1251::FoldCase(text);
    for (unsigned i = 0; i < combo->GetCount(); ++i)
        if (cp1251::FoldCase(combo->GetString(i)).StartsWith(folded)) return static_cast<int>(i);
    return wxNOT_FOUND;
}

// Selects the item equal to the combo box's text (letter case ignored),
// which the field then shows as the list has it; none when there is none.
void SelectEqualItem(wxComboBox* combo) {
    // An empty text finds the empty item that InsertEmptyItem put first, so a passport without a
    // station has a selection and does not count as naming an unknown one.
    const wxString text = combo->GetValue();
    for (unsigned i = 0; i < combo->GetCount(); ++i) {
        if (cp1251::EqualsNoCase(combo->GetString(i), text)) {
            combo->SetSelection(static_cast<int>(i));
            return;
        }
    }
}

// Puts an empty first item (key -1) into a list of the journal; the item
// selected stays selected.
void InsertEmptyItem(CSmartList* combo) {
    const int selected = combo->GetSelection();
    // The key travels in the item's client data; the cast through intptr_t gives -1 the width of a
    // pointer.
    combo->Insert(wxString(), 0, reinterpret_cast<void*>(static_cast<intptr_t>(-1)));
    // The insertion moves the items down by one, so item 2 is now item 3. The control may have
    // moved its selection along already, and then it is left alone.
    if (selected != wxNOT_FOUND && combo->GetSelection() != selected + 1) combo->SetSelection(selected + 1);
}

wxString LocalTimeText(int64_t t, const char* format) {
    return wxDateTime(static_cast<time_t>(t)).Format(wxString::FromUTF8(format));
}

// The local date and time of the six numbers (mktime puts a day beyond the
// month's end into the next month).
int64_t LocalTime(int day, int month, int year, int hour, int minute, int second) {
    // The tm structure counts months from 0 and years from 1900, so March 2024 is 2 and 124. The
    // day's validator allows 31 in any month: 31.02.2023 becomes 3 March 2023.
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // Lets the library find out whether summer time was in force at that moment; a fixed 0 would
    // put summer samplings an hour off.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

wxStaticText* Label(wxWindow* parent, const char* text, int id = wxID_ANY) {
    return new wxStaticText(parent, id, U(text));
}

}  // namespace

// ---- Showing -------------------------------------------------------------------------

bool CPassportDlg::ShowPassport(CTalveroDoc& doc) {
    // A document has at most one passport window, kept in m_pPassportDlg until the window's
    // destructor or DetachDocument clears it. Each showing begins with Prepare, so edits not yet
    // confirmed in a window that is still open are replaced by the document's passport.
    if (!doc.m_pPassportDlg) doc.m_pPassportDlg = new CPassportDlg(doc, GetMdiParent());
    CPassportDlg* dialog = doc.m_pPassportDlg;
    const bool filled = dialog->Prepare();
    dialog->Show();
    dialog->Raise();
    return filled;
}

int CPassportDlg::ShowAndRun(CTalveroDoc& doc) {
    if (!doc.m_pPassportDlg) doc.m_pPassportDlg = new CPassportDlg(doc, GetMdiParent());
    CPassportDlg* dialog = doc.m_pPassportDlg;
    // The window is already running its own modal loop and cannot start a second one; the caller
    // gets the same answer as for a cancel.
    if (dialog->IsModal()) return IDCANCEL;
    // A showing without stopping the program gives way to this one.
    if (dialog->IsShown()) dialog->Hide();
    dialog->Prepare();
    // Callers are given IDOK or IDCANCEL, not the toolkit's own codes.
    return dialog->ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

CPassportDlg::CPassportDlg(CTalveroDoc& doc, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U("Паспорт")), m_pDoc(&doc) {
    SetIcon(wxArtProvider::GetIcon(wxART_REPORT_VIEW, wxART_FRAME_ICON));
    BuildControls();
    // The controls are filled before each showing (Prepare), not again here.
    Bind(wxEVT_INIT_DIALOG, [](wxInitDialogEvent&) {});
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    // ShowPassport shows the window without a modal loop, where EndModal has nothing to end;
    // EndDialog serves both ways of showing.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndDialog(wxID_CANCEL); }, wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnComment(); }, ID_COMMENT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnChooseMethod(); }, ID_CHOOSE_METHOD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpenMethod(); }, ID_OPEN_METHOD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnToggleKind(); }, ID_KIND);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnCalibrationCheck(); }, ID_CALIBRATION);
    Bind(wxEVT_BUTTON, [](wxCommandEvent&) { GetHelpService().ShowTopic(kHelpTopic); }, wxID_HELP);
    Bind(wxEVT_HELP, [](wxHelpEvent&) { GetHelpService().ShowTopic(kHelpTopic); });
    wxAcceleratorEntry help(wxACCEL_NORMAL, WXK_F1, wxID_HELP);
    SetAcceleratorTable(wxAcceleratorTable(1, &help));
    m_cbStation->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnStationChanged(); });
    // Leaving the field may follow typing and not only a choice from the list. Skip lets the
    // control finish its own handling, and CallAfter looks at the selection once the focus change
    // is over.
    m_cbStation->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        CallAfter(&CPassportDlg::OnStationChanged);
    });
}

// Clears the document's pointer, so the next showing makes a new window. After DetachDocument
// there is no document left to tell.
CPassportDlg::~CPassportDlg() {
    CloseSets();
    if (m_pDoc) m_pDoc->m_pPassportDlg = nullptr;
}

// Called while the document still exists. Both links are cut first, so nothing that runs later
// reaches the document. A modal run is ended before Destroy, which for a top-level window puts off
// the deletion, so ShowModal can still return to ShowAndRun.
void CPassportDlg::DetachDocument() {
    m_pDoc->m_pPassportDlg = nullptr;
    m_pDoc = nullptr;
    if (IsModal()) EndModal(wxID_CANCEL);
    Destroy();
}

// Creates the controls, ties their validators to m_passport and arranges them in sizers. It runs
// once, from the constructor; both layouts are made here and ShowLayout later picks the visible
// one.
void CPassportDlg::BuildControls() {
    auto edit = [this](int id, int width = 70, long style = 0) {
        return new wxTextCtrl(this, id, wxString(), wxDefaultPosition, wxSize(width, -1), style);
    };
    auto shown = [this](int id, int width = 90) {
        return new wxStaticText(this, id, wxString(), wxDefaultPosition, wxSize(width, -1), wxST_NO_AUTORESIZE);
    };
    // Validators hold pointers to the members of m_passport. The record is therefore assigned to
    // as a whole but stays the same object for the window's life. The format shows up to 15
    // significant digits and no trailing zeros, so 0.1 appears as 0.1.
    auto number = [](double* value) { return CTextFormatValidator<double>(value, "%.15g"); };
    auto integer = [](int* value, int min, int max) {
        CIntTextValidator<int> v(value);
        v.SetRange(min, max);
        return v;
    };
    auto row = [](std::initializer_list<wxWindow*> items, int gap = 5) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        for (wxWindow* w : items) sizer->Add(w, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, gap);
        return sizer;
    };
    CPassport& p = m_passport;

    // The analysis.
    auto* analysis = new wxFlexGridSizer(4, wxSize(6, 4));
    analysis->AddGrowableCol(1);
    analysis->AddGrowableCol(3);
    analysis->Add(Label(this, "АНАЛИЗ:"), 0, wxALIGN_CENTER_VERTICAL);
    analysis->Add(shown(ID_ANALYSIS_NAME, 200), 0, wxEXPAND);
    analysis->Add(Label(this, "Файл:"), 0, wxALIGN_CENTER_VERTICAL);
    auto* file = new wxStaticText(this, ID_FILE_NAME, wxString(), wxDefaultPosition, wxSize(260, -1),
                                  wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START);
    analysis->Add(file, 0, wxEXPAND);
    analysis->Add(Label(this, "Дата:"), 0, wxALIGN_CENTER_VERTICAL);
    analysis->Add(shown(ID_ANALYSIS_DATE, 200), 0, wxEXPAND);
    analysis->Add(Label(this, "Номер БД:"), 0, wxALIGN_CENTER_VERTICAL);
    analysis->Add(shown(ID_ANALYSIS_KEY), 0, wxEXPAND);

    // The sample and its quantities.
    m_cbSample = new wxComboBox(this, ID_SAMPLE, wxString(), wxDefaultPosition, wxSize(420, -1), 0, nullptr, wxCB_DROPDOWN);
    m_cbSample->SetMaxLength(kSampleChars);
    auto* quantities = new wxBoxSizer(wxHORIZONTAL);
    const struct {
        int label, edit;
        const char* text;
        double* value;
    } fields[] = {{ID_VOLUME_LABEL, ID_VOLUME, "Объем", &p.m_dVolume},
                  {ID_DILUTION_LABEL, ID_DILUTION, "Разведение", &p.m_dDilution},
                  {ID_NORM_LABEL, ID_NORM, "Норма:", &p.m_dNorm}};
    for (const auto& f : fields) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(this, f.label, U(f.text), wxDefaultPosition, wxSize(150, -1), wxST_NO_AUTORESIZE));
        column->Add(edit(f.edit, 120), 0, wxTOP, 2);
        // SetValidator keeps a clone, so the temporary made by number may go at the end of the
        // statement. FindWindow finds the field that edit has just made as a child of this window.
        FindWindow(f.edit)->SetValidator(number(f.value));
        quantities->Add(column, 0, wxRIGHT, 10);
    }

    // Sampling.
    const struct {
        int id;
        int* value;
        int min, max, width;
    } sampling[] = {{ID_SAMP_DAY, &p.m_nSampDay, 1, 31, 40},          {ID_SAMP_MONTH, &p.m_nSampMonth, 1, 12, 40},
                    {ID_SAMP_YEAR, &p.m_nSampYear, 1980, 2038, 60},   {ID_SAMP_HOUR, &p.m_nSampHour, 0, 23, 40},
                    {ID_SAMP_MINUTE, &p.m_nSampMinute, 0, 59, 40},    {ID_SAMP_SECOND, &p.m_nSampSecond, 0, 59, 40}};
    auto* when = new wxBoxSizer(wxHORIZONTAL);
    when->Add(Label(this, "Дата и время отбора:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    const char* separators[] = {".", ".", "   ", ":", ":", ""};
    for (size_t i = 0; i < 6; ++i) {
        wxTextCtrl* e = edit(sampling[i].id, sampling[i].width);
        e->SetValidator(integer(sampling[i].value, sampling[i].min, sampling[i].max));
        when->Add(e, 0, wxALIGN_CENTER_VERTICAL);
        // The last separator is empty, so no label follows the seconds.
        if (*separators[i]) when->Add(Label(this, separators[i]), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    }
    m_cbStation = new CSmartList(this, ID_STATION, wxString(), wxDefaultPosition, wxSize(200, -1));
    m_cbStation->SetMaxLength(kStationChars);
    m_cbPlace = new CSmartList(this, ID_PLACE, wxString(), wxDefaultPosition, wxSize(200, -1));
    m_cbPlace->SetMaxLength(kPlaceChars);
    auto* where = row({Label(this, "Пункт отбора:"), m_cbStation, Label(this, "Точка отбора:"), m_cbPlace});

    // The method and the run.
    auto* method = edit(ID_METHOD, 220);
    // With no filter the validator accepts any text and serves only to carry it to and from the
    // record.
    method->SetValidator(wxTextValidator(wxFILTER_NONE, &p.m_strMethod));
    auto* methodRow = row({Label(this, "МЕТОД:"), method, new wxButton(this, ID_CHOOSE_METHOD, U("Выбрать другой метод")),
                           new wxButton(this, ID_OPEN_METHOD, U("Открыть метод"))});
    m_calibration = new wxCheckBox(this, ID_CALIBRATION, U("Градуировочная"));
    auto* run = row({Label(this, "Продолж.:"), shown(ID_DURATION, 60), Label(this, "мин"), m_calibration,
                     Label(this, "Виала:"), shown(ID_VIAL, 40), Label(this, "Номер в серии:"), shown(ID_NUMBER_IN_SERIES, 40)});
    m_cbOperator = new wxComboBox(this, ID_OPERATOR, wxString(), wxDefaultPosition, wxSize(200, -1), 0, nullptr,
                                  wxCB_DROPDOWN);
    m_cbOperator->SetMaxLength(kOperatorChars);
    auto* detector = edit(ID_DETECTOR, 180);
    detector->SetValidator(wxTextValidator(wxFILTER_NONE, &p.m_strDetector));
    auto* who = row({Label(this, "Оператор:"), m_cbOperator, Label(this, "&Детектор:"), detector});

    // The column.
    auto* column = edit(ID_COLUMN, 180);
    column->SetValidator(wxTextValidator(wxFILTER_NONE, &p.m_strColumn));
    auto* columnNumber = edit(ID_COLUMN_NUMBER, 50);
    columnNumber->SetValidator(CIntTextValidator<int>(&p.m_nColumnNumber));
    auto* diameter = edit(ID_INNER_DIAMETER, 60);
    diameter->SetValidator(number(&p.m_dInnerDiameter));
    auto* length = edit(ID_COLUMN_LENGTH, 60);
    length->SetValidator(number(&p.m_dColumnLength));
    auto* fraction = edit(ID_FRACTION, 60);
    fraction->SetValidator(number(&p.m_dFraction));
    auto* columnRow = row({Label(this, "Колонка:"), column, Label(this, "Номер:"), columnNumber});
    auto* columnSizes = row({Label(this, "Диаметр внутренний:"), diameter, Label(this, "мм"), Label(this, "Длина:"),
                             length, Label(this, "м"), Label(this, "Фракция:"), fraction, Label(this, "мм")});
    auto* baseline = row({Label(this, "Шум:"), shown(ID_NOISE, 70), Label(this, "мВ"), Label(this, "Дрейф:"),
                          shown(ID_DRIFT, 70), Label(this, "мВ/ч")});

    // The liquid layout.
    auto* liquid = new wxFlexGridSizer(11, wxSize(4, 4));
    // The label ids run on from their first one: for the eluent 2409 to 2411 for the names and
    // 2416 to 2418 for the units, for the reagent 2413 to 2415 and 2419 to 2421. They must agree
    // with kLiquidLabels, because ShowLayout finds the labels by these ids and uses the result
    // directly.
    const struct {
        int label, edit;
        const char* text;
        wxString* value;
        int flowLabel;
        int edits[3];  // flow, pressure, temperature
        double* numbers[3];
        int units;
    } liquids[] = {{ID_ELUENT_LABEL, ID_ELUENT, "ЭЛЮЕНТ:", &p.m_strEluent, 2409,
                    {ID_ELUENT_FLOW, ID_ELUENT_PRESSURE, ID_ELUENT_TEMP},
                    {&p.m_dEluentFlow, &p.m_dEluentPressure, &p.m_dEluentTemp}, 2416},
                   {ID_REAGENT_LABEL, ID_REAGENT, "РЕАГЕНТ:", &p.m_strReagent, 2413,
                    {ID_REAGENT_FLOW, ID_REAGENT_PRESSURE, ID_REAGENT_TEMP},
                    {&p.m_dReagentFlow, &p.m_dReagentPressure, &p.m_dReagentTemp}, 2419}};
    const char* numberLabels[] = {"Поток:", "Давление:", "Темп.:"};
    const char* units[] = {"мл/мин", "МПа", "°C"};
    for (const auto& l : liquids) {
        liquid->Add(Label(this, l.text, l.label), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* text = edit(l.edit, 160);
        text->SetValidator(wxTextValidator(wxFILTER_NONE, l.value));
        liquid->Add(text, 0, wxALIGN_CENTER_VERTICAL);
        for (int i = 0; i < 3; ++i) {
            liquid->Add(Label(this, numberLabels[i], l.flowLabel + i), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 6);
            wxTextCtrl* value = edit(l.edits[i], 60);
            value->SetValidator(number(l.numbers[i]));
            liquid->Add(value, 0, wxALIGN_CENTER_VERTICAL);
            liquid->Add(Label(this, units[i], l.units + i), 0, wxALIGN_CENTER_VERTICAL);
        }
    }
    // The gas layout in the same place.
    auto* gas = new wxFlexGridSizer(2, wxSize(10, 2));
    gas->AddGrowableCol(0);
    gas->AddGrowableCol(1);
    gas->Add(Label(this, "Газовые параметры", ID_GAS_LABEL));
    gas->Add(Label(this, "Температурные параметры", ID_TEMPERATURES_LABEL));
    auto* gasText = new wxTextCtrl(this, ID_GAS, wxString(), wxDefaultPosition, wxSize(-1, 70), wxTE_MULTILINE);
    // The gas layout keeps its text in the same member as the eluent of the liquid layout, and the
    // temperatures share theirs with the reagent. Only the controls of the current layout may
    // therefore be exchanged, see ExchangedControls.
    gasText->SetValidator(wxTextValidator(wxFILTER_NONE, &p.m_strEluent));
    auto* temperatures = new wxTextCtrl(this, ID_TEMPERATURES, wxString(), wxDefaultPosition, wxSize(-1, 70), wxTE_MULTILINE);
    temperatures->SetValidator(wxTextValidator(wxFILTER_NONE, &p.m_strReagent));
    gas->Add(gasText, 1, wxEXPAND);
    gas->Add(temperatures, 1, wxEXPAND);
    auto* conditions = new wxBoxSizer(wxVERTICAL);
    conditions->Add(liquid, 0, wxEXPAND);
    conditions->Add(gas, 1, wxEXPAND);

    // Buttons.
    m_kind = new wxButton(this, ID_KIND, U("Газовый ->жидкостный"));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_COMMENT, U("&Комментарий")), 0, wxRIGHT, 5);
    buttons->Add(m_kind, 0);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("&Отмена")), 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, wxID_HELP, U("&Справка")), 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    const int flags = wxEXPAND | wxLEFT | wxRIGHT | wxTOP;
    top->Add(analysis, 0, flags, 10);
    top->Add(row({Label(this, "ПРОБА:"), m_cbSample}), 0, flags, 10);
    top->Add(quantities, 0, flags, 8);
    top->Add(when, 0, flags, 8);
    top->Add(where, 0, flags, 8);
    top->Add(methodRow, 0, flags, 8);
    top->Add(run, 0, flags, 8);
    top->Add(who, 0, flags, 8);
    top->Add(columnRow, 0, flags, 8);
    top->Add(columnSizes, 0, flags, 8);
    top->Add(baseline, 0, flags, 8);
    top->Add(conditions, 1, flags, 8);
    top->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizer(top);
    Fit();  // room for either layout
    // Comes after Fit, since hidden controls take no room in a sizer and the window would be
    // measured for one layout only.
    ShowLayout(true);
}

// The part of the preparation that is done once per window, at its first showing: it ties the
// lists to the journal and fills them. Prepare copies the document's passport afterwards, so what
// LoadFromTempFile does to it shows up in the window.
void CPassportDlg::InitWindow() {
    m_bInitialized = true;
    m_pDoc->GetPassport().LoadFromTempFile();
    wxBusyCursor wait;
    m_cbStation->SetRecordset(&m_setStation).SetTextField(&m_setStation.m_Station).SetKeyField(&m_setStation.m_KeyStation);
    // No key field for the points: only the key of a station is asked for in this dialog.
    m_cbPlace->SetRecordset(&m_setPlace).SetTextField(&m_setPlace.m_Place);
    m_cbStation->ChangeValue(m_pDoc->GetPassport().m_strStation);
    RefillStations();
    // The same value as wxNOT_FOUND. The first station that FillControls selects thus counts as a
    // change and brings in its points.
    m_nLastStationSel = -1;
    const struct {
        wxComboBox* combo;
        const char* key;
    } recent[] = {{m_cbSample, CPassport::kSampleListKey}, {m_cbOperator, CPassport::kOperatorListKey}};
    // Appended here and not in FillControls, which runs repeatedly and would add the same values
    // again.
    for (const auto& r : recent)
        for (const CRecentValue& v : CPassport::LoadRecentList(r.key)) r.combo->Append(v.text);
}

bool CPassportDlg::Prepare() {
    if (!m_bInitialized) InitWindow();
    m_passport = m_pDoc->GetPassport();
    // Comes before FillControls, because the method may change m_dKind, and the kind decides which
    // layout is shown and which fields are filled.
    UpdateQuantityFields();
    FillControls();
    return true;
}

// ---- Controls and the record -----------------------------------------------------------

void CPassportDlg::ShowLayout(bool gas) {
    for (int id : kLiquidLabels) FindWindow(id)->Show(!gas);
    for (int id : kLiquidEdits) FindWindow(id)->Show(!gas);
    for (int id : kGasControls) FindWindow(id)->Show(gas);
    // The button names the present kind first and then the one a click leads to.
    m_kind->SetLabel(gas ? U("Газовый ->жидкостный") : U("Жидкостный ->газовый"));
    // The two layouts take turns in the same place, so the sizers have to be worked out anew after
    // controls are hidden or shown.
    Layout();
}

// The controls whose validators carry values, for the current kind only. The gas fields and the
// eluent and reagent fields write to the same two strings; exchanging both sets would let the
// hidden one overwrite what was typed in the visible one. The combo boxes are absent, since they
// are read and written by hand.
std::vector<wxWindow*> CPassportDlg::ExchangedControls() const {
    std::vector<int> ids = {ID_VOLUME,      ID_DILUTION,      ID_NORM,        ID_SAMP_DAY, ID_SAMP_MONTH,
                            ID_SAMP_YEAR,   ID_SAMP_HOUR,     ID_SAMP_MINUTE, ID_SAMP_SECOND, ID_METHOD,
                            ID_DETECTOR,    ID_COLUMN,        ID_COLUMN_NUMBER, ID_INNER_DIAMETER, ID_COLUMN_LENGTH,
                            ID_FRACTION};
    if (m_passport.IsGas())
        ids.insert(ids.end(), {ID_GAS, ID_TEMPERATURES});
    else
        ids.insert(ids.end(), std::begin(kLiquidEdits), std::end(kLiquidEdits));
    std::vector<wxWindow*> controls;
    for (int id : ids) controls.push_back(FindWindow(id));
    return controls;
}

void CPassportDlg::FillControls() {
    CPassport& p = m_passport;
    m_strAnalysisName = p.m_strFileName.empty() ? wxString() : wxFileName(p.m_strFileName).GetName();
    const wxDateTime sampling(static_cast<time_t>(p.m_timeSampling));
    // The sampling time is split into the six numbers the validators point to, so this has to
    // happen before the transfer at the end. GetMonth counts from 0.
    p.m_nSampDay = sampling.GetDay();
    p.m_nSampMonth = static_cast<int>(sampling.GetMonth()) + 1;
    p.m_nSampYear = sampling.GetYear();
    p.m_nSampHour = sampling.GetHour();
    p.m_nSampMinute = sampling.GetMinute();
    p.m_nSampSecond = sampling.GetSecond();
    m_strAnalysisDate = LocalTimeText(p.m_timeAnalysis, "%d.%m.%y  %H:%M:%S");

    const struct {
        int id;
        wxString text;
    } statics[] = {{ID_ANALYSIS_NAME, m_strAnalysisName},
                   {ID_FILE_NAME, p.m_strFileName},
                   {ID_ANALYSIS_DATE, m_strAnalysisDate},
                   {ID_ANALYSIS_KEY, FormatC("%d", p.m_nAnalysisKey)},
                   {ID_DURATION, FormatC("%.15g", p.m_dDuration)},
                   {ID_VIAL, FormatC("%d", p.m_nVial)},
                   {ID_NUMBER_IN_SERIES, FormatC("%d", p.m_nNumberInSeries)},
                   {ID_NOISE, FormatC("%.3f", p.m_dNoise)},
                   {ID_DRIFT, FormatC("%.1f", p.m_dDrift)}};
    // SetLabelText shows an ampersand in a file name as it is; SetLabel would take it for the mark
    // of a shortcut key.
    for (const auto& s : statics) static_cast<wxStaticText*>(FindWindow(s.id))->SetLabelText(s.text);

    m_cbSample->ChangeValue(p.m_strSample);
    m_cbOperator->ChangeValue(p.m_strOperator);
    m_calibration->SetValue(p.m_bCalibration != 0);
    // ChangeValue sends no event, so the points are refreshed by an explicit call. The station
    // comes first: its selection decides which points are listed, and the passport's point can be
    // looked up only in that list.
    m_cbStation->ChangeValue(p.m_strStation);
    SelectEqualItem(m_cbStation);
    OnStationChanged();
    m_cbPlace->ChangeValue(p.m_strPlace);
    SelectEqualItem(m_cbPlace);
    ShowLayout(p.IsGas());
    for (wxWindow* control : ExchangedControls()) control->GetValidator()->TransferToWindow();
}

// Reads the window into m_passport and stops at the first value that is refused. Fields read
// before that stay changed in the copy, while the document's passport is untouched. OnOK,
// OnToggleKind and OnCalibrationCheck begin with it and give up when it answers false.
bool CPassportDlg::TakeControls() {
    CPassport& p = m_passport;
    for (wxWindow* control : ExchangedControls()) {
        wxValidator* validator = control->GetValidator();
        // Validate comes first, so a value out of range is not carried into the record.
        if (!validator->Validate(this) || !validator->TransferFromWindow()) return false;
    }
    const wxString sample = m_cbSample->GetValue(), station = m_cbStation->GetValue(), place = m_cbPlace->GetValue(),
                   oper = m_cbOperator->GetValue();
    if (!CheckMaxChars(m_cbSample, sample, kSampleChars) || !CheckMaxChars(m_cbStation, station, kStationChars) ||
        !CheckMaxChars(m_cbPlace, place, kPlaceChars) || !CheckMaxChars(m_cbOperator, oper, kOperatorChars))
        return false;
    // Set before CheckStationAndPlace, which takes the names of the station and the point from the
    // record and not from the controls.
    p.m_strSample = sample;
    p.m_strStation = station;
    p.m_strPlace = place;
    p.m_strOperator = oper;
    p.m_bCalibration = m_calibration->GetValue() ? 1 : 0;
    if (!CheckStationAndPlace()) return false;
    p.m_timeSampling = LocalTime(p.m_nSampDay, p.m_nSampMonth, p.m_nSampYear, p.m_nSampHour, p.m_nSampMinute,
                                 p.m_nSampSecond);
    return true;
}

// ---- Station and point -------------------------------------------------------------------

void CPassportDlg::CloseSets() {
    // The sets may be open or closed here, depending on what happened before: this runs on OK, on
    // destruction and after a database error.
    if (m_setStation.IsOpen()) m_setStation.Close();
    if (m_setPlace.IsOpen()) m_setPlace.Close();
}

void CPassportDlg::RefillStations() {
    m_cbStation->Fill();
    // Filling comes first and the empty item is put on top afterwards, so the journal's stations
    // start at position 1.
    InsertEmptyItem(m_cbStation);
}

void CPassportDlg::RefillPoints(int32_t stationKey) {
    wxBusyCursor wait;
    // The station's key is in place before Fill reads the points.
    m_setPlace.m_QueryStation = stationKey;
    m_cbPlace->Fill();
    InsertEmptyItem(m_cbPlace);
}

// Brings the list of points in line with the selected station. It is called after a choice, after
// the station field loses the focus and from FillControls.
void CPassportDlg::OnStationChanged() {
    // A call put off by CallAfter can arrive after DetachDocument, while the window waits for its
    // deletion.
    if (!m_pDoc) return;
    const int s = m_cbStation->GetSelection();
    // Merely leaving the field with the same station selected does not read the points again.
    if (s == m_nLastStationSel) return;
    // A station typed in that the list does not have has no points to offer; the text already in
    // the point field is kept.
    if (s == wxNOT_FOUND) {
        ClearItemsKeepText(m_cbPlace);
        InsertEmptyItem(m_cbPlace);
    } else {
        RefillPoints(m_cbStation->GetItemKey(static_cast<unsigned>(s)));
    }
    m_nLastStationSel = s;
}

// Offers to add an unknown station or point to the journal. addPoint tells whether the point will
// be stored, checkPoint whether the user is still to be asked about it. The answer is false only
// when the user cancels a question; a database error is reported, and the passport is accepted all
// the same, since it keeps the names as text.
bool CPassportDlg::CheckStationAndPlace() {
    CPassport& p = m_passport;
    bool addPoint = false;
    bool checkPoint = true;
    try {
        if (m_cbStation->GetSelection() == wxNOT_FOUND && !p.m_strStation.empty()) {
            // A text that begins a listed station, such as "Nor" with "North" in the list, is
            // accepted without a question and adds nothing; its point is not asked about either.
            if (FindPrefixItem(m_cbStation, p.m_strStation) != wxNOT_FOUND) {
                checkPoint = false;
            } else {
                switch (TalveroMessageBox(FormatMessageStr(IDS_ASK_ADD_STATION, p.m_strStation),
                                          MB_YESNOCANCEL | MB_ICONQUESTION)) {
                    case IDYES:
                        m_setStation.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
                        m_setStation.AddNew();
                        m_setStation.m_Station = p.m_strStation;
                        m_setStation.Update();
                        m_setStation.Close();
                        // The user has agreed to the station, so its point is stored along with it
                        // without a second question.
                        addPoint = true;
                        checkPoint = false;
                        // Reads the list anew, because the key of the added station is taken from
                        // the list's selection below.
                        RefillStations();
                        break;
                    case IDNO:
                        // A station that is not in the journal has no key under which a point
                        // could be stored.
                        checkPoint = false;
                        break;
                    default:
                        return false;
                }
            }
        }
        // A point belongs to a station, so without one there is nothing to ask or add.
        if (p.m_strStation.empty()) addPoint = checkPoint = false;
        if (checkPoint && m_cbPlace->GetSelection() == wxNOT_FOUND && !p.m_strPlace.empty()) {
            if (FindPrefixItem(m_cbPlace, p.m_strPlace) != wxNOT_FOUND) {
                addPoint = false;
            } else {
                switch (TalveroMessageBox(FormatMessageStr(IDS_ASK_ADD_PLACE, p.m_strPlace, p.m_strStation),
                                          MB_YESNOCANCEL | MB_ICONQUESTION)) {
                    case IDYES:
                        addPoint = true;
                        break;
                    case IDNO:
                        addPoint = false;
                        break;
                    default:
                        return false;
                }
            }
        }
        // Undoes the consent that came with a new station when no point was entered.
        if (p.m_strPlace.empty()) addPoint = false;
        const int station = m_cbStation->GetSelection();
        // The key comes from the selected item, so the point is added only if the list has a
        // station selected by now.
        if (addPoint && station != wxNOT_FOUND) {
            const int32_t stationKey = m_cbStation->GetItemKey(static_cast<unsigned>(station));
            m_setPlace.Open(CDaoRecordset::dbOpenDynaset, nullptr, CDaoRecordset::dbAppendOnly);
            m_setPlace.AddNew();
            m_setPlace.m_Station = stationKey;
            m_setPlace.m_Place = p.m_strPlace;
            m_setPlace.Update();
            m_setPlace.Close();
            RefillPoints(stationKey);
            // The points have just been read for this station; remembering it spares
            // OnStationChanged a second reading.
            m_nLastStationSel = station;
        }
    } catch (const CDaoException& e) {
        // An error can strike between Open and Close, so the sets are closed before the message; a
        // later attempt can open them again.
        CloseSets();
        e.ReportError();
    }
    return true;
}

// ---- Quantities -----------------------------------------------------------------------------

void CPassportDlg::UpdateQuantityFields() {
    CMethodSheet sheet;
    // Without a method, or when it does not load, the kind and the quantity fields stay as they
    // are; only the station and point below are updated.
    if (!m_passport.m_strMethod.empty() && sheet.LoadMethod(m_passport.m_strMethod)) {
        // Whatever is not marked as liquid in the method counts as gas.
        m_passport.m_dKind = sheet.m_capturePage.m_nPassportKind != CMtdCapture::PassportLiquid ? CPassport::kKindGas
                                                                                               : CPassport::kKindLiquid;
        const CQuantityFields fields =
            CPassport::QuantityFieldsFor(sheet.m_calcPage.m_nCalcMethod, sheet.m_dopCalcPage.m_nExtraCalc,
                                         m_passport.m_bCalibration != 0, GetProgrammSetup().GetSpecialVersion());
        const struct {
            const CQuantityField& field;
            int label, edit;
        } controls[] = {{fields.volume, ID_VOLUME_LABEL, ID_VOLUME},
                        {fields.dilution, ID_DILUTION_LABEL, ID_DILUTION},
                        {fields.norm, ID_NORM_LABEL, ID_NORM}};
        for (const auto& c : controls) {
            auto* label = static_cast<wxStaticText*>(FindWindow(c.label));
            // An empty label in the answer means the caption stays, not that it is cleared.
            if (!c.field.label.empty()) label->SetLabelText(c.field.label);
            label->Show(c.field.shown);
            FindWindow(c.edit)->Show(c.field.shown);
        }
    }
    const bool calibration = m_passport.m_bCalibration != 0;
    // A calibration run is not tied to a sampling place. The fields are only disabled: their texts
    // remain, and TakeControls still reads them.
    m_cbStation->Enable(!calibration);
    m_cbPlace->Enable(!calibration);
    Layout();
}

// ---- Buttons ---------------------------------------------------------------------------------

void CPassportDlg::OnComment() {
    // The comment has no control in this window. It is kept in m_passport, so cancelling the
    // passport drops it.
    CCommDlg dialog(this);
    dialog.m_strText = m_passport.m_strComment;
    if (dialog.ShowModal() == wxID_OK) m_passport.m_strComment = dialog.m_strText;
}

void CPassportDlg::OnChooseMethod() {
    CMtdSelect chooser(this);
    if (chooser.DoSelect(false) != IDOK || chooser.m_strSelected.empty()) return;
    m_passport.m_strMethod = chooser.m_strSelected;
    static_cast<wxTextCtrl*>(FindWindow(ID_METHOD))->ChangeValue(m_passport.m_strMethod);
    if (!m_pDoc) return;
    // Passed on without waiting for OK, because ReloadMethod works on the document. A later cancel
    // of the window does not take the choice back.
    m_pDoc->GetPassport().m_strMethod = m_passport.m_strMethod;
    m_pDoc->ReloadMethod(nullptr, false);
}

void CPassportDlg::OnOpenMethod() {
    if (m_passport.m_strMethod.empty()) return;
    CMethodSheet sheet;
    if (!sheet.LoadMethod(m_passport.m_strMethod)) return;
    // The editor runs first, as an argument, and its result tells the reload what happened.
    CTalveroDoc::ReloadAfterMethodEdit(m_passport.m_strMethod, RunMethodEditor(this, sheet));
}

void CPassportDlg::OnToggleKind() {
    // Typed values are taken first, since FillControls rewrites the controls from the record and
    // would lose them.
    if (!TakeControls()) return;
    // The two kinds are each other's negative, so the sign makes the switch. Any value other than
    // gas is first made liquid, so that the negation ends in one of the two.
    if (m_passport.m_dKind != CPassport::kKindGas) m_passport.m_dKind = CPassport::kKindLiquid;
    m_passport.m_dKind = -m_passport.m_dKind;
    FillControls();
}

void CPassportDlg::OnCalibrationCheck() {
    // UpdateQuantityFields reads the calibration mark from m_passport, so the box has to be taken
    // into it first.
    if (!TakeControls()) return;
    UpdateQuantityFields();
}

void CPassportDlg::OnOK() {
    if (!m_pDoc || !TakeControls()) return;
    // Starts from the document's passport and merges the window's fields into it, so that values
    // the window does not own are kept from the document.
    CPassport result = m_pDoc->GetPassport();
    result.TakeWindowFields(m_passport);
    wxString error;
    // Written before the document is touched: if this fails, the document keeps its passport and
    // the window stays open with what was typed.
    if (!result.WriteTempFile(&error)) {
        TalveroMessageBox(U("Шаблон паспорта не записан.\n") + error, MB_OK | MB_ICONERROR);
        return;
    }
    CloseSets();
    m_pDoc->GetPassport() = result;
    m_pDoc->SetModifiedFlag();
    // Needs the new passport in place, and the views are refreshed only after it, so they show the
    // new results. A calibration document skips it.
    if (!m_pDoc->IsCalibration()) m_pDoc->RecalculateConcentrations();
    CPassport::AddRecentValue(result.m_strSample, CPassport::kSampleListKey);
    CPassport::AddRecentValue(result.m_strOperator, CPassport::kOperatorListKey);
    m_pDoc->UpdateAllViews();
    EndDialog(wxID_OK);
}
