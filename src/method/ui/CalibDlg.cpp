/*
 * The dialog edits the calibration of one component at a time and shows it as a curve, a table of
 * levels and a line of coefficients. A handler writes the operator's change into the component or
 * the CCalibModel over it, then calls RefreshLevels, which refills the table and goes on through
 * RedrawChart to WriteControls. The model exists only from OnInitDialog on, and handlers that
 * events can reach earlier return while it is null. Two flags keep the dialog from answering its
 * own updates: m_bFilling during the table fill and m_bKeepEdits while controls are written around
 * a field being typed in. The page and the component must be set before the dialog is shown.
 */
#include "method/ui/CalibDlg.h"

#include <wx/dcscreen.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/combobox.h>
#include <wx/dataobj.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/MainMenuIds.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "db/ui/JournalUi.h"
#include "ui/DocFrames.h"
#include "ui/GridCtrl.h"

namespace {

// Tooltips of the controls (string table).
constexpr int kTipAddLevel = 288;
constexpr int kTipDeleteLevel = 289;
constexpr int kTipDeleteAll = 290;
constexpr int kTipComponent = 291;
constexpr int kTipClose = 292;
constexpr int kTipK0 = 293;
constexpr int kTipK1 = 294;
constexpr int kTipTable = 295;
constexpr int kTipChart = 296;

constexpr COLORREF kCurveColour = RGB(255, 0, 0);
constexpr COLORREF kLevelColour = RGB(0, 0, 255);
constexpr COLORREF kSelectedColour = RGB(127, 127, 127);
constexpr COLORREF kUncorrectedColour = RGB(50, 127, 50);

// Used both as the starting size and as the minimum, so the layout never makes the chart smaller.
const wxSize kChartSize(524, 302);

// Sets a text only when it differs, so that a control being typed in keeps
// its caret.
void ShowText(wxTextEntry* entry, const wxString& text) {
    // ChangeValue sends no text event, so a value written by the program does not come back as an
    // edit of the operator.
    if (entry->GetValue() != text) entry->ChangeValue(text);
}

void SetPoints(CAutoGraph& graph, const CalibPoints& points) { graph.SetData(points.x, points.y, points.count); }

}  // namespace

