/*
 * Shows and edits the state of a detector verification in a single window and starts its protocol.
 * Edits travel one way: ReadControls copies the controls into the model, the model picks the test
 * case or recomputes, and the Fill, UpdateLabels and UpdateResults methods put the outcome back on
 * the screen. The lists depend on the test case, so a handler that changes the norm set or the
 * detector must select the test case before it refills them. The report is built from the model
 * together with the texts read back from the results grid. The few inputs kept in the options are
 * saved at each change of a limit input and again when the window closes.
 */
#include "reports/verification/ui/PoverkaDlg.h"

#include <ctime>

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/ui/JournalUi.h"
#include "reports/ui/ToolWindow.h"
#include "reports/web/ui/WebDoc.h"
#include "ui/DocFrames.h"
#include "ui/GridCtrl.h"
#include "ui/NumberValidators.h"
#include "views/ui/OpenChrmDlg.h"
#include "views/ui/TemplateDocuments.h"

// The open window, or null. The constructor sets it; OnClose and the destructor clear it.
CPoverkaDlg* g_pPoverkaDlg = nullptr;

namespace {

// The number fields in the order the controls are read, with their members.
struct CNumberField {
    // Ties a text control to a model member. The table drives the validators, the reading and the
    // writing alike, so a new entry needs a control made in BuildControls, or FindWindow returns
    // null. It also needs its id in one of the two lists below, or typing in it is not noticed.
    int id;
    double CPoverkaModel::*member;
};
// The order matters when an entry is bad: ReadControls stops at the first field that does not
// validate, and the ones after it keep their old values in the model.
constexpr CNumberField kNumberFields[] = {
    {CPoverkaDlg::IDC_SPLIT_RATIO, &CPoverkaModel::m_dSplitRatio},
    {CPoverkaDlg::IDC_CONCENTRATION, &CPoverkaModel::m_dConcentration},
    {CPoverkaDlg::IDC_FLOW, &CPoverkaModel::m_dFlow},
    {CPoverkaDlg::IDC_VOLUME, &CPoverkaModel::m_dVolume},
    {CPoverkaDlg::IDC_DOSE_PRESSURE, &CPoverkaModel::m_dDosePressure},
    {CPoverkaDlg::IDC_VALVE_TEMP, &CPoverkaModel::m_dValveTemp},
    {CPoverkaDlg::IDC_MAINS_VOLTAGE, &CPoverkaModel::m_dMainsVoltage},
    {CPoverkaDlg::IDC_MAINS_FREQUENCY, &CPoverkaModel::m_dMainsFrequency},
    {CPoverkaDlg::IDC_ATM_PRESSURE, &CPoverkaModel::m_dAtmPressure},
    {CPoverkaDlg::IDC_AMBIENT_TEMP, &CPoverkaModel::m_dAmbientTemp},
};

// The inputs of the detection limit: a change recomputes the results.
constexpr int kLimitInputs[] = {CPoverkaDlg::IDC_SPLIT_RATIO, CPoverkaDlg::IDC_CONCENTRATION, CPoverkaDlg::IDC_FLOW,
                                CPoverkaDlg::IDC_VOLUME,      CPoverkaDlg::IDC_DOSE_PRESSURE, CPoverkaDlg::IDC_VALVE_TEMP};
// The other inputs: a change is only read.
constexpr int kOtherInputs[] = {CPoverkaDlg::IDC_DEVICE_NUMBER,   CPoverkaDlg::IDC_DETECTOR_NUMBER,
                                CPoverkaDlg::IDC_CHANNEL_NUMBER,  CPoverkaDlg::IDC_MAINS_VOLTAGE,
                                CPoverkaDlg::IDC_MAINS_FREQUENCY, CPoverkaDlg::IDC_ATM_PRESSURE,
                                CPoverkaDlg::IDC_AMBIENT_TEMP};

// Replaces the items of a list; the selection is then the caller's.
void SetItems(wxChoice* choice, const std::vector<wxString>& items) {
    // Clear also drops the selection. Filling and selecting from code raise no wxEVT_CHOICE, so
    // the handlers can refill lists without calling each other.
    choice->Clear();
    for (const wxString& item : items) choice->Append(item);
}

// Selects the entry, or none when it is out of range.
void SelectEntry(wxChoice* choice, int entry) {
    // The model's -1 for none chosen ends here as wxNOT_FOUND, and so does an entry past the end,
    // such as 2 in a list of two.
    choice->SetSelection(entry >= 0 && entry < static_cast<int>(choice->GetCount()) ? entry : wxNOT_FOUND);
}

// A label whose text changes: as wide as the longest of its texts.
wxStaticText* VariableLabel(wxWindow* parent, int id, const char* longest) {
    auto* label = new wxStaticText(parent, id, U(longest));
    // Measured while the label still holds its longest text. With the size fixed and automatic
    // resizing off, later SetLabel calls do not shift the fields beside it.
    const wxSize size = label->GetBestSize();
    label->SetWindowStyle(label->GetWindowStyle() | wxST_NO_AUTORESIZE);
    label->SetMinSize(size);
    return label;
}

}  // namespace

