/*
 * Builds the modal options dialog: five tabs of checks, radio buttons, edits and lists that read
 * and change one shared ProgrammSetup. Each page keeps its own copies of the settings, and
 * validators move them between those copies and the controls, so the setup stays untouched until
 * OK. A page is filled by EnsureLoaded when it is first shown and checked when it is left. OK
 * first checks every loaded page and only then lets them all write their copies back through
 * Apply. Pages that were never shown take no part in either step.
 */
#include "app/ui/ProgrammSetupSheet.h"

#include <gtk/gtk.h>

#include <algorithm>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valgen.h>

#include "app/ui/DlgLevelPassword.h"
#include "app/ui/TalveroApp.h"
#include "base/FileUtil.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "devices/ADCManager.h"
#include "ui/DirDialog.h"
#include "ui/NumberValidators.h"
#include "ui/PropertySheetMy.h"
#include "ui/RadioValidator.h"
#include "ui/GroupBox.h"

namespace {

constexpr int kCaptionId = 126;  // "Опции"
// The slider has one step per processor setting. Load and Apply of the last page both subtract
// from this bound, so it has to stay the setup's own maximum.
constexpr int kMaxSliderPos = ProgrammSetup::kMaxProcessor;

// A group box with a vertical sizer; its controls are children of the box.
wxStaticBoxSizer* Group(wxWindow* parent, const char* title) {
    // The texts in this file are UTF-8 literals; U() turns them into toolkit strings.
    return NewGroupBox(parent, U(title));
}

// Every tab side by side: the notebook would otherwise scroll them.
void ShowAllTabs(wxBookCtrlBase* book) {
    GtkWidget* notebook = book->GetHandle();
    if (!GTK_IS_NOTEBOOK(notebook)) return;
    // Scrolling has to be off before the width is measured: a scrollable notebook reports a
    // minimum that need not cover its tabs, while a fixed one asks for room for all of them.
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), FALSE);
    gint minimum = 0, natural = 0;
    gtk_widget_get_preferred_width(notebook, &minimum, &natural);
    // The larger of the tab width and the pages' own best width wins, so neither is cut. With tabs
    // needing 620 and pages 540, the minimum becomes 620; the height (-1) is left to the layout.
    book->SetMinSize(wxSize(std::max(minimum, book->GetBestSize().x), -1));
}

wxSizerFlags Item() { return wxSizerFlags().Border(wxALL, 3); }

// The position of value in a list of count entries; none when outside.
int ListPosition(int value, int count) { return value >= 0 && value < count ? value : wxNOT_FOUND; }

}  // namespace

// --- the common part

CProgrammSetupPage::CProgrammSetupPage(wxWindow* parent, ProgrammSetup& setup) : wxPanel(parent), m_setup(setup) {}

// Fills the page once: Load copies the setup into the members, then the validators copy the
// members into the controls. Later calls return at once, so coming back to a tab keeps what the
// user has changed there.
void CProgrammSetupPage::EnsureLoaded() {
    if (m_bLoaded) return;
    m_bLoaded = true;
    Load();
    TransferDataToWindow();
}

// Adds UpdateControls to the toolkit's transfer, because which controls are enabled depends on the
// ticks just put in. It runs even when the transfer failed, and the transfer's own result is
// returned.
bool CProgrammSetupPage::TransferDataToWindow() {
    const bool done = wxPanel::TransferDataToWindow();
    UpdateControls();
    return done;
}

// Makes a check box tied to a bool of the page. The validator keeps the pointer, so value must
// live as long as the control; the pages pass addresses of their own members.
wxCheckBox* CProgrammSetupPage::AddCheck(wxWindow* parent, wxSizer* sizer, int id, const char* text, bool* value) {
    auto* check = new wxCheckBox(parent, id, U(text));
    check->SetValidator(wxGenericValidator(value));
    sizer->Add(check, Item());
    return check;
}

// Makes one radio button of a set that shares a single int: each button stands for its position in
// it. The buttons of a set must be added one after another, starting with position 0.
wxRadioButton* CProgrammSetupPage::AddRadio(wxWindow* parent, wxSizer* sizer, int id, const char* text, int* value,
                                            int position) {
    // wxRB_GROUP on position 0 starts a new group, and the buttons that follow join it. Without
    // it, two sets under the same parent would untick each other.
    auto* radio = new wxRadioButton(parent, id, U(text), wxDefaultPosition, wxDefaultSize,
                                    position == 0 ? wxRB_GROUP : 0);
    radio->SetValidator(CRadioValidator(value, position));
    sizer->Add(radio, Item());
    return radio;
}

// Reads the control and not the page's member, which still holds the old value until the next
// transfer from the window. An id that is absent or is not a check box counts as unticked.
bool CProgrammSetupPage::IsChecked(int id) const {
    const auto* check = wxDynamicCast(FindWindow(id), wxCheckBox);
    return check && check->GetValue();
}