// Only the windows are made here. The page and the component are assigned after construction, so
// nothing in this body may read them; whatever depends on them waits for OnInitDialog.
CCalibDlg::CCalibDlg(wxWindow* parent) : CFormDialog(true) {
    Create(parent, wxID_ANY, U("Градуировка"));

    m_pComponentList = new wxChoice(this, ID_COMPONENT);
    m_pChart = new CAutoCtrl(this, ID_CHART, wxDefaultPosition, kChartSize);
    m_pChart->SetMinSize(kChartSize);

    m_pForm = new wxChoice(this, ID_FORM);
    // Appended by rising number, so the selected position is the form number stored in the
    // component.
    for (int form = 0; form < CalibFormCount; ++form) m_pForm->Append(GetCalibFormName(form));
    m_pRelative = new wxComboBox(this, ID_RELATIVE, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                                 wxCB_DROPDOWN);
    static const char* const kLabels[4] = {"k0", "k1", "k2", "k3"};
    static const int kEdits[4] = {ID_K0, ID_K1, ID_K2, ID_K3};
    static const int kEditLabels[4] = {ID_K0_LABEL, ID_K1_LABEL, ID_K2_LABEL, ID_K3_LABEL};
    for (int i = 0; i < 4; ++i) {
        m_pKLabel[i] = new wxStaticText(this, kEditLabels[i], kLabels[i]);
        m_pK[i] = new wxTextCtrl(this, kEdits[i], wxString(), wxDefaultPosition, wxSize(150, -1));
    }
    auto* modeLabel = new wxStaticText(this, ID_MODE_LABEL, U("Вычислять коэфф."));
    m_pMode = new wxChoice(this, ID_MODE);
    // The position is stored as m_nCoefMode, so the order of these texts has to agree with the
    // mode constants.
    for (const char* mode : {"Автоматически", "Вручную", "Относительно"}) m_pMode->Append(U(mode));
    auto* extraLabel = new wxStaticText(this, ID_EXTRA_LABEL, U("Доп. множитель"));
    m_pExtra = new wxTextCtrl(this, ID_EXTRA, wxString(), wxDefaultPosition, wxSize(150, -1));
    // The text is replaced at each refresh; with automatic resizing off the label keeps the size
    // the layout gave it.
    m_pStatistics = new wxStaticText(this, ID_STATISTICS, wxString(), wxDefaultPosition, wxDefaultSize,
                                     wxST_NO_AUTORESIZE);
    // As tall as its six lines in the running font: the last value is never cut.
    {
        // The sample holds the captions with short values; its widest line gives the width, and
        // half a character height is added as a margin. The block ends the screen context as soon
        // as the text is measured.
        wxScreenDC dc;
        dc.SetFont(m_pStatistics->GetFont());
        const wxSize lines = dc.GetMultiLineTextExtent(U("ОСКО К.К.\n0\nРасхождение К.К.\n0\nКоэфф. корреляции\n0.000"));
        m_pStatistics->SetMinSize(wxSize(lines.x, lines.y + m_pStatistics->GetCharHeight() / 2));
    }

    m_pTable = new CGridCtrl(this, ID_TABLE, wxDefaultPosition, wxSize(524, 170));
    m_pTable->SetSingleSelection(true);
    m_pTable->SetEditOnDoubleClick(true);
    // The box is made before the buttons that stand inside it, so that it lies beneath them.
    auto* group = new wxStaticBox(this, ID_LEVELS_GROUP, U("Уровни"));
    auto* add = MakeImageButton(this, ID_ADD_LEVEL, "+", wxART_PLUS);
    m_pDelete = MakeImageButton(this, ID_DELETE_LEVEL, "--", wxART_MINUS);
    m_pDeleteAll = MakeImageButton(this, ID_DELETE_ALL, U("-- Все"), wxART_DELETE);
    auto* open = new wxButton(this, ID_CHROMATOGRAM, U("Хроматограмма"));
    auto* copy = new wxButton(this, ID_COPY, U("В буфер"));
    auto* close = new wxButton(this, wxID_OK, U("&Закрыть"));
    close->SetDefault();

    // Layout: the chart with the component above it and the table below it;
    // the curve's settings to the right of the chart, the level buttons to
    // the right of the table.
    auto* component = new wxBoxSizer(wxHORIZONTAL);
    component->Add(new wxStaticText(this, wxID_ANY, U("Компонент:")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    component->Add(m_pComponentList, 1);

    auto* coefficients = new wxFlexGridSizer(2, 4, 6);
    for (int i = 0; i < 4; ++i) {
        coefficients->Add(m_pKLabel[i], 0, wxALIGN_CENTER_VERTICAL);
        coefficients->Add(m_pK[i], 0);
    }
    coefficients->Add(extraLabel, 0, wxALIGN_CENTER_VERTICAL);
    coefficients->Add(m_pExtra, 0);
    auto* curve = new wxBoxSizer(wxVERTICAL);
    curve->Add(m_pForm, 0, wxEXPAND | wxBOTTOM, 8);
    curve->Add(coefficients, 0, wxBOTTOM, 8);
    curve->Add(modeLabel, 0, wxBOTTOM, 2);
    curve->Add(m_pMode, 0, wxEXPAND | wxBOTTOM, 8);
    curve->Add(m_pStatistics, 0, wxEXPAND);

    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    upper->Add(m_pChart, 1, wxEXPAND | wxRIGHT, 10);
    upper->Add(curve, 0);

    auto* levels = new wxStaticBoxSizer(group, wxVERTICAL);
    auto* levelButtons = new wxBoxSizer(wxHORIZONTAL);
    levelButtons->Add(add, 0, wxRIGHT, 4);
    levelButtons->Add(m_pDelete, 0, wxRIGHT, 4);
    levelButtons->Add(m_pDeleteAll, 0);
    levels->Add(levelButtons, 0, wxALL, 4);
    levels->Add(open, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    levels->Add(copy, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    auto* side = new wxBoxSizer(wxVERTICAL);
    side->Add(levels, 0, wxEXPAND | wxBOTTOM, 10);
    side->Add(close, 0, wxALIGN_RIGHT);
    auto* lower = new wxBoxSizer(wxHORIZONTAL);
    lower->Add(m_pTable, 1, wxEXPAND | wxRIGHT, 10);
    lower->Add(side, 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(component, 0, wxLEFT | wxTOP | wxRIGHT, 10);
    top->AddSpacer(8);
    top->Add(upper, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->AddSpacer(10);
    top->Add(lower, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);
    // The component chooser spans the chart; the relative-component list
    // takes the form list's place when it shows.
    m_pComponentList->SetSize(m_pComponentList->GetPosition().x, wxDefaultCoord,
                              m_pChart->GetRect().GetRight() - m_pComponentList->GetPosition().x, wxDefaultCoord);
    // This list belongs to no sizer, so its place is copied from the form list. That works only
    // after SetSizerAndFit has laid the form list out.
    m_pRelative->SetSize(m_pForm->GetRect());
    m_pRelative->Hide();

    // The first rule is for the width, the second for the height. The chart takes the growth in
    // both directions; what stands to its right moves sideways, the table widens and moves down,
    // and the buttons beside the table move both ways. The relative-component list has the same
    // rule as the form list, so the two stay in one place.
    AddResizeControl(ID_COMPONENT, RESIZE_GROW, RESIZE_KEEP);
    for (int id : {ID_FORM, ID_RELATIVE, ID_K0, ID_K1, ID_K2, ID_K3, ID_K0_LABEL, ID_K1_LABEL, ID_K2_LABEL, ID_K3_LABEL,
                   ID_MODE_LABEL, ID_MODE, ID_EXTRA_LABEL, ID_EXTRA, ID_STATISTICS})
        AddResizeControl(id, RESIZE_MOVE, RESIZE_KEEP);
    // The casts give the list one element type: wxID_OK and the dialog's own identifiers come from
    // different enumerations.
    for (int id : {int(ID_LEVELS_GROUP), int(ID_ADD_LEVEL), int(ID_DELETE_LEVEL), int(ID_DELETE_ALL), int(ID_CHROMATOGRAM),
                   int(ID_COPY), int(wxID_OK)})
        AddResizeControl(id, RESIZE_MOVE, RESIZE_MOVE);
    AddResizeControl(ID_TABLE, RESIZE_GROW, RESIZE_MOVE);
    AddResizeControl(ID_CHART, RESIZE_GROW, RESIZE_GROW);

    // Both keys send the same command, which the menu handler bound below turns into
    // CopyToClipboard.
    const wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'C', cmd::ToWx(cmd::ID_COPY_TABLE)},
        {wxACCEL_CTRL, WXK_INSERT, cmd::ToWx(cmd::ID_COPY_TABLE)},
    };
    SetAcceleratorTable(wxAcceleratorTable(WXSIZEOF(keys), keys));

    Bind(wxEVT_INIT_DIALOG, &CCalibDlg::OnInitDialog, this);
    // The five fields share one handler because ReadCoefficients takes them all together.
    for (wxTextCtrl* edit : {m_pK[0], m_pK[1], m_pK[2], m_pK[3], m_pExtra})
        edit->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnCoefficientText(); });
    m_pForm->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnFormChosen(); });
    m_pMode->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnModeChosen(); });
    // The name can be picked or typed, so both events are served. A pick that raises both only
    // stores the same name twice.
    m_pRelative->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent& e) { OnRelativeChanged(e.GetString()); });
    m_pRelative->Bind(wxEVT_TEXT, [this](wxCommandEvent& e) { OnRelativeChanged(e.GetString()); });
    m_pComponentList->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnComponentChosen(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnAddLevel(); }, ID_ADD_LEVEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteLevel(); }, ID_DELETE_LEVEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDeleteAllLevels(); }, ID_DELETE_ALL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpenChromatogram(); }, ID_CHROMATOGRAM);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CopyToClipboard(); }, ID_COPY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { CopyToClipboard(); }, cmd::ToWx(cmd::ID_COPY_TABLE));
    Bind(EVT_GRIDN, &CCalibDlg::OnGridNotify, this, ID_TABLE);
    BindInsertDeleteKeys(m_pTable, [this] { OnAddLevel(); }, [this] { OnDeleteLevel(); });
    // Moves over the bare dialog are followed as well as those over the chart, which arrive
    // through OnChartMouse, so a pan can go on past the chart's edge.
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        OnMouseMove(e, this);
        e.Skip();
    });
    m_pChart->SetListener(this);

    add->SetToolTip(LoadStr(kTipAddLevel));
    m_pDelete->SetToolTip(LoadStr(kTipDeleteLevel));
    m_pDeleteAll->SetToolTip(LoadStr(kTipDeleteAll));
    m_pComponentList->SetToolTip(LoadStr(kTipComponent));
    close->SetToolTip(LoadStr(kTipClose));
    m_pK[0]->SetToolTip(LoadStr(kTipK0));
    m_pK[1]->SetToolTip(LoadStr(kTipK1));
    m_pTable->SetToolTip(LoadStr(kTipTable));
    m_pChart->SetToolTip(LoadStr(kTipChart));
}