void ShowPoverkaDlg(const wxString& programFolder) {
    // The factory only constructs; the constructor itself records the new window in g_pPoverkaDlg.
    ShowToolWindow(g_pPoverkaDlg, [&](wxWindow* parent) { return new CPoverkaDlg(parent, programFolder); });
}

CPoverkaDlg::CPoverkaDlg(wxWindow* parent, const wxString& programFolder)
    : CFormDialog(parent, IDD, U("Поверка"), true, wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxMAXIMIZE_BOX),
      m_model(programFolder) {
    wxASSERT_MSG(!g_pPoverkaDlg, "one verification window at a time");
    g_pPoverkaDlg = this;
    SetIconId(wxART_TICK_MARK);
    // Has to come before WriteControls, which copies the model's values into the controls.
    m_model.LoadInputs(GetProgrammSetup());
    BuildControls();

    // The list widens with the window, the results grow both ways; the
    // buttons beside them keep to the right edge, Закрыть to the corner.
    AddResizeControl(IDC_LIST, RESIZE_GROW, RESIZE_KEEP);
    AddResizeControl(IDC_RESULTS, RESIZE_GROW, RESIZE_GROW);
    for (int id : {IDC_ADD, IDC_DELETE, IDC_DELETE_ALL, IDC_OPEN, IDC_ZERO_LINE_BUTTON, IDC_REPORT})
        AddResizeControl(id, RESIZE_MOVE, RESIZE_KEEP);
    AddResizeControl(IDC_ZERO_LINE, RESIZE_GROW, RESIZE_KEEP);
    AddResizeControl(IDC_CLOSE, RESIZE_MOVE, RESIZE_MOVE);

    // The lists are filled before WriteControls, because an entry can be selected only once it
    // exists. FillMixtureCombo also sets the model's mixture, which WriteControls then looks up by
    // its text.
    FillDetectorCombo();
    FillMixtureCombo();
    UpdateLabels();
    WriteControls();

    // The handlers are bound after the first fill. Bound earlier, a text event raised while the
    // controls are being written could run OnLimitInputChanged, which would read half-filled
    // fields and save them to the options.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAdd(); }, IDC_ADD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, IDC_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAll(); }, IDC_DELETE_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); }, IDC_OPEN);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnZeroLine(); }, IDC_ZERO_LINE_BUTTON);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnReport(); }, IDC_REPORT);
    // Закрыть, Esc and Enter end the window.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, IDC_CLOSE);
    // Close() raises this event, so the button and the window's own close box both end in OnClose.
    Bind(wxEVT_CLOSE_WINDOW, &CPoverkaDlg::OnClose, this);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnNormSetChanged(); }, IDC_NORM_SET);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDetectorChanged(); }, IDC_DETECTOR);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnDosingChanged(); }, IDC_DOSING);
    Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ReadControls(); }, IDC_MIXTURE);
    // Text events come with each edit, so the limit is recomputed while the user types, not when
    // the field is left.
    for (int id : kLimitInputs) Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnLimitInputChanged(); }, id);
    for (int id : kOtherInputs) Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ReadControls(); }, id);
}