// --- View

CProgrammSetupView::CProgrammSetupView(wxWindow* parent, ProgrammSetup& setup) : CProgrammSetupPage(parent, setup) {
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);

    // The controls are made as children of the static box, not of the page, so that they belong to
    // the frame drawn around them. FindWindow on the page still finds them, since it searches all
    // descendants.
    wxStaticBoxSizer* values = Group(this, "Отображение значений");
    wxWindow* box = values->GetStaticBox();
    AddRadio(box, values, IDC_FLOAT_AUTO, "выбирать автоматически", &m_nFloatType, 0);
    AddRadio(box, values, IDC_FLOAT_FIXED, "с плавающей точкой", &m_nFloatType, 1);
    AddRadio(box, values, IDC_FLOAT_EXP, "в экспоненциальной форме", &m_nFloatType, 2);
    left->Add(values, wxSizerFlags().Expand().Border(wxALL, 5));

    wxStaticBoxSizer* places = Group(this, "Количество знаков после запятой");
    box = places->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 2, 2);
    const struct {
        int id;
        const char* text;
        int* value;
    } edits[] = {
        {IDC_PLACES_TIME, "время (табл пиков и отчет)", &m_nNumZnakovT},
        {IDC_PLACES_CONC, "концентрация", &m_nNumZnakovC},
        {IDC_PLACES_HEIGHT, "высота", &m_nNumZnakovH},
        {IDC_PLACES_AREA, "площадь", &m_nNumZnakovS},
    };
    for (const auto& e : edits) {
        auto* edit = new wxTextCtrl(box, e.id, wxString(), wxDefaultPosition, wxSize(50, -1));
        // SetValidator stores a clone, so this local one may end with each pass of the loop. The
        // clone goes on writing through e.value, which points to a member of the page and not into
        // the local table.
        CIntTextValidator<int> validator(e.value);
        validator.SetRange(0, ProgrammSetup::kMaxDecimalPlaces);
        edit->SetValidator(validator);
        grid->Add(edit, wxSizerFlags().Border(wxALL, 2));
        grid->Add(new wxStaticText(box, wxID_STATIC, U(e.text)), wxSizerFlags().CentreVertical().Border(wxALL, 2));
    }
    places->Add(grid, Item());
    left->Add(places, wxSizerFlags().Expand().Border(wxALL, 5));

    // Times in seconds are set in the settings only: the buttons stay hidden.
    auto* units = new wxBoxSizer(wxHORIZONTAL);
    // Sizers give hidden windows no room, so this row leaves no gap on the page.
    AddRadio(this, units, IDC_MINUTES, "в минутах", &m_nNormSec, 0)->Hide();
    AddRadio(this, units, IDC_SECONDS, "в секундах", &m_nNormSec, 1)->Hide();
    left->Add(units);

    wxStaticBoxSizer* marks = Group(this, "Разметка пиков");
    box = marks->GetStaticBox();
    AddRadio(box, marks, IDC_MARK_LINE, "Верт. линией", &m_nMarkPeek, 0);
    AddRadio(box, marks, IDC_MARK_SEGMENT, "Отрезком", &m_nMarkPeek, 1);
    AddCheck(box, marks, IDC_SAVE_PEAK, "Сохранять разметку", &m_bSavePeak);
    right->Add(marks, wxSizerFlags().Expand().Border(wxALL, 5));

    wxStaticBoxSizer* names = Group(this, "Названия пиков");
    box = names->GetStaticBox();
    AddCheck(box, names, IDC_NAME_NUMBER, "Номер", &m_bNameNumber);
    AddCheck(box, names, IDC_NAME_NAME, "Название", &m_bNameName);
    AddCheck(box, names, IDC_NAME_TIME, "Время выхода", &m_bNameTime);
    AddCheck(box, names, IDC_NAME_INDEX, "Индекс", &m_bNameIndex);
    AddRadio(box, names, IDC_HORIZONTAL, "Горизонтально", &m_nDirection, 0);
    AddRadio(box, names, IDC_VERTICAL, "Вертикально", &m_nDirection, 1);
    right->Add(names, wxSizerFlags().Expand().Border(wxALL, 5));

    columns->Add(left, wxSizerFlags(1).Expand());
    columns->Add(right, wxSizerFlags(1).Expand());

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, wxSizerFlags().Expand());
    AddCheck(this, top, IDC_PEEK_WINDOW, "Показывать на хроматограмме окна выхода пиков из метода", &m_bPeekWindow);
    wxStaticBoxSizer* groups = Group(this, "Группы");
    box = groups->GetStaticBox();
    AddCheck(box, groups, IDC_VIEW_GROUP, "Показывать группы", &m_bViewGroup);
    AddCheck(box, groups, IDC_NO_GROUP_CALIB, "Не показывать группы в градуировочной хроматограмме", &m_bNoViewGroupCalib);
    top->Add(groups, wxSizerFlags().Expand().Border(wxALL, 5));
    SetSizerAndFit(top);

    // A check box event travels up from the group box to the page, so the page can catch it here
    // by id. This keeps the dependent box right while the user clicks; TransferDataToWindow does
    // it at filling.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, IDC_VIEW_GROUP);
}

