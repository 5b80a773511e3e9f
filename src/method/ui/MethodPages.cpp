/*
 * Lays out four pages of the method editor and ties their controls to fields of the records they
 * edit, so that the base page's validation and transfer move the values both ways. The
 * constructors only build controls and bind handlers; the fields reach the controls when a page is
 * first shown, and enabling that depends on them is done in InitPage, OnSetActive or
 * TransferDataToWindow. Some handlers take the values before the page is left, and the browse
 * buttons write the record directly. The device blocks belong to the sheet, and the windows that
 * edit them are plugged in through two process-wide slots, which may be empty.
 */
#include "method/ui/MethodPages.h"

#include <cfloat>

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/FileUtil.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/DeviceKind.h"
#include "method/MethodSheet.h"
#include "method/ui/EventsDlg.h"
#include "method/ui/MethodBlockEditors.h"
#include "ui/DirDialog.h"
#include "views/ui/OpenChrmDlg.h"

namespace {

// The slot is a function-local static, made at its first use, so an editor can be installed during
// another file's static initialisation whatever the order. It starts out empty.
InstrumentBlockEditor& InstrumentEditor() {
    static InstrumentBlockEditor editor;
    return editor;
}

DetectorBlockEditor& DetectorEditor() {
    static DetectorBlockEditor editor;
    return editor;
}

}  // namespace

// Swaps the new editor in and returns the one it replaces, so a caller can put the former one
// back. With an empty editor installed, the edit and create buttons of the instrument rows are
// disabled at the next UpdateDeviceButtons.
InstrumentBlockEditor SetInstrumentBlockEditor(InstrumentBlockEditor editor) {
    std::swap(InstrumentEditor(), editor);
    return editor;
}

// The same exchange for the detector's slot; the two slots are independent, so one kind of block
// can be editable while the other is not.
DetectorBlockEditor SetDetectorBlockEditor(DetectorBlockEditor editor) {
    std::swap(DetectorEditor(), editor);
    return editor;
}

// The reference is to the slot itself: a later Set call changes what it refers to.
const InstrumentBlockEditor& GetInstrumentBlockEditor() { return InstrumentEditor(); }
const DetectorBlockEditor& GetDetectorBlockEditor() { return DetectorEditor(); }

// ---- Information -----------------------------------------------------------

CMtdInfoPage::CMtdInfoPage(wxWindow* parent, CMtdInfoPg& page) : CMethodPage(parent, IDD, U("Информация")) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // Each label is created just before its edit, because a mnemonic such as the one marked by &
    // moves the focus to the control that follows the label.
    top->Add(new wxStaticText(this, wxID_STATIC, U("Краткое &описание:")), wxSizerFlags().Border(wxLEFT | wxTOP, 5));
    top->Add(TextEdit(this, IDC_DESCRIPTION, &page.m_strDescription), Item().Border(wxALL, 5));
    top->Add(new wxStaticText(this, wxID_STATIC, U("&Комментарий:")), wxSizerFlags().Border(wxLEFT | wxTOP, 5));
    // Proportion 1 gives the comment all the height left over when the page grows; the description
    // above keeps its own height.
    top->Add(TextEdit(this, IDC_COMMENT, &page.m_strComment, wxTE_MULTILINE, wxSize(-1, 160)),
             wxSizerFlags(1).Expand().Border(wxALL, 5));
    SetSizerAndFit(top);
}

// ---- Acquisition -----------------------------------------------------------