// The chart is a child window and is destroyed by the base class, after this part of the object is
// gone. It must not keep a pointer to a listener that no longer exists.
CCalibDlg::~CCalibDlg() { m_pChart->SetListener(nullptr); }

// Without a page or a component the assertion speaks in debug builds; otherwise the function
// returns early, the model stays null and the dialog remains empty.
void CCalibDlg::OnInitDialog(wxInitDialogEvent&) {
    wxASSERT_MSG(m_pPage && m_pComponent && m_pPage->GetComponentCount() > 0, "calibration without a component");
    if (!m_pPage || !m_pComponent || m_pPage->GetComponentCount() == 0) return;
    // The lists are filled before the model exists: what their filling
    // reports changes nothing.
    const CComponent* standard = m_pPage->FindComponent(m_pPage->m_strStandard);
    m_pComponentList->Clear();
    m_pRelative->Clear();
    for (int i = 0; i < m_pPage->GetComponentCount(); ++i) {
        const CComponent* c = m_pPage->GetComponent(i);
        wxString name = c->m_strName;
        // The mark is for display only. The item therefore carries the component's index, and the
        // relative-component list gets the bare name, since its text is stored as a name.
        if (c == standard && m_pPage->UsesStandard()) name += U(" (стандарт)");
        m_pComponentList->Append(name, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        if (c == m_pComponent) m_pComponentList->SetSelection(i);
        m_pRelative->Append(c->m_strName);
    }
    m_model = std::make_unique<CCalibModel>(*m_pPage, m_pComponent, m_nResponse);

    // The order matters: RefreshLevels writes into the chart's graphs and the table's columns, so
    // both have to be there first.
    SetUpChart();
    SetUpTable();
    RefreshLevels(false);
    UpdateControls();
}

void CCalibDlg::SetUpChart() {
    CAutoCtrl& chart = *m_pChart;
    chart.SetTitles(U("Отклик детектора"), U("Количество"));
    chart.SetTitleColor(RGB(0, 0, 255));
    chart.EnableZoom(true);
    // Dragging by the chart itself uses the right button; the left one with Shift is followed by
    // OnMouseMove.
    chart.SetDragButton(CHART_RIGHT_BUTTON);
    const LogFont font = LogFont::PointFont(80, "Arial", LogFont::RussianCharset);
    chart.SetFont(font);
    chart.SetTitleFont(font);
    chart.SetStyle(STYLE_FRAME);
    struct Look {
        COLORREF colour;
        int line;
        int marker;
    };
    // The graphs are added in this order and later addressed by the GRAPH_ constants, so a row
    // moved here would give the curve the look of another graph.
    const Look looks[] = {
        {kCurveColour, LINE_STRAIGHT, MARKER_NONE},
        {kLevelColour, LINE_NONE, MARKER_DIAGONAL_CROSS},
        {kSelectedColour, LINE_NONE, MARKER_SQUARE},
        {kUncorrectedColour, LINE_NONE, MARKER_ARROW},
    };
    for (const Look& look : looks) {
        CAutoGraph& graph = chart.GetGraph(chart.AddGraph());
        graph.SetColor(look.colour);
        graph.SetLineMode(look.line);
        graph.SetMarkerKind(look.marker);
    }
    chart.GetGraph(GRAPH_UNCORRECTED).SetMarkerSize(3);
}

void CCalibDlg::SetUpTable() {
    struct Column {
        const char* title;
        int width;
    };
    // For a least-squares page the coefficient column gets width 0 instead of being left out, so
    // the numbers of the columns after it do not shift. The setting is read once, when the dialog
    // opens.
    const Column columns[CALIB_COL_COUNT] = {
        {"#", 30},          {"Исп.", 40},    {"Время, мин", 80},  {"Высота, мВ", 80},
        {"Площадь", 80},    {"Градуир.коэфф", m_pPage->IsLeastSquares() ? 0 : 100}, {"Количество", 100},
    };
    for (int col = 0; col < CALIB_COL_COUNT; ++col)
        m_pTable->InsertColumn(col, U(columns[col].title), col == 0 ? wxALIGN_LEFT : wxALIGN_RIGHT,
                               columns[col].width);
}

// ---- refreshing -----------------------------------------------------------

void CCalibDlg::RefreshLevels(bool keepEdits) {
    m_model->CalcStatistics();
    m_pStatistics->SetLabel(m_model->GetStatisticsText());

    // Selection changes that the grid reports during the fill are ignored; otherwise the chart
    // could be redrawn from a half-filled table.
    m_bFilling = true;
    m_pTable->BeginBatch();
    m_pTable->DeleteAllRows();
    // Rows are appended in the order of the levels, which is why the other methods use a row
    // number directly as a level index.
    for (int level = 0; level < m_model->GetLevelCount(); ++level) {
        const int row = m_pTable->AppendRow();
        for (int col = 0; col < CALIB_COL_COUNT; ++col) m_pTable->SetItemText(row, col, m_model->GetCellText(level, col));
    }
    m_pTable->EndBatch();
    m_bFilling = false;

    const bool any = m_pTable->GetItemCount() > 0;
    m_pDelete->Enable(any);
    m_pDeleteAll->Enable(any);
    RedrawChart(keepEdits);
}

// The lighter refresh, enough when only the selection changes. Rebuild gets the selected row,
// negative for none, and must come before the points and titles are read from the model.
void CCalibDlg::RedrawChart(bool keepEdits) {
    m_model->Rebuild(m_pTable->GetSelectedItem());

    CAutoCtrl& chart = *m_pChart;
    // The graphs and titles are replaced as one group between Lock and Unlock, and the chart is
    // refreshed once after them.
    chart.Lock();
    SetPoints(chart.GetGraph(GRAPH_CURVE), m_model->GetCurve());
    SetPoints(chart.GetGraph(GRAPH_LEVELS), m_model->GetLevelPoints());
    SetPoints(chart.GetGraph(GRAPH_SELECTED), m_model->GetSelectedPoint());
    // These markers are linked to the graph of the levels, which has received its points just
    // above.
    const CalibPoints uncorrected = m_model->GetUncorrectedPoints();
    chart.GetGraph(GRAPH_UNCORRECTED)
        .SetLinkedData(uncorrected.x, uncorrected.y, &chart.GetGraph(GRAPH_LEVELS), uncorrected.count);
    chart.SetTitles(m_model->GetXTitle(), m_model->GetYTitle());
    chart.Unlock();

    // Read-only and not disabled, so the computed values can still be selected and copied. The
    // extra factor is not part of this and stays editable.
    const bool readOnly = m_model->GetControlStates().kReadOnly;
    for (wxTextCtrl* k : m_pK) k->SetEditable(!readOnly);
    chart.Refresh();

    // While the flag is up, OnCoefficientText and OnRelativeChanged ignore what the write may
    // report. It is lowered at once, so the next keystroke counts again.
    m_bKeepEdits = keepEdits;
    WriteControls(m_bKeepEdits);
    m_bKeepEdits = false;
}

// With keepEdits only the form list is brought into line. The mode, the relative component, the
// coefficients and the factor stay as they are on the screen, so a half-typed "1." is not
// reformatted under the caret.
void CCalibDlg::WriteControls(bool keepEdits) {
    const CComponent& c = *m_model->GetComponent();
    if (m_pForm->GetSelection() != c.m_nForm) m_pForm->SetSelection(c.m_nForm);
    if (keepEdits) return;
    if (m_pMode->GetSelection() != c.m_nCoefMode) m_pMode->SetSelection(c.m_nCoefMode);
    ShowText(m_pRelative, c.m_strRelative);
    for (int i = 0; i < 4; ++i) ShowText(m_pK[i], CCalibModel::FormatCoefficient(c.m_k[i]));
    ShowText(m_pExtra, CCalibModel::FormatCoefficient(c.m_dExtraFactor));
}

// The form list and the relative-component list share one place, and exactly one of them is shown.
// k1 is missing from the loop and from the lines below: its field is neither hidden nor disabled
// here.
void CCalibDlg::UpdateControls() {
    const CalibControlStates s = m_model->GetControlStates();
    m_pForm->Show(s.formShown);
    m_pRelative->Show(!s.formShown);
    for (int i : {0, 2, 3}) {
        m_pK[i]->Show(s.k023Shown);
        m_pKLabel[i]->Show(s.k023Shown);
    }
    m_pK[0]->Enable(s.k0Enabled);
    m_pK[2]->Enable(s.k2Enabled);
    m_pK[3]->Enable(s.k3Enabled);
}

// The screen is the source here: the mode is stored first, then all four coefficients and the
// factor go to the model together, hidden and disabled fields included.
void CCalibDlg::ReadCoefficients() {
    CComponent& c = *m_model->GetComponent();
    if (m_pMode->GetSelection() != wxNOT_FOUND) c.m_nCoefMode = m_pMode->GetSelection();
    double k[4];
    for (int i = 0; i < 4; ++i) k[i] = CCalibModel::ReadCoefficient(m_pK[i]->GetValue());
    m_model->SetCoefficients(k, CCalibModel::ReadCoefficient(m_pExtra->GetValue()));
}

// Call this after the new form or mode is stored, since both are tested. Only the manual mode is
// touched: if 0.5 is left in k2 and the new form has no k2, the field becomes "0". ShowText raises
// no event, so the fields are read into the component explicitly at the end.
void CCalibDlg::ZeroMissingCoefficients() {
    const CComponent& c = *m_model->GetComponent();
    if (c.m_nCoefMode != CalibCoefManual) return;
    if (!CalibFormHasK0(c.m_nForm)) ShowText(m_pK[0], "0");
    if (!CalibFormHasK2(c.m_nForm)) ShowText(m_pK[2], "0");
    if (!CalibFormHasK3(c.m_nForm)) ShowText(m_pK[3], "0");
    ReadCoefficients();
}

// ---- the operator's edits -------------------------------------------------

void CCalibDlg::OnCoefficientText() {
    if (!m_model || m_bKeepEdits) return;
    ReadCoefficients();
    RefreshLevels(true);
}

void CCalibDlg::OnFormChosen() {
    if (!m_model || m_pForm->GetSelection() == wxNOT_FOUND) return;
    CComponent& c = *m_model->GetComponent();
    c.m_nForm = m_pForm->GetSelection();
    ZeroMissingCoefficients();
    UpdateControls();
    // In the manual mode the fields already hold the operator's numbers and are kept. In the other
    // modes they are written anew from the component.
    RefreshLevels(c.m_nCoefMode == CalibCoefManual);
}

void CCalibDlg::OnModeChosen() {
    if (!m_model || m_pMode->GetSelection() == wxNOT_FOUND) return;
    m_model->GetComponent()->m_nCoefMode = m_pMode->GetSelection();
    ZeroMissingCoefficients();
    UpdateControls();
    // The edits are not kept, so the fields show what the component holds under the new mode.
    RefreshLevels(false);
}

void CCalibDlg::OnRelativeChanged(const wxString& name) {
    if (!m_model || m_bKeepEdits) return;
    m_model->GetComponent()->m_strRelative = name;
    UpdateControls();
    RefreshLevels(false);
}

void CCalibDlg::OnComponentChosen() {
    const int item = m_pComponentList->GetSelection();
    if (!m_model || item == wxNOT_FOUND) return;
    // The mode shown belongs to the component shown so far.
    if (m_pMode->GetSelection() != wxNOT_FOUND) m_model->GetComponent()->m_nCoefMode = m_pMode->GetSelection();
    // The item carries the index of its component, stored as a pointer-sized number in
    // OnInitDialog; the text could not serve, since it may bear the mark of the standard.
    const auto index = static_cast<int>(reinterpret_cast<intptr_t>(m_pComponentList->GetClientData(item)));
    CComponent* chosen = m_pPage->GetComponent(index);
    if (!chosen) return;
    m_pComponent = chosen;
    // From here on GetComponent gives the new component, so the mode of the old one has to be
    // stored before this line. The coefficient fields follow in RefreshLevels.
    m_model->SetComponent(chosen);
    m_pForm->SetSelection(chosen->m_nForm);
    m_pMode->SetSelection(chosen->m_nCoefMode);
    ShowText(m_pRelative, chosen->m_strRelative);
    UpdateControls();
    RefreshLevels(false);
}

void CCalibDlg::OnGridNotify(CGridNotifyEvent& event) {
    const int row = event.GetFirst(), col = event.GetSecond();
    switch (event.GetCode()) {
        case GRIDN_BEGINEDIT:
            if (col == CALIB_COL_USED && row >= 0) {
                // The edit gesture on "Исп." switches the level in or out.
                CallAfter([this, row] { OnUsedToggled(row); });
                event.SetResult(0);
            } else {
                event.SetResult(row >= 0 && CCalibModel::IsEditableColumn(col));
            }
            break;
        case GRIDN_ENDEDIT:
            event.SetResult(OnCellEdited(row, col));
            break;
        case GRIDN_ITEMCHANGED:
            // Only the selected level has changed, so the table is left alone and typed
            // coefficients are kept.
            if (!m_bFilling && m_model) RedrawChart(true);
            break;
        default:
            event.Skip();
    }
}

// The cell already holds the typed text when this runs. If the model refuses it, a sound is given
// and 0 tells the grid that the edit is not accepted. Otherwise the refill replaces the rows, and
// the edited row is selected again if it still exists.
long CCalibDlg::OnCellEdited(int row, int column) {
    if (!m_model->SetCellText(row, column, m_pTable->GetItemText(row, column))) {
        MessageBeep(MB_ICONWARNING);
        return 0;
    }
    RefreshLevels(false);
    if (row < m_pTable->GetItemCount()) m_pTable->SelectItem(row);
    return 1;
}

void CCalibDlg::OnUsedToggled(int row) {
    // The call comes later than the click that asked for it, so the level may be gone by now.
    if (row >= m_model->GetLevelCount()) return;
    m_model->ToggleUsed(row);
    RefreshLevels(false);
}

void CCalibDlg::OnAddLevel() {
    if (!m_model) return;
    m_model->AddLevel();
    RefreshLevels(false);
}

void CCalibDlg::OnDeleteLevel() {
    const int level = m_pTable->GetSelectedItem();
    if (!m_model || level < 0) return;
    m_model->DeleteLevel(level);
    RefreshLevels(false);
}

void CCalibDlg::OnDeleteAllLevels() {
    if (!m_model) return;
    m_model->DeleteAllLevels();
    RefreshLevels(false);
}

void CCalibDlg::OnOpenChromatogram() {
    const int level = m_pTable->GetSelectedItem();
    if (!m_model || level < 0 || level >= m_model->GetLevelCount()) return;
    // A level need not have a source file; with an empty path nothing is opened.
    const wxString source = (*m_model->GetComponent())[static_cast<size_t>(level)].m_strSource;
    if (!source.empty()) OpenDocumentFile(source);
}

void CCalibDlg::CopyToClipboard() {
    if (!m_model) return;
    wxClipboardLocker locker;
    if (!locker) return;
    wxTheClipboard->SetData(new wxTextDataObject(m_model->GetClipboardText()));
}

// ---- panning the chart ----------------------------------------------------

void CCalibDlg::OnChartMouse(CAutoCtrl& chart, wxMouseEvent& event) {
    if (event.GetEventType() == wxEVT_MOTION) OnMouseMove(event, &chart);
    event.Skip();
}

// Panning with Shift and the left button. The first move with both held only records the point;
// each later one shifts the chart by the step since the last: at x 100, 110, 115 the pairs (100,
// 110) and (110, 115) go to PanShift. A move without either of them ends the pan.
void CCalibDlg::OnMouseMove(const wxMouseEvent& event, wxWindow* over) {
    if (!m_model || !event.ShiftDown() || !event.LeftIsDown()) {
        m_bDragging = false;
        return;
    }
    // Moves come from the dialog and from the chart, each with its own origin. In screen
    // coordinates the steps stay right when the pointer crosses from one to the other.
    const wxPoint pt = over->ClientToScreen(event.GetPosition());
    if (m_bDragging) {
        double dx = 0, dy = 0;
        CCalibModel::PanShift(m_ptLast.x, m_ptLast.y, pt.x, pt.y, m_pChart->GetXScrollStep(),
                              m_pChart->GetYScrollStep(), dx, dy);
        double lo, hi;
        m_pChart->GetXRange(lo, hi);
        // Both ends move by the same amount, so the visible span and with it the zoom stay as they
        // were; the same holds for the other axis.
        m_pChart->SetXRange(lo + dx, hi + dx);
        m_pChart->GetYRange(lo, hi);
        m_pChart->SetYRange(lo + dy, hi + dy);
        // Drawn now: the next move shifts the range this one put in force.
        m_pChart->Refresh();
        m_pChart->Update();
        RefreshLevels(true);
    }
    m_ptLast = pt;
    m_bDragging = true;
}

// Has the signature of CMtdComponentsPage::CalibrationDialog, so it can be installed there. The
// three fields are set before ShowModal, because OnInitDialog runs inside that call and needs
// them. The page and the component are only borrowed, and the call does not return until the
// dialog is closed.
void ShowCalibrationDialog(wxWindow* parent, CMtdComponents& page, CComponent& component, int response) {
    CCalibDlg dlg(parent);
    dlg.m_pPage = &page;
    dlg.m_pComponent = &component;
    dlg.m_nResponse = response;
    dlg.ShowModal();
}