// The check boxes need bool members for their validators, so the setup's flags are turned into
// bool by comparing with 0. The radio sets and the decimal places stay int.
void CProgrammSetupView::Load() {
    m_nFloatType = m_setup.GetFloatType();
    m_nNumZnakovT = m_setup.GetNumZnakovT();
    m_nNumZnakovC = m_setup.GetNumZnakovC();
    m_nNumZnakovH = m_setup.GetNumZnakovH();
    m_nNumZnakovS = m_setup.GetNumZnakovS();
    m_nNormSec = m_setup.GetNormSec();
    m_nMarkPeek = m_setup.GetMarkPeek();
    m_bSavePeak = m_setup.GetSavePeak() != 0;
    m_bNameNumber = m_setup.GetNameNumber() != 0;
    m_bNameName = m_setup.GetNameName() != 0;
    m_bNameTime = m_setup.GetNameTime() != 0;
    m_bNameIndex = m_setup.GetNameIndex() != 0;
    m_nDirection = m_setup.GetDirection();
    m_bPeekWindow = m_setup.GetPeekWindow() != 0;
    m_bViewGroup = m_setup.GetViewGroup() != 0;
    m_bNoViewGroupCalib = m_setup.GetNoViewGroupCalib() != 0;
}

// The box about calibration chromatograms only matters while groups are shown at all. It is
// disabled, not unticked, so its tick is still there when groups are switched on again.
void CProgrammSetupView::UpdateControls() { FindWindow(IDC_NO_GROUP_CALIB)->Enable(IsChecked(IDC_VIEW_GROUP)); }

// The views are updated last, after all values are in the setup; updated earlier, they could be
// drawn with a mix of old and new settings.
void CProgrammSetupView::Apply() {
    m_setup.SetFloatType(m_nFloatType);
    m_setup.SetNumZnakovT(m_nNumZnakovT);
    m_setup.SetNumZnakovC(m_nNumZnakovC);
    m_setup.SetNumZnakovH(m_nNumZnakovH);
    m_setup.SetNumZnakovS(m_nNumZnakovS);
    m_setup.SetNormSec(m_nNormSec);
    m_setup.SetMarkPeek(m_nMarkPeek);
    m_setup.SetSavePeak(m_bSavePeak);
    m_setup.SetNameNumber(m_bNameNumber);
    m_setup.SetNameName(m_bNameName);
    m_setup.SetNameTime(m_bNameTime);
    m_setup.SetNameIndex(m_bNameIndex);
    m_setup.SetDirection(m_nDirection);
    m_setup.SetPeekWindow(m_bPeekWindow);
    m_setup.SetViewGroup(m_bViewGroup);
    m_setup.SetNoViewGroupCalib(m_bNoViewGroupCalib);
    // Labels, number formats and groups change at once.
    wxGetApp().UpdateAllChromatogramViews(0);
}

// --- Alarm

CProgrammSetupAlarm::CProgrammSetupAlarm(wxWindow* parent, ProgrammSetup& setup) : CProgrammSetupPage(parent, setup) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    AddCheck(this, top, IDC_CONFIRM_DISCONNECT, "Предупреждать об отключении приборов", &m_bConfirmDisconnect);
    // Despite its name, m_bDisconect2 belongs to the warning about stopping a recording; the
    // warning about disconnecting devices is m_bConfirmDisconnect.
    AddCheck(this, top, IDC_CONFIRM_STOP, "Предупреждать об остановке записи", &m_bDisconect2);
    SetSizerAndFit(top);
}

void CProgrammSetupAlarm::Load() {
    m_bConfirmDisconnect = m_setup.GetConfirmDisconnect() != 0;
    m_bDisconect2 = m_setup.GetDisconect2() != 0;
}

void CProgrammSetupAlarm::Apply() {
    m_setup.SetConfirmDisconnect(m_bConfirmDisconnect);
    m_setup.SetDisconect2(m_bDisconect2);
}

// --- Auto