CMtdCapturePage::CMtdCapturePage(wxWindow* parent, CMethodSheet& sheet)
    : CMethodPage(parent, IDD, U("Сбор данных")), m_sheet(sheet), m_page(sheet.m_capturePage) {
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);

    // The limits go to the edit's validation: a value outside them is refused when the page is
    // taken, and the page then stays shown.
    left->Add(Row(this, "В&ремя анализа:",
                  FloatEdit(this, IDC_ANALYSIS_TIME, &m_page.m_fAnalysisTime, 0.0f, CMtdCapture::kMaxAnalysisTime), "мин"),
              Item());
    left->Add(Row(this, "&Выборка:",
                  FloatEdit(this, IDC_SAMPLE_RATE, &m_page.m_fSampleRate, CMtdCapture::kMinSampleRate,
                            CMtdCapture::kMaxSampleRate),
                  "точек/с"),
              Item());
    left->Add(Row(this, "Задержка перед следующим анализом:",
                  FloatEdit(this, IDC_DELAY, &m_page.m_fDelay, 0.0f, CMtdCapture::kMaxDelay), "мин"),
              Item());

    wxStaticBoxSizer* passport = Group(this, "Вид паспорта", wxHORIZONTAL);
    wxWindow* box = passport->GetStaticBox();
    // Both buttons write the same field, each storing its own kind as its position. The one at
    // position 0 starts the group and so has to be created first.
    passport->Add(Radio(box, IDC_LIQUID, "Жидкостный", &m_page.m_nPassportKind, CMtdCapture::PassportLiquid), Item());
    passport->Add(Radio(box, IDC_GAS, "Газовый", &m_page.m_nPassportKind, CMtdCapture::PassportGas), Item());
    left->Add(passport, Item());

    left->Add(Check(this, IDC_USE_FOLDER, "Сохранять хроматограммы в каталог", &m_page.m_bUseSaveFolder), Item());
    auto* folder = new wxBoxSizer(wxHORIZONTAL);
    folder->Add(TextEdit(this, IDC_FOLDER, &m_page.m_strSaveFolder), wxSizerFlags(1).CentreVertical());
    folder->Add(new wxButton(this, IDC_BROWSE, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT),
                wxSizerFlags().CentreVertical().Border(wxLEFT, 3));
    left->Add(folder, Item());

    wxStaticBoxSizer* bounds = Group(this, "Отображение записи");
    box = bounds->GetStaticBox();
    bounds->Add(Check(box, IDC_FIXED_BOUNDS, "Фикс. границы", &m_page.m_bFixedBounds), Item());
    // The range runs from -FLT_MAX because a bound may be negative; FLT_MIN would not do, being
    // the smallest positive normal float.
    bounds->Add(Row(box, "Максимум", FloatEdit(box, IDC_MAX, &m_page.m_fMax, -FLT_MAX, FLT_MAX), "мВ"), Item());
    bounds->Add(Row(box, "Минимум", FloatEdit(box, IDC_MIN, &m_page.m_fMin, -FLT_MAX, FLT_MAX), "мВ"), Item());
    right->Add(bounds, Item());

    wxStaticBoxSizer* alarms = Group(this, "Будильники");
    box = alarms->GetStaticBox();
    alarms->Add(Row(box, nullptr, Check(box, IDC_ALARM1, "Вкл", &m_page.m_bAlarm1)), Item());
    alarms->Add(Row(box, nullptr, IntEdit(box, IDC_ALARM1_SEC, &m_page.m_nAlarm1Sec), "с"), Item());
    alarms->Add(Row(box, nullptr, Check(box, IDC_ALARM2, "Вкл", &m_page.m_bAlarm2)), Item());
    alarms->Add(Row(box, nullptr, IntEdit(box, IDC_ALARM2_SEC, &m_page.m_nAlarm2Sec), "с"), Item());
    right->Add(alarms, Item());
    columns->Add(left, wxSizerFlags(1).Expand());
    columns->Add(right, wxSizerFlags().Expand());

    // The block rows; the create button takes the place of the edit button.
    wxStaticBoxSizer* blocks = Group(this, "Установки приборов, сохраненные в методе ");
    box = blocks->GetStaticBox();
    // Five columns, with gaps of 3 between rows and 6 between columns: picture, name, edit or
    // create, delete, and an empty one. Each row must add exactly five items, or the cells of the
    // rows after it shift; the second column takes the spare width.
    auto* grid = new wxFlexGridSizer(5, 3, 6);
    grid->AddGrowableCol(1);
    // The first two rows stand for one and the same instrument block under two device names; only
    // the third row is about the detector block.
    const struct {
        int picture, edit, create, remove;
        wxString label;
    } rows[] = {
        {IDC_GC_PICTURE, IDC_GC_EDIT, IDC_GC_CREATE, IDC_GC_DELETE, GetDeviceKindName(DeviceQuarlen)},
        {IDC_GC2_PICTURE, IDC_GC2_EDIT, IDC_GC2_CREATE, IDC_GC2_DELETE, GetDeviceKindName(DeviceSelvit)},
        {IDC_EHD_PICTURE, IDC_EHD_EDIT, IDC_EHD_CREATE, IDC_EHD_DELETE, U("ЭХД")},
    };
    for (const auto& r : rows) {
        grid->Add(new wxStaticBitmap(box, r.picture, wxArtProvider::GetBitmap(wxART_EXECUTABLE_FILE, wxART_BUTTON)),
                  wxSizerFlags().CentreVertical());
        grid->Add(new wxStaticText(box, wxID_STATIC, r.label), wxSizerFlags().CentreVertical());
        // Both buttons share one cell. A sizer gives no room to a hidden window, so the one that
        // UpdateDeviceButtons leaves visible moves to the front of the cell.
        auto* place = new wxBoxSizer(wxHORIZONTAL);
        place->Add(new wxButton(box, r.edit, U("Редактировать")));
        place->Add(new wxButton(box, r.create, U("Создать новые")));
        grid->Add(place, wxSizerFlags().CentreVertical());
        grid->Add(new wxButton(box, r.remove, U("Удалить")), wxSizerFlags().CentreVertical());
        grid->AddSpacer(0);
    }
    blocks->Add(grid, Item());

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, wxSizerFlags().Expand());
    top->Add(blocks, Item());
    // The fit is made while edit and create are both still visible, so the page has room for
    // either.
    SetSizerAndFit(top);

    // Time and rate are taken while they are typed, so a wrong value shows at once.
    for (int id : {IDC_ANALYSIS_TIME, IDC_SAMPLE_RATE})
        Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TakeValuesSoon(); }, id);
    // Only the folder edit depends on this box, but UpdateDeviceButtons sets its state together
    // with the block buttons.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateDeviceButtons(); }, IDC_USE_FOLDER);
    // The edits are switched from the check box itself, before the values are taken, so they
    // follow the tick even when another value on the page is refused.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        const bool fixed = IsChecked(IDC_FIXED_BOUNDS);
        EnableCtrl(IDC_MAX, fixed);
        EnableCtrl(IDC_MIN, fixed);
        TakeValues();
    }, IDC_FIXED_BOUNDS);
    // Here the field is read and not the box, so TakeValues has to come first: the other way
    // round, the seconds edit would follow the former tick.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        TakeValues();
        EnableCtrl(IDC_ALARM1_SEC, m_page.m_bAlarm1 != 0);
    }, IDC_ALARM1);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        TakeValues();
        EnableCtrl(IDC_ALARM2_SEC, m_page.m_bAlarm2 != 0);
    }, IDC_ALARM2);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    // The edit and create buttons of both instrument rows share one handler; EditInstrument tells
    // the two cases apart by whether the sheet has a block.
    for (int id : {IDC_GC_EDIT, IDC_GC_CREATE, IDC_GC2_EDIT, IDC_GC2_CREATE})
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditInstrument(); }, id);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditDetector(); }, IDC_EHD_EDIT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditDetector(); }, IDC_EHD_CREATE);
    // Either row deletes the same instrument block. The refresh asks the sheet again, so both rows
    // change together.
    for (int id : {IDC_GC_DELETE, IDC_GC2_DELETE})
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            m_sheet.DeleteQuarlenSettings();
            UpdateDeviceButtons();
        }, id);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        m_sheet.DeleteDetectorSettings();
        UpdateDeviceButtons();
    }, IDC_EHD_DELETE);
}