CPoverkaDlg::~CPoverkaDlg() {
    // m_images is a member and is destroyed before the base class deletes the child controls, so
    // the list must let go of the images first.
    if (m_list) m_list->SetImageList(nullptr);
    // Compared with this because a new window may already be open while the closed one still waits
    // for deletion; its pointer must not be cleared.
    if (g_pPoverkaDlg == this) g_pPoverkaDlg = nullptr;
}

// Creates the controls and their layout but leaves the inputs empty. The validators come last
// because they look the controls up by id.
void CPoverkaDlg::BuildControls() {
    const int gap = FromDIP(5);
    const auto label = [this](const char* text, int id = wxID_ANY) { return new wxStaticText(this, id, U(text)); };
    const auto edit = [this](int id) { return new wxTextCtrl(this, id, wxString(), wxDefaultPosition, FromDIP(wxSize(90, -1))); };

    m_normSet = new wxChoice(this, IDC_NORM_SET);
    // Entries are added in set order, so the selected index is the norm set number itself and
    // ReadControls stores it without conversion.
    for (int set = 0; set < kPoverkaNormSets; ++set) m_normSet->Append(GetPoverkaNormSetName(set));
    m_detector = new wxChoice(this, IDC_DETECTOR, wxDefaultPosition, FromDIP(wxSize(330, -1)));
    m_dosing = new wxChoice(this, IDC_DOSING, wxDefaultPosition, FromDIP(wxSize(190, -1)));
    // The entries of the window's template until the first change of norm set or detector.
    SetItems(m_dosing, {U("испаритель"), U("испаритель капиллярный")});
    m_mixture = new wxChoice(this, IDC_MIXTURE, wxDefaultPosition, FromDIP(wxSize(190, -1)));

    auto* choices = new wxFlexGridSizer(2, gap, 2 * gap);
    choices->AddGrowableCol(1);
    choices->Add(label("Нормативы"), 0, wxALIGN_CENTRE_VERTICAL);
    choices->Add(m_normSet, 0, wxEXPAND);
    choices->Add(label("Детектор:"), 0, wxALIGN_CENTRE_VERTICAL);
    auto* detectorRow = new wxBoxSizer(wxHORIZONTAL);
    detectorRow->Add(m_detector, 1, wxALIGN_CENTRE_VERTICAL);
    detectorRow->Add(label("Дозатор"), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2 * gap);
    detectorRow->Add(m_dosing, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, gap);
    detectorRow->Add(label("Смесь"), 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, 2 * gap);
    detectorRow->Add(m_mixture, 0, wxALIGN_CENTRE_VERTICAL | wxLEFT, gap);
    choices->Add(detectorRow, 0, wxEXPAND);

    // The sample and the instrument on the left, the conditions in the middle, the column and parameters on the right.
    m_deviceNumber = edit(IDC_DEVICE_NUMBER);
    m_channelNumber = edit(IDC_CHANNEL_NUMBER);
    m_detectorNumber = edit(IDC_DETECTOR_NUMBER);
    auto* sample = new wxFlexGridSizer(2, gap, gap);
    // Two cells for each call, which matches the two columns of the sizers; an odd number of cells
    // would shift all later captions.
    const auto addField = [&](wxFlexGridSizer* sizer, wxWindow* caption, wxWindow* field) {
        sizer->Add(caption, 0, wxALIGN_CENTRE_VERTICAL);
        sizer->Add(field, 0, wxALIGN_CENTRE_VERTICAL);
    };
    addField(sample, label("Номер прибора"), m_deviceNumber);
    addField(sample, label("Номер канала"), m_channelNumber);
    addField(sample, label("Номер детектора"), m_detectorNumber);
    addField(sample, label("Коэффициент деления пробы    1:"), edit(IDC_SPLIT_RATIO));
    addField(sample, VariableLabel(this, IDC_CONCENTRATION_LABEL, "Концентрация сероводорода, мг/мл"),
             edit(IDC_CONCENTRATION));
    addField(sample, VariableLabel(this, IDC_FLOW_LABEL, "Расход газа-носителя, см3/мин"), edit(IDC_FLOW));
    addField(sample, VariableLabel(this, IDC_VOLUME_LABEL, "Объем пробы, мкл"), edit(IDC_VOLUME));

    auto* conditions = new wxFlexGridSizer(2, gap, gap);
    addField(conditions, label("Давление в дозе крана, мм.рт.ст."), edit(IDC_DOSE_PRESSURE));
    addField(conditions, label("Температура крана, °C"), edit(IDC_VALVE_TEMP));
    addField(conditions, label("Напряжение сети, В"), edit(IDC_MAINS_VOLTAGE));
    addField(conditions, label("Частота сети, Гц"), edit(IDC_MAINS_FREQUENCY));
    addField(conditions, label("Атмосферное давление, кПа"), edit(IDC_ATM_PRESSURE));
    addField(conditions, label("Температура окр. воздуха, °С"), edit(IDC_AMBIENT_TEMP));

    auto* params = new wxBoxSizer(wxVERTICAL);
    const auto addText = [&](wxWindow* caption, int id) {
        // Fixed width with an ellipsis: these texts come from the chromatograms and may be long,
        // and they must not widen the window.
        auto* text = new wxStaticText(this, id, wxString(), wxDefaultPosition, FromDIP(wxSize(240, -1)),
                                      wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
        params->Add(caption, 0, wxBOTTOM, gap / 2);
        params->Add(text, 0, wxLEFT | wxBOTTOM, gap);
    };
    addText(label("Колонка"), IDC_COLUMN_TEXT);
    addText(VariableLabel(this, IDC_GAS_PARAMS_CAPTION, "Температурные параметры"), IDC_GAS_PARAMS_TEXT);
    addText(VariableLabel(this, IDC_TEMP_PARAMS_CAPTION, "Температурные параметры"), IDC_TEMP_PARAMS_TEXT);

    auto* inputs = new wxBoxSizer(wxHORIZONTAL);
    inputs->Add(sample, 0);
    inputs->Add(conditions, 0, wxLEFT, 3 * gap);
    inputs->Add(params, 0, wxLEFT, 3 * gap);

    // The series with its buttons.
    m_images = MakeSeriesImages();
    m_list = new CGridCtrl(this, IDC_LIST, wxDefaultPosition, FromDIP(wxSize(500, 150)));
    // This column's text is more than display: together with the row data it is turned back into
    // the chromatogram's path by GetItemPath, so it must stay exactly as the model gave it.
    m_list->InsertColumn(COL_FILE, U("Файл"), wxALIGN_LEFT, 80);
    m_list->InsertColumn(COL_SAMPLE, U("Проба"), wxALIGN_LEFT, 80);
    m_list->InsertColumn(COL_TIME, U("Время"), wxALIGN_LEFT, 80);
    m_list->InsertColumn(COL_HEIGHT, U("Высота"), wxALIGN_LEFT, 80);
    m_list->InsertColumn(COL_AREA, U("Площадь"), wxALIGN_LEFT, 80);
    m_list->InsertColumn(COL_CONC, U("Концентрация"), wxALIGN_LEFT, 80);
    wxSizer* series = MakeSeriesRow(this, m_list, m_images.get(), gap);

    m_zeroLine = new wxTextCtrl(this, IDC_ZERO_LINE, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    auto* zero = new wxBoxSizer(wxHORIZONTAL);
    zero->Add(label("Нулевая линия"), 0, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
    zero->Add(m_zeroLine, 1, wxALIGN_CENTRE_VERTICAL | wxRIGHT, gap);
    zero->Add(new wxButton(this, IDC_ZERO_LINE_BUTTON, U("Нулевая")), 0, wxALIGN_CENTRE_VERTICAL);

    // The results.
    m_results = new CGridCtrl(this, IDC_RESULTS, wxDefaultPosition, FromDIP(wxSize(600, 170)));
    m_results->InsertColumn(COL_RESULT, U("Результат"), wxALIGN_LEFT, 140);
    m_results->InsertColumn(COL_ACTUAL, U("Фактически"), wxALIGN_RIGHT, 150);
    m_results->InsertColumn(COL_NORM, U("Норматив"), wxALIGN_RIGHT, 150);
    m_results->InsertColumn(COL_VERDICT, U("Поверка пройдена"), wxALIGN_LEFT, 150);
    // Rows are addressed by the model's result index in UpdateResults and GetGridTexts. Sorting by
    // a header click would put values beside the wrong label.
    m_results->SetNoSortHeader(true);
    // The rows are made once here with their labels; later updates only change the other three
    // columns.
    for (int row = 0; row < CPoverkaModel::kResultRows; ++row)
        m_results->InsertRow(row, CPoverkaModel::GetResultLabel(row));
    auto* resultButtons = new wxBoxSizer(wxVERTICAL);
    resultButtons->Add(new wxButton(this, IDC_REPORT, U("&Отчёт")), 0, wxEXPAND);
    resultButtons->AddStretchSpacer();
    auto* close = new wxButton(this, IDC_CLOSE, U("&Закрыть"));
    close->SetDefault();
    resultButtons->Add(close, 0, wxEXPAND);
    auto* results = new wxBoxSizer(wxHORIZONTAL);
    results->Add(m_results, 1, wxEXPAND | wxRIGHT, gap);
    results->Add(resultButtons, 0, wxEXPAND);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(choices, 0, wxEXPAND | wxALL, 2 * gap);
    all->Add(inputs, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    all->Add(series, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    all->Add(zero, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    all->Add(results, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2 * gap);
    // Fits the window to its contents and makes that its smallest size. The changing labels hold
    // their longest texts at this point, so their other texts fit too.
    SetSizerAndFit(all);
    SetEscapeId(IDC_CLOSE);

    // SetValidator keeps a clone, so the temporary may go. The clone holds a pointer into m_model,
    // which is why the model has to stay in place as long as the window is used.
    for (const CNumberField& field : kNumberFields)
        FindWindow(field.id)->SetValidator(CTextFormatValidator<double>(&(m_model.*field.member), "%.15g"));
}

// ---- Data exchange -----------------------------------------------------------------------------

bool CPoverkaDlg::ReadControls() {
    // The selections and plain texts are taken first and cannot fail, so a new norm set or
    // detector reaches the model even when a number field holds a bad entry. No selection gives
    // -1, the model's value for none chosen.
    m_model.m_nNormSet = m_normSet->GetSelection();
    m_model.m_nDetector = m_detector->GetSelection();
    m_model.m_nDosing = m_dosing->GetSelection();
    m_model.m_strDeviceNumber = m_deviceNumber->GetValue();
    m_model.m_strChannelNumber = m_channelNumber->GetValue();
    m_model.m_strDetectorNumber = m_detectorNumber->GetValue();
    for (const CNumberField& field : kNumberFields) {
        wxValidator* validator = FindWindow(field.id)->GetValidator();
        // Validated before the transfer, so a bad entry leaves the member at its last good value.
        // With a bad flow, the split ratio and concentration are already taken, while the volume,
        // the later numbers and the mixture are not read.
        if (!validator->Validate(this)) return false;
        validator->TransferFromWindow();
    }
    // Stored as text, not as an index, because the list differs from one test case to the next.
    m_model.m_strMixture = m_mixture->GetStringSelection();
    return true;
}

// Rewrites all inputs from the model, so edits not yet read are lost; call ReadControls first when
// the user may have typed something. The lists must already be filled.
void CPoverkaDlg::WriteControls() {
    // ChangeValue, unlike SetValue, raises no text event.
    m_zeroLine->ChangeValue(m_model.m_strZeroLine);
    SelectEntry(m_normSet, m_model.m_nNormSet);
    SelectEntry(m_detector, m_model.m_nDetector);
    SelectEntry(m_dosing, m_model.m_nDosing);
    SetTextIfChanged(m_deviceNumber, m_model.m_strDeviceNumber);
    SetTextIfChanged(m_channelNumber, m_model.m_strChannelNumber);
    SetTextIfChanged(m_detectorNumber, m_model.m_strDetectorNumber);
    for (const CNumberField& field : kNumberFields) FindWindow(field.id)->GetValidator()->TransferToWindow();
    // A mixture that is not in the list leaves the old selection standing, so it is cleared to
    // avoid showing one the model does not hold.
    if (!m_mixture->SetStringSelection(m_model.m_strMixture)) m_mixture->SetSelection(wxNOT_FOUND);
}

void CPoverkaDlg::SaveInputs() { m_model.SaveInputs(GetProgrammSetup()); }

// ---- Lists and labels --------------------------------------------------------------------------

void CPoverkaDlg::FillDetectorCombo() {
    // Filling may change the model's index, so the selection is made afterwards. Index 7 in a
    // table of five rows becomes -1 and nothing is selected, while the test case in use is row 0.
    SetItems(m_detector, m_model.FillDetectorList());
    SelectEntry(m_detector, m_model.m_nDetector);
}

void CPoverkaDlg::FillMixtureCombo() {
    SetItems(m_mixture, m_model.FillMixtureList());
    // The model has just taken the first mixture as its own; selecting entry 0 keeps the control
    // in step with it.
    if (!m_mixture->IsEmpty()) m_mixture->SetSelection(0);
}

void CPoverkaDlg::FillDosingCombo() {
    // The list depends on the norm set and the kind of sample, so SelectTestCase must have run.
    // The call may also change m_nDosing, which the next line shows.
    SetItems(m_dosing, m_model.FillDosingList());
    SelectEntry(m_dosing, m_model.m_nDosing);
}

void CPoverkaDlg::FillChromatogramList() {
    // Taken before the rows are deleted, since the cursor is lost with them.
    const int focused = m_list->GetGridCursorRow();
    m_list->Freeze();
    m_list->DeleteAllRows();
    // Also refreshes the model's gas and temperature parameter texts, which UpdateResults later
    // puts on the screen.
    const std::vector<CPoverkaModel::CListRow> rows = m_model.FillChromatogramList();
    for (const CPoverkaModel::CListRow& row : rows) {
        const int item = m_list->InsertRow(m_list->GetItemCount(), row.fileName, 0);
        // Remembers whether the name is a whole path or relative to the "Data" folder; the text
        // alone does not tell, and GetItemPath needs to know.
        m_list->SetRowData(item, row.wholePath ? 1 : 0);
        m_list->SetItemText(item, COL_SAMPLE, row.sample);
        m_list->SetItemText(item, COL_TIME, row.time);
        m_list->SetItemText(item, COL_HEIGHT, row.height);
        m_list->SetItemText(item, COL_AREA, row.area);
        m_list->SetItemText(item, COL_CONC, row.conc);
    }
    const int count = m_list->GetItemCount();
    // Keeps the cursor's row number, not its chromatogram. With the cursor on row 4 and only three
    // rows left, row 0 is selected.
    if (count > 0) m_list->SelectItem(focused >= 0 && focused < count ? focused : 0);
    FindWindow(IDC_OPEN)->Enable(count > 0);
    // Pairs with Freeze above; a return added between them would leave the list without
    // repainting.
    m_list->Thaw();
}

void CPoverkaDlg::UpdateLabels() {
    // Disabling only blocks typing: the values stay in the model, and ReadControls still goes
    // through these fields. The states depend on the dosing entry and the test case, so both must
    // be settled before this call.
    FindWindow(IDC_SPLIT_RATIO)->Enable(m_model.IsSplitRatioEnabled());
    FindWindow(IDC_DOSE_PRESSURE)->Enable(m_model.IsValveEnabled());
    FindWindow(IDC_VALVE_TEMP)->Enable(m_model.IsValveEnabled());
    FindWindow(IDC_FLOW)->Enable(m_model.IsFlowEnabled());
    FindWindow(IDC_CONCENTRATION_LABEL)->SetLabel(m_model.GetConcentrationLabel());
    FindWindow(IDC_VOLUME_LABEL)->SetLabel(m_model.GetVolumeLabel());
    FindWindow(IDC_FLOW_LABEL)->SetLabel(m_model.GetFlowLabel());
    FindWindow(IDC_GAS_PARAMS_CAPTION)->SetLabel(m_model.GetGasParamsCaption());
    FindWindow(IDC_TEMP_PARAMS_CAPTION)->SetLabel(m_model.GetTempParamsCaption());
}

void CPoverkaDlg::UpdateResults() {
    // The statistics and verdicts are computed first, since the column text and the grid below are
    // read from their outcome.
    m_model.UpdateResults();
    FindWindow(IDC_COLUMN_TEXT)->SetLabel(m_model.m_strColumn);
    FindWindow(IDC_GAS_PARAMS_TEXT)->SetLabel(m_model.m_strGasParams);
    FindWindow(IDC_TEMP_PARAMS_TEXT)->SetLabel(m_model.m_strTempParams);
    for (int row = 0; row < CPoverkaModel::kResultRows; ++row) {
        const CPoverkaModel::CResult& result = m_model.GetResult(row);
        m_results->SetItemText(row, COL_ACTUAL, result.actual);
        m_results->SetItemText(row, COL_NORM, result.norm);
        m_results->SetItemText(row, COL_VERDICT, result.verdict);
    }
}

// ---- Handlers ----------------------------------------------------------------------------------

void CPoverkaDlg::OnNormSetChanged() {
    // Reads the new norm set while the detector index is still the one from the old list.
    ReadControls();
    // The dosing, detector and mixture lists, the labels and the norms are all taken from the row
    // chosen here, so it comes before them. A detector index beyond the new table selects row 0,
    // and FillDetectorCombo then shows none chosen.
    m_model.SelectTestCase();
    FillDosingCombo();
    FillDetectorCombo();
    FillMixtureCombo();
    UpdateLabels();
    UpdateResults();
}

void CPoverkaDlg::OnDetectorChanged() {
    ReadControls();
    m_model.SelectTestCase();
    FillDosingCombo();
    FillMixtureCombo();
    // Another detector can mean another test substance, and the list shows the first peak of that
    // substance, so its rows are rebuilt. It comes before UpdateResults, which shows the parameter
    // texts refreshed by it. The detector list itself stays, as the table is the same.
    FillChromatogramList();
    UpdateLabels();
    UpdateResults();
}

void CPoverkaDlg::OnDosingChanged() {
    ReadControls();
    // The split ratio field is enabled by the dosing entry: entry 0 turns it off, any other turns
    // it on.
    UpdateLabels();
    UpdateResults();
}

void CPoverkaDlg::OnLimitInputChanged() {
    ReadControls();
    // Saves the model's values, not the raw text, so an entry that does not validate leaves the
    // last good number in the options.
    SaveInputs();
    UpdateResults();
}

void CPoverkaDlg::OnAdd() {
    std::vector<wxString> paths;
    if (!AskSeriesFiles(this, paths)) return;
    // Lives until the handler returns, so it is there for the whole read. A path already in the
    // series is read again, not added twice.
    CTemplateDocuments documents;
    m_model.AddChromatograms(paths, documents);
    // The list goes first because filling it refreshes the parameter texts that UpdateResults then
    // writes to the labels.
    FillChromatogramList();
    UpdateResults();
}

void CPoverkaDlg::OnDelete() {
    // The first callback turns a row into the path the series is keyed by, the second removes that
    // path from the model. Deleting by the shown name would miss entries whose name is relative to
    // the "Data" folder.
    DeleteSelectedRows(
        m_list,
        [this](int item) {
            return m_model.GetItemPath(m_list->GetItemText(item, COL_FILE), m_list->GetRowData(item) == 1);
        },
        [this](const wxString& path) { m_model.RemoveChromatogram(path); });
    UpdateResults();
    FillChromatogramList();
}

void CPoverkaDlg::OnDeleteAll() {
    m_model.RemoveAll();
    FillChromatogramList();
}

void CPoverkaDlg::OnOpen() {
    std::vector<wxString> paths;
    for (int item = 0; item < m_list->GetItemCount(); ++item)
        if (m_list->IsItemSelected(item))
            paths.push_back(m_model.GetItemPath(m_list->GetItemText(item, COL_FILE), m_list->GetRowData(item) == 1));
    // The window is minimized only if at least one file was opened; otherwise it stays as it was.
    if (OpenListedFiles(paths) > 0) Iconize(true);
}

void CPoverkaDlg::OnZeroLine() {
    // Brings the typed values into the model first, because WriteControls below rewrites the
    // inputs from it.
    ReadControls();
    COpenChrmDlg dialog(this);
    // The count is tested as well as the button, so GetSelectedFile(0) is never asked for an empty
    // selection.
    if (dialog.DoModalEx(COpenChrmDlg::Selection::One) != IDOK || dialog.GetSelectedCount() < 1) return;
    CTemplateDocuments documents;
    // A file that cannot be read leaves the model's zero line unchanged, so there is nothing to
    // redraw.
    if (!m_model.SetZeroLine(dialog.GetSelectedFile(0), documents)) return;
    WriteControls();
    UpdateResults();
}

// The reverse of UpdateResults, with the same rows and columns. Refusal and protocol thus work on
// the texts the user sees, not on values computed anew.
CPoverkaGrid CPoverkaDlg::GetGridTexts() const {
    CPoverkaGrid grid;
    for (int row = 0; row < CPoverkaModel::kResultRows; ++row) {
        CPoverkaModel::CResult& texts = grid[static_cast<size_t>(row)];
        texts.actual = m_results->GetItemText(row, COL_ACTUAL);
        texts.norm = m_results->GetItemText(row, COL_NORM);
        texts.verdict = m_results->GetItemText(row, COL_VERDICT);
    }
    return grid;
}

bool CPoverkaDlg::WriteXml(const wxString& path) {
    // The time is taken at the moment of writing, so the protocol carries the date it was made and
    // not the date the window was opened.
    return WritePoverkaXml(m_model, GetGridTexts(), path, time(nullptr));
}

void CPoverkaDlg::OnReport() {
    // Asked before a document is created, so a refused protocol leaves only the message behind.
    const wxString refusal = PoverkaReportRefusal(GetGridTexts());
    if (!refusal.empty()) {
        TalveroMessageBox(refusal, MB_OK);
        return;
    }
    // The document supplies the XML path and WriteXml fills that file; its false result goes back
    // to MakeFromXml. The style sheet is picked by the model's norm set, the same one the XML is
    // written with.
    ShowWebReport(wxCLASSINFO(CWebDoc), U("Отчёт по поверке"), [this](CWebDoc& doc) {
        return doc.MakeFromXml(GetPoverkaStyleSheet(m_model), [this](const wxString& xml) { return WriteXml(xml); });
    });
}

void CPoverkaDlg::OnClose(wxCloseEvent&) {
    SaveInputs();
    // Destroy deletes a top-level window only later, when the event loop is idle. Clearing the
    // pointer now lets the window be opened again in the meantime without finding the dying one.
    if (g_pPoverkaDlg == this) g_pPoverkaDlg = nullptr;
    Destroy();
}