CProgrammSetupAuto::CProgrammSetupAuto(wxWindow* parent, ProgrammSetup& setup) : CProgrammSetupPage(parent, setup) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    AddCheck(this, top, IDC_OPEN_PASSPORT, "Выводить паспорт во время подготовки к запуску", &m_bCheckOpenPassport);
    AddCheck(this, top, IDC_AUTO_SAVE, "Автоматическое сохранение хроматограммы", &m_bAutoSave);
    AddCheck(this, top, IDC_AUTO_CLOSE, "Автоматическое закрытие хроматограммы", &m_bAutoClose);
    AddCheck(this, top, IDC_VIEW_REPORT, "Показывать окно Отчет", &m_bCheckViewReport);
    AddCheck(this, top, IDC_DRAW_RISC, "Отображать засечки на вертикальных пиках в отчете", &m_bDrawRiscRep);
    AddCheck(this, top, IDC_VIEW_AUTOMARK, "Показывать окно Авторазметка", &m_bCheckViewAutoMark);
    AddCheck(this, top, IDC_VIEW_NO_METHOD, "Показывать окно предупреждения об отсутствии метода",
             &m_bCheckViewNoMethod);
    AddCheck(this, top, IDC_GENERATE_METHOD, "Автоматически генерировать пустой метод, если метод отсутствует",
             &m_bAutoGenerateMethod);
    AddCheck(this, top, IDC_LOAD_DEV_SETTINGS, "Восстанавливать параметры прибора при подключении",
             &m_bLoadDevSettings);
    SetSizerAndFit(top);

    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, IDC_VIEW_NO_METHOD);
}

void CProgrammSetupAuto::Load() {
    m_bCheckOpenPassport = m_setup.GetCheckOpenPassport() != 0;
    m_bAutoSave = m_setup.GetAutoSave() != 0;
    m_bAutoClose = m_setup.GetAutoClose() != 0;
    m_bCheckViewReport = m_setup.GetCheckViewReport() != 0;
    m_bDrawRiscRep = m_setup.GetDrawRiscRep() != 0;
    m_bCheckViewAutoMark = m_setup.GetCheckViewAutoMark() != 0;
    m_bCheckViewNoMethod = m_setup.GetCheckViewNoMethod() != 0;
    m_bAutoGenerateMethod = m_setup.GetAutoGenerateMethod() != 0;
    m_bLoadDevSettings = m_setup.GetLoadDevSettings() != 0;
}

// Making an empty method automatically can only be chosen while the warning about a missing method
// is off. Disabling the box leaves its tick as it was.
void CProgrammSetupAuto::UpdateControls() {
    FindWindow(IDC_GENERATE_METHOD)->Enable(!IsChecked(IDC_VIEW_NO_METHOD));
}

void CProgrammSetupAuto::Apply() {
    m_setup.SetCheckOpenPassport(m_bCheckOpenPassport);
    m_setup.SetAutoSave(m_bAutoSave);
    m_setup.SetAutoClose(m_bAutoClose);
    m_setup.SetCheckViewReport(m_bCheckViewReport);
    m_setup.SetDrawRiscRep(m_bDrawRiscRep);
    m_setup.SetCheckViewAutoMark(m_bCheckViewAutoMark);
    m_setup.SetCheckViewNoMethod(m_bCheckViewNoMethod);
    m_setup.SetAutoGenerateMethod(m_bAutoGenerateMethod);
    m_setup.SetLoadDevSettings(m_bLoadDevSettings);
    // Closing without saving would lose results, so this pair is confirmed. With auto-close on and
    // auto-save off, the answer No puts auto-close back to 0, while the other settings of the page
    // stay as just stored. Any other pair is stored without a question.
    if (m_bAutoClose && !m_bAutoSave &&
        TalveroMessageBox(U("Вы действительно хотите автоматически закрывать хроматограммы без сохранения результатов?"),
                          MB_YESNO | MB_ICONWARNING) == IDNO)
        m_setup.SetAutoClose(0);
}

// --- Path