// Runs before the first filling, when the check boxes do not yet hold the record's values, so the
// record is asked. Later changes go through the check box handlers.
void CMtdCapturePage::InitPage() {
    EnableCtrl(IDC_ALARM1_SEC, m_page.m_bAlarm1 != 0);
    EnableCtrl(IDC_ALARM2_SEC, m_page.m_bAlarm2 != 0);
}

// Runs at each showing, since the sheet's blocks may have changed while another page was open. At
// the first showing the filling is already done, so the folder check box that UpdateDeviceButtons
// reads holds its value.
void CMtdCapturePage::OnSetActive() {
    UpdateDeviceButtons();
    EnableCtrl(IDC_MAX, m_page.m_bFixedBounds != 0);
    EnableCtrl(IDC_MIN, m_page.m_bFixedBounds != 0);
}

// Derives the state of all three rows from the two block pointers. With an instrument block and no
// detector block, for example, both instrument rows show picture, edit and delete, while the
// detector row shows only its name and the create button.
void CMtdCapturePage::UpdateDeviceButtons() {
    const auto show = [this](int id, bool on) {
        if (wxWindow* w = FindWindow(id)) w->Show(on);
    };
    const bool instrument = m_sheet.GetDeviceSettings() != nullptr;
    const bool detector = m_sheet.GetEHDSettings() != nullptr;
    for (int id : {IDC_GC_PICTURE, IDC_GC_EDIT, IDC_GC_DELETE, IDC_GC2_PICTURE, IDC_GC2_EDIT, IDC_GC2_DELETE})
        show(id, instrument);
    for (int id : {IDC_GC_CREATE, IDC_GC2_CREATE}) show(id, !instrument);
    for (int id : {IDC_EHD_PICTURE, IDC_EHD_EDIT, IDC_EHD_DELETE}) show(id, detector);
    show(IDC_EHD_CREATE, !detector);
    // A block can be made or changed only where its window is at hand.
    for (int id : {IDC_GC_EDIT, IDC_GC_CREATE, IDC_GC2_EDIT, IDC_GC2_CREATE})
        EnableCtrl(id, static_cast<bool>(GetInstrumentBlockEditor()));
    // Showing and enabling are separate: a button that suits the block's state stays visible but
    // grey while no editor is installed.
    for (int id : {IDC_EHD_EDIT, IDC_EHD_CREATE}) EnableCtrl(id, static_cast<bool>(GetDetectorBlockEditor()));
    // The box is read and not the record, because a click on it calls this before the tick has
    // been taken into the record.
    EnableCtrl(IDC_FOLDER, IsChecked(IDC_USE_FOLDER));
    // Show alone moves nothing; the layout has to be done again for the visible button to take the
    // hidden one's place.
    Layout();
}

namespace {

// A block the method has is edited in place; a new one is made from settings
// the user confirmed in the block's window.
template <class Block, class Editor, class Store>
void EditOrCreateBlock(wxWindow* parent, const Editor& edit, Block* block, Store store) {
    if (!edit) return;
    // The editor gets the method's own block, so there is nothing to store afterwards and its
    // result is not needed.
    if (block) {
        edit(parent, *block);
        return;
    }
    // The new block starts from its default values and reaches the method only through store, so a
    // window closed without confirmation leaves the method without a block.
    Block fresh;
    if (edit(parent, fresh)) store(fresh);
}

}  // namespace

// The block pointer is fetched at each click and never kept, so a block made or deleted since the
// last click is seen correctly.
void CMtdCapturePage::EditInstrument() {
    EditOrCreateBlock(this, GetInstrumentBlockEditor(), m_sheet.GetDeviceSettings(),
                      [this](const CQuarlenSettings& fresh) { m_sheet.SetQuarlenSettings(fresh); });
    UpdateDeviceButtons();
}

void CMtdCapturePage::EditDetector() {
    EditOrCreateBlock(this, GetDetectorBlockEditor(), m_sheet.GetEHDSettings(),
                      [this](const EHDSettings& fresh) { m_sheet.SetDetectorSettings(fresh); });
    UpdateDeviceButtons();
}

void CMtdCapturePage::OnBrowse() {
    CDirDialog dialog;
    dialog.m_strCaption = U("Хроматограммы в папке");
    dialog.m_strPrompt = U("Папка");
    if (!dialog.BrowseForFolder(this)) return;
    // The folder must take new files; the test leaves no file behind and
    // touches none of the folder's own.
    if (!CanCreateFileIn(dialog.m_strResultPath)) {
        TalveroMessageBox(U("Невозможно запись в эту папку."), MB_OK);
        return;
    }
    // The record is written at once, without waiting for the page to be left. The edit must then
    // show the same path, because the next TakeValues copies its text back over this field.
    m_page.m_strSaveFolder = dialog.m_strResultPath;
    if (auto* edit = Ctrl<wxTextCtrl>(IDC_FOLDER)) edit->ChangeValue(m_page.m_strSaveFolder);
}

// ---- Filtering -----------------------------------------------------------