CProgrammSetupPath::CProgrammSetupPath(wxWindow* parent, ProgrammSetup& setup) : CProgrammSetupPage(parent, setup) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    // A folder edit with its browse button on one row.
    const auto folderRow = [this, top](int editId, wxString* value, int buttonId) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* edit = new wxTextCtrl(this, editId, wxString(), wxDefaultPosition, wxSize(360, -1));
        edit->SetValidator(wxGenericValidator(value));
        row->Add(edit, wxSizerFlags(1).CentreVertical().Border(wxALL, 3));
        row->Add(new wxButton(this, buttonId, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), Item());
        top->Add(row, wxSizerFlags().Expand());
    };
    const auto label = [this, top](const char* text) {
        top->Add(new wxStaticText(this, wxID_STATIC, U(text)), wxSizerFlags().Border(wxLEFT | wxTOP, 4));
    };

    AddCheck(this, top, IDC_SAVE_COPY, "Сохранять копии хроматограмм в каталоге:", &m_bCheckSaveCopy);
    folderRow(IDC_COPY_FOLDER, &m_strPathSaveCopy, IDC_BROWSE_COPY);
    label("Расположение базы данных");
    folderRow(IDC_DB_FOLDER, &m_strPathSaveDb, IDC_BROWSE_DB);
    AddCheck(this, top, IDC_SAVE_DB, "Автоматически сохранять информацию в базе данных", &m_bCheckSaveDb);
    label("Расположение файлов методов");
    folderRow(IDC_METHOD_FOLDER, &m_strMethodPath, IDC_BROWSE_METHOD);
    label("Расположение файлов хроматограмм");
    folderRow(IDC_OPEN_FOLDER, &m_strOpenPath, IDC_BROWSE_OPEN);

    auto* scheme = new wxBoxSizer(wxHORIZONTAL);
    scheme->Add(new wxStaticText(this, wxID_STATIC, U("Сохранение новых хроматограмм")),
                wxSizerFlags().CentreVertical().Border(wxALL, 3));
    wxArrayString schemes;
    // The position in this list is the number stored in the setup (0 to 4), so the order must not
    // change, and a new entry also needs the count in Load raised.
    for (const char* text : {"Общая папка", "Год/месяц", "Метод", "Метод/год/месяц", "Год"}) schemes.Add(U(text));
    auto* folderType = new wxChoice(this, IDC_FOLDER_TYPE, wxDefaultPosition, wxDefaultSize, schemes);
    folderType->SetValidator(wxGenericValidator(&m_nSaveFolderType));
    scheme->Add(folderType, Item());
    top->Add(scheme, wxSizerFlags().Border(wxTOP, 4));

    label("Шаблон имени файла хроматограммы");
    wxArrayString templates;
    for (const char* text : {"{method}_{day}{month}{year}_{hour}{minute}{second}",
                             "{year}{month}{day}-{hour}{minute}{second}-{method}",
                             "{year}{month}{day}_{hour}{minute}{second}"})
        templates.Add(text);
    // The list only offers examples: without wxCB_READONLY the user may type a template of their
    // own, and a stored one that is not in the list is still shown.
    auto* templateBox = new wxComboBox(this, IDC_FILENAME_TEMPLATE, wxString(), wxDefaultPosition, wxDefaultSize,
                                       templates, wxCB_DROPDOWN);
    templateBox->SetValidator(wxGenericValidator(&m_strFilenameTemplate));
    top->Add(templateBox, wxSizerFlags().Expand().Border(wxALL, 3));

    // What the template may hold.
    auto* legend = new wxBoxSizer(wxHORIZONTAL);
    legend->Add(new wxStaticText(this, wxID_STATIC,
                                 U("{station} – Пункт отбора\n{place} – Точка отбора\n{operator} – Оператор\n"
                                   "{method} – Метод\n{type} – Тип\n{sample} – Проба\n{count} – Нумерация")),
                wxSizerFlags(1).Border(wxALL, 4));
    legend->Add(new wxStaticText(this, wxID_STATIC,
                                 U("{year} – Год (00–99)\n{month} – Месяц (01–12)\n{day} – День (01–31)\n"
                                   "{hour} – Часы (00–23)\n{minute} – Минуты (00–59)\n{second} – Секунды (00–59)")),
                wxSizerFlags(1).Border(wxALL, 4));
    top->Add(legend, wxSizerFlags().Expand());
    SetSizerAndFit(top);

    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateControls(); }, IDC_SAVE_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(IDC_COPY_FOLDER, "Сохранять копии в папку", false); },
         IDC_BROWSE_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(IDC_DB_FOLDER, "Сохранять в базу данных в папку", false); },
         IDC_BROWSE_DB);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(IDC_METHOD_FOLDER, "Файлы методов в папке", false); },
         IDC_BROWSE_METHOD);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(IDC_OPEN_FOLDER, "Хроматограммы в папке", true); },
         IDC_BROWSE_OPEN);
}

void CProgrammSetupPath::Load() {
    m_bCheckSaveCopy = m_setup.GetCheckSaveCopy() != 0;
    m_bCheckSaveDb = m_setup.GetCheckSaveDb() != 0;
    m_strPathSaveCopy = m_setup.GetPathSaveCopy();
    m_strPathSaveDb = m_setup.GetPathSaveDb();
    m_strMethodPath = m_setup.GetMethodPath();
    m_strOpenPath = m_setup.GetOpenPath();
    m_strFilenameTemplate = m_setup.GetFilenameTemplate();
    // The stored number is kept beside the list position, so a value the list does not know
    // survives. A stored 7 gives wxNOT_FOUND and an empty choice, and Apply writes 7 back unless
    // the user picks an entry.
    m_nStoredFolderType = m_setup.GetSaveFolderType();
    m_nSaveFolderType = ListPosition(m_nStoredFolderType, 5);
}

void CProgrammSetupPath::UpdateControls() {
    const bool copies = IsChecked(IDC_SAVE_COPY);
    FindWindow(IDC_COPY_FOLDER)->Enable(copies);
    FindWindow(IDC_BROWSE_COPY)->Enable(copies);
}

// Lets the user pick a folder for the edit with that id, which must be a text control of this
// page. Only the control changes; the member follows at the next transfer from the window, so
// Cancel of the sheet also drops a picked folder.
void CProgrammSetupPath::Browse(int editId, const char* title, bool mustBeWritable) {
    auto* edit = wxDynamicCast(FindWindow(editId), wxTextCtrl);
    CDirDialog dialog;
    dialog.m_strCaption = U(title);
    dialog.m_strPrompt = U("Папка");
    // Starts from the text now in the edit, including a path typed but not yet stored.
    dialog.m_strStartFolder = edit->GetValue();
    if (!dialog.BrowseForFolder(this)) return;
    // Asked for the chromatogram folder only. A folder in which no file can be created is refused
    // with a message, and the edit keeps its old path.
    if (mustBeWritable && !CanCreateFileIn(dialog.m_strResultPath)) {
        TalveroMessageBox(U("Невозможно запись в эту папку."), MB_OK);
        return;
    }
    // Unlike SetValue, ChangeValue sends no text event.
    edit->ChangeValue(dialog.m_strResultPath);
    UpdateControls();
}

void CProgrammSetupPath::Apply() {
    // An empty choice means that the stored number was outside the list and nothing was picked, so
    // that number goes back instead of wxNOT_FOUND.
    m_setup.SetSaveFolderType(m_nSaveFolderType == wxNOT_FOUND ? m_nStoredFolderType : m_nSaveFolderType);
    m_setup.SetPathSaveCopy(m_strPathSaveCopy);
    m_setup.SetPathSaveDb(m_strPathSaveDb);
    m_setup.SetMethodPath(m_strMethodPath);
    m_setup.SetOpenPath(m_strOpenPath);
    m_setup.SetCheckSaveCopy(m_bCheckSaveCopy);
    m_setup.SetCheckSaveDb(m_bCheckSaveDb);
    m_setup.SetFilenameTemplate(m_strFilenameTemplate);
}

// --- Other

CProgrammSetupOther::CProgrammSetupOther(wxWindow* parent, ProgrammSetup& setup,
                                         CAccessLevelChooser::DeviceTest anyDeviceConnected,
                                         CAccessLevelChooser::CodeWordDialog askCodeWord)
    : CProgrammSetupPage(parent, setup), m_chooser(0, std::move(anyDeviceConnected), std::move(askCodeWord)) {
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* drift = Group(this, "Компенсация дрейфа");
    wxWindow* box = drift->GetStaticBox();
    AddRadio(box, drift, IDC_DRIFT_BASELINE, "по размеченной базовой линии", &m_nDriftageCompensation, 0);
    AddRadio(box, drift, IDC_DRIFT_ENDPOINTS, "по конечным точкам", &m_nDriftageCompensation, 1);
    left->Add(drift, wxSizerFlags().Expand().Border(wxALL, 5));

    // The slider's top is position 0: the most processor load.
    wxStaticBoxSizer* load = Group(this, "Загрузка процессора");
    box = load->GetStaticBox();
    auto* loadRow = new wxBoxSizer(wxHORIZONTAL);
    // A vertical slider has its minimum at the top, so the position runs against the processor
    // setting; Load and Apply turn it round.
    auto* slider = new wxSlider(box, IDC_PROCESSOR, 0, 0, kMaxSliderPos, wxDefaultPosition, wxSize(-1, 120),
                                wxSL_VERTICAL | wxSL_AUTOTICKS);
    slider->SetValidator(wxGenericValidator(&m_nSliderPos));
    loadRow->Add(slider, wxSizerFlags().Expand().Border(wxALL, 3));
    auto* labels = new wxBoxSizer(wxVERTICAL);
    labels->Add(new wxStaticText(box, wxID_STATIC, U("Максимум")));
    labels->AddStretchSpacer();
    labels->Add(new wxStaticText(box, wxID_STATIC, U("Средний")));
    labels->AddStretchSpacer();
    labels->Add(new wxStaticText(box, wxID_STATIC, U("Минимум")));
    loadRow->Add(labels, wxSizerFlags().Expand().Border(wxTOP | wxBOTTOM, 6));
    load->Add(loadRow, wxSizerFlags(1).Expand());
    left->Add(load, wxSizerFlags(1).Expand().Border(wxALL, 5));
    AddCheck(this, left, IDC_USE_SOUND, "Использовать звуки", &m_bUseSound);

    wxStaticBoxSizer* levels = Group(this, "Уровень доступа");
    box = levels->GetStaticBox();
    // The index in kLevelButtons is the access level itself: it gives the button's id, its name
    // and the value its validator stores. OnLevelClicked relies on the same order to turn an id
    // back into a level.
    for (int level = 0; level < static_cast<int>(kLevelButtons.size()); ++level) {
        auto* radio = new wxRadioButton(box, kLevelButtons[static_cast<size_t>(level)], AccessLevelName(level),
                                        wxDefaultPosition, wxDefaultSize, level == 0 ? wxRB_GROUP : 0);
        radio->SetValidator(CRadioValidator(&m_nAccessLevel, level));
        levels->Add(radio, Item());
        radio->Bind(wxEVT_RADIOBUTTON, &CProgrammSetupOther::OnLevelClicked, this);
    }
    columns->Add(left, wxSizerFlags(1).Expand());
    columns->Add(levels, wxSizerFlags(1).Expand().Border(wxALL, 5));

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(columns, wxSizerFlags().Expand());
    wxArrayString editions;
    for (const char* text : {"Обычная версия программы", "Специальная версия для АО Сарвинол, Зальмир",
                             "Специальная версия без уведомлений"})
        editions.Add(U(text));
    auto* edition = new wxChoice(this, IDC_SPECIAL_VERSION, wxDefaultPosition, wxDefaultSize, editions);
    edition->SetValidator(wxGenericValidator(&m_nSpecialVersion));
    top->Add(edition, wxSizerFlags().Expand().Border(wxALL, 5));
    SetSizerAndFit(top);
}