CMtdFilteringPage::CMtdFilteringPage(wxWindow* parent, CMtdFilteringPg& page)
    : CMethodPage(parent, IDD, U("Фильтрация")), m_page(page), m_threshold(&page.m_fThreshold, "%.7g") {
    // This validator is a member of the page and is not given to the edit as its own, so the base
    // class's walk over the controls passes it by and the three overrides below decide when it
    // applies.
    m_threshold.SetRange(0.0f, CMtdFilteringPg::kMaxThreshold);

    wxStaticBoxSizer* kinds = Group(this, "Фильтр");
    wxWindow* box = kinds->GetStaticBox();
    // An entry's place in this table is the number stored in the record: the Gaussian filter,
    // fourth in the list, is kind 3. CheckedKind walks the same ids in the same order, and the
    // tests for kind 2 mean IDC_OUTLIERS, so entries must not be moved or dropped.
    const struct {
        int id;
        const char* text;
        bool offered;
    } radios[] = {
        {IDC_NONE, "Нет", true},      {IDC_MEDIAN, "Медианный", true}, {IDC_OUTLIERS, "Выбросы", false},
        {IDC_GAUSS, "Гауссовский", true}, {IDC_LOWPASS, "ФНЧ", false},      {IDC_FSP, "ФСП", false},
    };
    int position = 0;
    for (const auto& r : radios) {
        wxRadioButton* radio = Radio(box, r.id, r.text, &m_page.m_nFilterKind, position++);
        kinds->Add(radio, Item());
        // Hidden but still created: a method of kind 2, 4 or 5 gets its radio checked when the
        // page is filled, and taking the values gives the same number back.
        if (!r.offered) radio->Hide();
        // The entry is captured by value, since the table is gone when the constructor returns and
        // the handler runs much later.
        Bind(wxEVT_RADIOBUTTON, [this, r](wxCommandEvent&) { EnableThreshold(r.id == IDC_OUTLIERS); }, r.id);
    }
    EnableCtrl(IDC_OUTLIERS, false);

    auto* values = new wxBoxSizer(wxVERTICAL);
    values->Add(Row(this, "&Окно:", FloatEdit(this, IDC_WINDOW, &m_page.m_fWindow, 0.0f, CMtdFilteringPg::kMaxWindow), "с"),
                Item());
    auto* threshold = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(this, IDC_THRESHOLD_LABEL, U("&Порог:"));
    auto* edit = new wxTextCtrl(this, IDC_THRESHOLD, wxString(), wxDefaultPosition, wxSize(80, -1));
    m_threshold.SetWindow(edit);
    threshold->Add(label, wxSizerFlags(1).CentreVertical());
    threshold->Add(edit, wxSizerFlags().CentreVertical());
    values->Add(threshold, Item());
    // Label and edit stay hidden, as EnableThreshold changes only whether they are enabled. For
    // kind 2 the value still travels through the hidden edit as text of seven significant digits.
    label->Hide();
    edit->Hide();

    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    upper->Add(kinds, Item());
    upper->Add(values, Item());
    top->Add(upper, wxSizerFlags().Expand());
    top->Add(Check(this, IDC_SUBTRACT, "Включить вычитание нулевой линии", &m_page.m_bSubtractZero), Item().Border(wxALL, 5));
    auto* file = new wxBoxSizer(wxHORIZONTAL);
    file->Add(TextEdit(this, IDC_ZERO_FILE, &m_page.m_strZeroFile), wxSizerFlags(1).CentreVertical());
    file->Add(new wxButton(this, IDC_BROWSE, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT),
              wxSizerFlags().CentreVertical().Border(wxLEFT, 3));
    top->Add(file, Item().Border(wxALL, 5));
    SetSizerAndFit(top);

    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { TakeValues(); }, IDC_SUBTRACT);
    // Typed names are taken once the pending events are through. OnBrowse raises no such event,
    // because ChangeValue sends none, and stores the name itself.
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TakeValuesSoon(); }, IDC_ZERO_FILE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
}

// Counts through the radios in the order of their positions until it meets the checked one; if
// that is IDC_OUTLIERS, the count has reached 2. With none checked, the record's own kind is the
// answer.
int CMtdFilteringPage::CheckedKind() const {
    int kind = 0;
    for (int id : {IDC_NONE, IDC_MEDIAN, IDC_OUTLIERS, IDC_GAUSS, IDC_LOWPASS, IDC_FSP}) {
        if (const auto* radio = Ctrl<wxRadioButton>(id); radio && radio->GetValue()) return kind;
        ++kind;
    }
    return m_page.m_nFilterKind;
}

void CMtdFilteringPage::EnableThreshold(bool enable) {
    EnableCtrl(IDC_THRESHOLD, enable);
    EnableCtrl(IDC_THRESHOLD_LABEL, enable);
}

bool CMtdFilteringPage::TransferDataToWindow() {
    // The threshold is filled whatever the kind, though it is taken back only for kind 2. The
    // enabling below is done even when a transfer fails.
    const bool done = CMethodPage::TransferDataToWindow() && m_threshold.TransferToWindow();
    EnableThreshold(m_page.m_nFilterKind == 2);
    return done;
}

// The threshold counts only for the outlier filter: a hidden threshold
// never keeps the page from being left.
bool CMtdFilteringPage::Validate() {
    // The radios are asked because the record receives the kind only in the transfer that follows
    // validation. If the record holds 2 and the user has just chosen the first radio, CheckedKind
    // gives 0 and the threshold is not tested.
    return CMethodPage::Validate() && (CheckedKind() != 2 || m_threshold.Validate(this));
}

bool CMtdFilteringPage::TransferDataFromWindow() {
    if (!CMethodPage::TransferDataFromWindow()) return false;
    // The base class has just stored the chosen kind, so the record can be asked here. For any
    // other kind the stored threshold stays untouched.
    return m_page.m_nFilterKind != 2 || m_threshold.TransferFromWindow();
}

void CMtdFilteringPage::OnBrowse() {
    COpenChrmDlg dialog(nullptr);
    // Leaving the dialog without OK, or with nothing selected, keeps both the record and the edit
    // as they were.
    if (dialog.DoModalEx(COpenChrmDlg::Selection::One) != IDOK || dialog.GetSelectedCount() < 1) return;
    m_page.m_strZeroFile = dialog.GetSelectedFile(0);
    if (auto* edit = Ctrl<wxTextCtrl>(IDC_ZERO_FILE)) edit->ChangeValue(m_page.m_strZeroFile);
}

// ---- Peak marking --------------------------------------------------------

CMtdPeeksPage::CMtdPeeksPage(wxWindow* parent, CMtdPeeksPg& page)
    : CMethodPage(parent, IDD, U("Авторазметка")), m_page(page) {
    constexpr float kMax = CMtdPeeksPg::kMaxValue;
    wxStaticBoxSizer* peaks = Group(this, "Разметка пиков");
    wxWindow* box = peaks->GetStaticBox();
    peaks->Add(Row(box, "Ширина:", FloatEdit(box, IDC_WIDTH, &m_page.m_fWidth, 0.0f, kMax), "мин"), Item());
    peaks->Add(Row(box, "Увеличение ширины вдвое:", FloatEdit(box, IDC_WIDTH_DOUBLING, &m_page.m_fWidthDoubling, 0.0f, kMax),
                   "мин"),
               Item());

    wxStaticBoxSizer* baseline = Group(this, "Разметка базовой линии");
    box = baseline->GetStaticBox();
    // The lower limit is kMinBaseDist here, where the other edits of this page begin at 0.
    baseline->Add(Row(box, "Максимальное расстояние между пиками с общей базовой линией:",
                      FloatEdit(box, IDC_MAX_BASE_DIST, &m_page.m_fMaxBaseDist, CMtdPeeksPg::kMinBaseDist, kMax), "мин"),
                  Item());
    baseline->Add(Row(box, "Максимальная площадь наездника:",
                      FloatEdit(box, IDC_MAX_RIDER_AREA, &m_page.m_fMaxRiderArea, 0.0f, kMax), "мВ*мин"),
                  Item());

    wxStaticBoxSizer* filter = Group(this, "Фильтрация пиков");
    box = filter->GetStaticBox();
    // The start of marking has an upper limit of its own, kMaxMarkStart, and not the kMax that the
    // other values share.
    filter->Add(Row(box, "Начало разметки",
                    FloatEdit(box, IDC_MARK_START, &m_page.m_fMarkStart, 0.0f, CMtdPeeksPg::kMaxMarkStart), "мин"),
                Item());
    filter->Add(Row(box, "Минимальная высота:", FloatEdit(box, IDC_MIN_HEIGHT, &m_page.m_fMinHeight, 0.0f, kMax), "мВ"),
                Item());
    filter->Add(Row(box, "Минимальная площадь:", FloatEdit(box, IDC_MIN_AREA, &m_page.m_fMinArea, 0.0f, kMax), "мВ*мин"),
                Item());
    filter->Add(Row(box, "Максимальная ширина", FloatEdit(box, IDC_MAX_WIDTH, &m_page.m_fMaxWidth, 0.0f, kMax), "мин"),
                Item());

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(peaks, Item());
    top->Add(baseline, Item());
    top->Add(filter, Item());
    top->Add(new wxButton(this, IDC_EVENTS, U("События")), wxSizerFlags().Border(wxALL, 5));
    SetSizerAndFit(top);

    // The events take no part in the page's data exchange: validating or taking the page does not
    // touch them, and the dialog's result is not used here.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        CEventsDlg dialog(this, m_page.m_events);
        dialog.ShowModal();
    }, IDC_EVENTS);
}