void CProgrammSetupOther::Load() {
    m_nDriftageCompensation = m_setup.GetDriftageCompensation();
    // Mirrors the setting for the slider: kMaxProcessor gives position 0 at the top, 0 gives the
    // bottom, and 1 stands one step above the bottom. Apply subtracts again and so gets the same
    // number back.
    m_nSliderPos = kMaxSliderPos - m_setup.GetProcessor();
    m_bUseSound = m_setup.GetUseSound() != 0;
    m_nAccessLevel = m_setup.GetAccessLevel();
    // The chooser was built with level 0 and has to learn the stored level before the first click
    // on a level button.
    m_chooser.SetKeptLevel(m_nAccessLevel);
    m_nStoredSpecialVersion = m_setup.GetSpecialVersion();
    // The 3 is the number of entries in the edition list. As with the folder scheme, a stored
    // number outside it shows as an empty choice and is written back unchanged.
    m_nSpecialVersion = ListPosition(m_nStoredSpecialVersion, 3);
}

// Runs when the tab is left and on OK. The chooser is told the level only after the base class has
// succeeded, because that transfer is what puts the ticked button into m_nAccessLevel.
bool CProgrammSetupOther::TransferDataFromWindow() {
    if (!CProgrammSetupPage::TransferDataFromWindow()) return false;
    m_chooser.SetKeptLevel(m_nAccessLevel);
    return true;
}

// By now the toolkit has already ticked the clicked button, so the handler lets the chooser decide
// and then ticks the button it answers with. If level 1 is clicked and Click returns 0, button 0
// is ticked again and the group clears button 1.
void CProgrammSetupOther::OnLevelClicked(wxCommandEvent& event) {
    int clicked = 0;
    // Turns the button id into its level. The handler is bound to the level buttons alone, so the
    // search ends at one of them.
    while (clicked < static_cast<int>(kLevelButtons.size()) && kLevelButtons[static_cast<size_t>(clicked)] != event.GetId())
        ++clicked;
    const int shown = m_chooser.Click(clicked);
    // SetValue sends no radio button event, so this does not call the handler again.
    if (auto* radio = wxDynamicCast(FindWindow(kLevelButtons[static_cast<size_t>(shown)]), wxRadioButton))
        radio->SetValue(true);
}

void CProgrammSetupOther::Apply() {
    m_setup.SetDriftageCompensation(m_nDriftageCompensation);
    m_setup.SetAccessLevel(m_nAccessLevel);
    m_setup.SetProcessor(kMaxSliderPos - m_nSliderPos);
    m_setup.UseSound = m_bUseSound;
    m_setup.SetSpecialVersion(m_nSpecialVersion == wxNOT_FOUND ? m_nStoredSpecialVersion : m_nSpecialVersion);
}

// --- the sheet

CProgrammSetupSheet::CProgrammSetupSheet(wxWindow* parent, ProgrammSetup& setup, const CADCManager& devices)
    : wxPropertySheetDialog(parent, wxID_ANY, LoadStr(kCaptionId)) {
    // The base class has made the book already. The pages become its children and are destroyed
    // with it, so the sheet's page pointers own nothing.
    wxBookCtrlBase* book = GetBookCtrl();
    m_pView = new CProgrammSetupView(book, setup);
    m_pAlarm = new CProgrammSetupAlarm(book, setup);
    m_pAuto = new CProgrammSetupAuto(book, setup);
    m_pPath = new CProgrammSetupPath(book, setup);
    // The last page gets its two questions as callbacks, so it needs neither the device manager
    // nor the password dialog itself. The device manager is held by reference and must outlive the
    // sheet.
    m_pOther = new CProgrammSetupOther(
        book, setup, [&devices] { return devices.IsAnyConnected(); },
        [this](int level) {
            DlgLevelPassword dialog(level, this);
            return dialog.ShowModal() == wxID_OK;
        });
    // Pages are added before the page-changing handler is bound, so selecting the first one here
    // loads nothing; OnInitDialog does that.
    book->AddPage(m_pView, U("Отображение и Просмотр"), true);
    book->AddPage(m_pAlarm, U("Предупреждения"));
    book->AddPage(m_pAuto, U("Автоматизация"));
    book->AddPage(m_pPath, U("Пути"));
    book->AddPage(m_pOther, U("Другое..."));
    // Measures the tabs, so it has to follow the last AddPage and come before LayoutDialog fixes
    // the size.
    ShowAllTabs(book);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, "OK"));
    buttons->AddButton(new wxButton(this, wxID_CANCEL, U("Отмена")));
    buttons->Realize();
    GetInnerSizer()->Add(buttons, wxSizerFlags().Expand().Border(wxTOP | wxBOTTOM));
    SetAffirmativeId(wxID_OK);
    SetEscapeId(wxID_CANCEL);
    LayoutDialog();

    Bind(wxEVT_INIT_DIALOG, &CProgrammSetupSheet::OnInitDialog, this);
    book->Bind(wxEVT_BOOKCTRL_PAGE_CHANGING, &CProgrammSetupSheet::OnPageChanging, this);
    Bind(wxEVT_BUTTON, &CProgrammSetupSheet::OnOK, this, wxID_OK);
}

// The cast relies on every page of the book being a CProgrammSetupPage, so a page of another kind
// must not be added. An index past the end gives null.
CProgrammSetupPage* CProgrammSetupSheet::PageAt(size_t index) const {
    return index < GetBookCtrl()->GetPageCount() ? static_cast<CProgrammSetupPage*>(GetBookCtrl()->GetPage(index))
                                                  : nullptr;
}

void CProgrammSetupSheet::OnInitDialog(wxInitDialogEvent&) {
    // Only the page shown is filled; the others when they are first shown.
    const int selection = GetBookCtrl()->GetSelection();
    if (CProgrammSetupPage* page = selection == wxNOT_FOUND ? nullptr : PageAt(static_cast<size_t>(selection)))
        page->EnsureLoaded();
}

void CProgrammSetupSheet::OnPageChanging(wxBookCtrlEvent& event) {
    // Book events travel up through parent windows, so one from a book inside a page would arrive
    // here too; its page numbers would mean nothing for this book.
    if (event.GetEventObject() != GetBookCtrl()) {
        event.Skip();
        return;
    }
    const int old = event.GetOldSelection();
    CProgrammSetupPage* leaving = old == wxNOT_FOUND ? nullptr : PageAt(static_cast<size_t>(old));
    // A page with wrong input cannot be left. The transfer also brings its members up to date, and
    // a page that was never loaded has nothing to check.
    if (leaving && leaving->IsLoaded() && (!leaving->Validate() || !leaving->TransferDataFromWindow())) {
        VetoPageChange(event);
        return;
    }
    const int next = event.GetSelection();
    // The next page is filled before it appears, so the user never sees it with empty controls.
    if (CProgrammSetupPage* page = next == wxNOT_FOUND ? nullptr : PageAt(static_cast<size_t>(next)))
        page->EnsureLoaded();
    event.Skip();
}

// Works in two passes so that it is all or nothing: if the third page has a wrong entry, the first
// two have not been stored either. The event is not skipped, which keeps the toolkit's own OK
// handling from closing the sheet.
void CProgrammSetupSheet::OnOK(wxCommandEvent&) {
    const size_t count = GetBookCtrl()->GetPageCount();
    for (size_t i = 0; i < count; ++i) {
        CProgrammSetupPage* page = PageAt(i);
        // A page never shown still has its initial member values, not those of the setup; storing
        // them would overwrite good settings.
        if (!page->IsLoaded()) continue;
        if (!page->Validate() || !page->TransferDataFromWindow()) {
            // Brings up the tab with the wrong entry and leaves the sheet open. ChangeSelection
            // sends no page-changing event, so OnPageChanging cannot hold the jump back because of
            // the page now shown; the target is loaded already.
            GetBookCtrl()->ChangeSelection(i);
            return;
        }
    }
    for (size_t i = 0; i < count; ++i)
        if (PageAt(i)->IsLoaded()) PageAt(i)->Apply();
    // EndDialog passes the code on only when the sheet runs modally; otherwise it just hides it,
    // so the code is set here as well.
    SetReturnCode(wxID_OK);
    EndDialog(wxID_OK);
}

// The usual way in, with the program's own device manager; the other overload takes the manager
// from the caller.
int ShowOptionsSheet(ProgrammSetup& setup, wxWindow* parent) { return ShowOptionsSheet(setup, parent, GetADCManager()); }

// Returns after the sheet is closed: wxID_OK when the loaded pages were stored, wxID_CANCEL when
// the setup was left as it was. The sheet lives only for this call, so setup and devices need to
// last no longer than that.
int ShowOptionsSheet(ProgrammSetup& setup, wxWindow* parent, const CADCManager& devices) {
    CProgrammSetupSheet sheet(parent, setup, devices);
    return sheet.ShowModal();
}
