/*
 * Runs the modal choice of a method and the upkeep of the method files behind it. The text field
 * and the list act as one control: every change goes through ShowField, which sets both, and
 * ShowSelected then loads the chosen method to fill the details. Rows are matched to names by
 * position, so m_names and m_list must change together. DoSelect stores the series flag, the
 * dialog's init event fills the controls, and OnOK carries the results back into the public
 * members. Copying and importing share one helper that asks before overwriting and reports a
 * failure.
 */
#include "method/ui/MtdSelect.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valgen.h>
#include <wx/valtext.h>

#include "base/AppServices.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "base/Trash.h"
#include "method/MethodSheet.h"
#include "method/MtdSelectRules.h"
#include "ui/DirDialog.h"
#include "ui/DocFrames.h"
#include "ui/FileDialogFolder.h"
#include "ui/NumberValidators.h"
#include "ui/SettingScope.h"

namespace {

// Access levels: below it no method may be deleted; at it the deletion is
// confirmed; above the one the method version is shown.
constexpr int kLevelBeginner = 0;
constexpr int kLevelAskDelete = 1;
// Compared with "greater than", so the version line first appears at level 4. The same test
// decides the initial state of the device settings box.
constexpr int kLevelShowVersion = 3;

// The spin arrows give steps only; their own position stays in the middle.
constexpr int kSpinRange = 1000000;
// The kind of file under which the import dialog keeps its last folder.
constexpr const char* kImportKind = "MethodImport";

// A copy failure goes both to the user and to the log, with the same paths and error text.
void TellNotCopied(const wxString& from, const wxString& to, const wxString& error) {
    TalveroMessageBox(FormatC("Не удалось скопировать файл \"%s\" в \"%s\".\n%s", from.utf8_str().data(),
                              to.utf8_str().data(), error.utf8_str().data()),
                      MB_OK | MB_ICONERROR);
    GetLogger().Printf("! Файл метода %s не скопирован в %s: %s", from.utf8_str().data(), to.utf8_str().data(),
                       error.utf8_str().data());
}

}  // namespace

// Builds the controls and binds the handlers but reads no method yet. The list is filled by the
// init event, so the caller can still set m_strSelected and the other public members between
// construction and DoSelect.
CMtdSelect::CMtdSelect(wxWindow* parent)
    : wxDialog(parent ? parent : GetMdiParent(), wxID_ANY, U("Выбор метода")) {
    // At level 4 and up the box starts unticked. Only the member is set here; TransferDataToWindow
    // carries it to the check box when the dialog opens, so a caller may still override it.
    if (GetProgrammSetup().GetAccessLevel() > kLevelShowVersion) m_bUseDeviceSettings = false;

    m_name = new wxTextCtrl(this, ID_NAME, wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_PROCESS_ENTER);
    m_names = new wxListBox(this, ID_NAMES, wxDefaultPosition, wxSize(200, 300), 0, nullptr, wxLB_SINGLE);
    m_repeatLabel = new wxStaticText(this, ID_REPEAT_LABEL, U("Повторений:"));
    // The validator holds the address of m_nRepeat and moves the number only during a transfer.
    // Between transfers the field and the member can differ, which is why OnSpin transfers before
    // it steps.
    m_repeat = new wxTextCtrl(this, ID_REPEAT, wxString(), wxDefaultPosition, wxSize(60, -1), 0,
                              CIntTextValidator<int>(&m_nRepeat));
    m_spin = new wxSpinButton(this, ID_REPEAT_SPIN, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    m_spin->SetRange(-kSpinRange, kSpinRange);
    m_spin->SetValue(0);
    m_seriesLabel = new wxStaticText(this, ID_SERIES_LABEL, U("Название серии:"));
    m_series = new wxTextCtrl(this, ID_SERIES, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                              wxTextValidator(wxFILTER_NONE, &m_strSeries));
    m_blocks = new wxListBox(this, ID_BLOCKS, wxDefaultPosition, wxSize(-1, 50));
    m_useDeviceSettings = new wxCheckBox(this, ID_USE_DEVICE_SETTINGS, U("Использовать установки прибора из метода"),
                                         wxDefaultPosition, wxDefaultSize, 0, wxGenericValidator(&m_bUseDeviceSettings));
    m_description = new wxTextCtrl(this, ID_DESCRIPTION, wxString(), wxDefaultPosition, wxSize(260, 120),
                                   wxTE_MULTILINE | wxTE_READONLY);
    m_version = new wxStaticText(this, ID_VERSION, wxString());

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, U("Методы:")), 0, wxBOTTOM, 3);
    left->Add(m_name, 0, wxEXPAND);
    left->Add(m_names, 1, wxEXPAND);

    auto* repeat = new wxBoxSizer(wxHORIZONTAL);
    repeat->Add(m_repeatLabel, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    repeat->Add(m_repeat, 0, wxALIGN_CENTER_VERTICAL);
    repeat->Add(m_spin, 0, wxALIGN_CENTER_VERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(repeat, 0, wxBOTTOM, 5);
    right->Add(m_seriesLabel, 0, wxBOTTOM, 3);
    right->Add(m_series, 0, wxEXPAND | wxBOTTOM, 8);
    right->Add(new wxStaticText(this, wxID_ANY, U("Установки приборов, сохранённые в методе")), 0, wxBOTTOM, 3);
    right->Add(m_blocks, 0, wxEXPAND | wxBOTTOM, 5);
    right->Add(m_useDeviceSettings, 0, wxBOTTOM, 8);
    right->Add(new wxStaticText(this, wxID_ANY, U("Описание:")), 0, wxBOTTOM, 3);
    right->Add(m_description, 1, wxEXPAND | wxBOTTOM, 5);
    right->Add(m_version, 0, wxEXPAND);

    auto* fields = new wxBoxSizer(wxHORIZONTAL);
    fields->Add(left, 1, wxEXPAND | wxRIGHT, 10);
    fields->Add(right, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_DELETE, U("Удалить")), 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, ID_COPY, U("Копировать")), 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, ID_IMPORT, U("Загрузить")), 0);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxRIGHT, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, U("&Отмена")), 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(fields, 1, wxEXPAND | wxALL, 10);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(top);

    // The event is not skipped, so the default handler does not run and the transfer has to be
    // made here. It comes before FillList because ShowSelected may then replace the series name
    // with that of the selected method.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
        TransferDataToWindow();
        FillList();
        m_name->SetFocus();
    });
    // ShowField raises m_bSetting around its own changes, so that they are not taken for typing.
    m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        // Completed once the field has finished its own change.
        if (!m_bSetting) CallAfter(&CMtdSelect::OnNameTyped);
    });
    // Skip lets the control finish its own focus handling. The IsModal test ignores a loss of
    // focus outside the modal run, for instance while the dialog is closing.
    m_name->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        if (IsModal()) OnNameLeft();
    });
    m_name->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOK(); });
    m_names->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { OnListSelected(); });
    m_names->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnOK(); });
    // The block list only shows.
    m_blocks->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { m_blocks->SetSelection(wxNOT_FOUND); });
    m_spin->Bind(wxEVT_SPIN_UP, [this](wxSpinEvent&) { OnSpin(1); });
    m_spin->Bind(wxEVT_SPIN_DOWN, [this](wxSpinEvent&) { OnSpin(-1); });
    // The member follows each click at once, besides the transfer made by the validator on OK.
    m_useDeviceSettings->Bind(wxEVT_CHECKBOX,
                              [this](wxCommandEvent&) { m_bUseDeviceSettings = m_useDeviceSettings->GetValue(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnDelete(); }, ID_DELETE);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCopy(); }, ID_COPY);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnImport(); }, ID_IMPORT);
}

// The flag must be set before ShowModal, because FillList reads it while the dialog is opening.
int CMtdSelect::DoSelect(bool bShowSeries) {
    m_bShowSeries = bShowSeries;
    return ShowModal() == wxID_OK ? IDOK : IDCANCEL;
}

// Returned by reference so that OnCopy can both read the folder and store a new one. It is empty
// until a folder has been chosen for the first time.
wxString& CMtdSelect::CopyFolder() {
    static wxString folder;
    return folder;
}

// Runs at opening and again after an import. Each time the selection is worked out afresh from
// m_strSelected, which only OnOK changes in this class, and not from what has been typed since.
void CMtdSelect::FillList() {
    for (wxWindow* w : std::initializer_list<wxWindow*>{m_spin, m_repeatLabel, m_repeat, m_series, m_seriesLabel})
        w->Show(m_bShowSeries);
    m_list = GetMethodFileTitles(GetProgrammSetup().GetMethodPath());
    wxArrayString items;
    for (const wxString& name : m_list) items.Add(name);
    // The list box is created without sorting, so row i keeps showing m_list[i]. SelectedName,
    // OnListSelected and OnDelete rely on this.
    m_names->Set(items);
    const CMethodNameField field = CompleteMethodName(m_list, m_strSelected);
    ShowField(field.selected, field.text, field.highlightFrom, field.highlightTo);
    // The next edit is compared with this text, so the comparison starts from the requested name
    // and not from the completed one in the field.
    m_strTyped = m_strSelected;
    ShowSelected();
    FindWindow(ID_DELETE)->Enable(GetProgrammSetup().GetAccessLevel() != kLevelBeginner);
    Layout();
}

// The one place that writes the name field and the list selection together. A negative index
// clears the selection. An empty highlight range, such as 0 and 0, puts the caret at the end of
// the text.
void CMtdSelect::ShowField(int selected, const wxString& text, long highlightFrom, long highlightTo) {
    CSettingScope setting(m_bSetting);
    // Recorded before the field changes, so that an OnNameTyped call still waiting in the queue
    // recognises the text as the program's own.
    m_strShown = text;
    if (m_name->GetValue() != text) m_name->ChangeValue(text);
    if (selected >= 0) {
        m_names->SetSelection(selected);
        m_names->EnsureVisible(selected);
    } else {
        m_names->SetSelection(wxNOT_FOUND);
    }
    // Characters from highlightFrom up to but not including highlightTo are selected: 3 and 8 mark
    // the five characters after the first three. The next key typed replaces them.
    if (highlightFrom < highlightTo)
        m_name->SetSelection(highlightFrom, highlightTo);
    else
        m_name->SetInsertionPointEnd();
}

wxString CMtdSelect::SelectedName() const {
    const int selected = m_names->GetSelection();
    return selected == wxNOT_FOUND ? wxString() : m_list[static_cast<size_t>(selected)];
}

// Reads the whole method file on each change of selection, hence the busy cursor. Without a
// selection it returns at once and leaves the details as they are.
void CMtdSelect::ShowSelected() {
    const wxString name = SelectedName();
    if (name.empty()) return;
    wxBusyCursor wait;
    CMethodSheet sheet;
    if (sheet.LoadMethod(name)) {
        m_description->ChangeValue(sheet.m_infoPage.m_strDescription);
        // Selecting a method proposes its name as the series name, replacing the earlier text.
        // Member and field are set together, so a later transfer in either direction finds them
        // equal.
        m_strSeries = name;
        m_series->ChangeValue(m_strSeries);
        m_blocks->Clear();
        if (sheet.GetDeviceSettings()) m_blocks->Append(U("Талверо ГХ-Кварлен"));
        if (sheet.GetEHDSettings()) m_blocks->Append(U("ЭХД+КД"));
    } else {
        // The question marks tell the user that the file could not be loaded, as opposed to a
        // method with an empty description.
        m_description->ChangeValue("????");
    }
    if (GetProgrammSetup().GetAccessLevel() > kLevelShowVersion)
        m_version->SetLabel(FormatC("Версия метода:%d  текущая:%d", sheet.m_nFileVersion, MethodFileVersion));
}

void CMtdSelect::OnNameTyped() {
    // Several notices of one change come here once the field has settled; a
    // text the program has put there is no typing.
    const wxString text = m_name->GetValue();
    // If one edit queued two calls, the first may turn "ab" into "abc" and store "abc" in
    // m_strShown; the second then finds "abc" in the field and stops here.
    if (text == m_strShown) return;
    // The rule needs both the previous typed text and the new one, so m_strTyped may be updated
    // only after this call. It keeps what the user typed, without the completion.
    const CMethodNameField field = TypeMethodName(m_list, m_strTyped, text);
    m_strTyped = text;
    ShowField(field.selected, field.text, field.highlightFrom, field.highlightTo);
    ShowSelected();
}

// Does nothing while a row is selected, since field and list then already agree. Otherwise the
// text is settled by LeaveMethodName and shown without a highlight.
void CMtdSelect::OnNameLeft() {
    if (m_names->GetSelection() != wxNOT_FOUND) return;
    const CMethodNameField field = LeaveMethodName(m_list, m_name->GetValue());
    ShowField(field.selected, field.text, 0, 0);
    m_strTyped = field.text;
    ShowSelected();
}

void CMtdSelect::OnListSelected() {
    const int selected = m_names->GetSelection();
    if (selected == wxNOT_FOUND) return;
    // A click counts as typing the full name, so that the next edit in the field is compared with
    // it.
    m_strTyped = m_list[static_cast<size_t>(selected)];
    ShowField(selected, m_strTyped, 0, 0);
    ShowSelected();
}

// Applies one step, d being 1 or -1. The arrows are first put back to the middle, so they never
// run into the end of their range.
void CMtdSelect::OnSpin(int d) {
    m_spin->SetValue(0);
    // Brings in a count the user has just typed: with 5 typed over 1, the step starts from 5. If
    // the input is not valid, no step is made.
    if (!Validate() || !TransferDataFromWindow()) return;
    m_nRepeat = SpinRepeatCount(m_nRepeat, d);
    m_repeat->ChangeValue(FormatC("%d", m_nRepeat));
}

// Enter in the field and a double click in the list end here too. The result is the text of the
// field, not the selected row, so it may be a name that is not in the list.
void CMtdSelect::OnOK() {
    const wxString name = m_name->GetValue();
    // A name that cannot name a file in the methods folder goes no further.
    if (!name.empty() && MethodFilePath(name).empty()) {
        TalveroMessageBox(RefusedNameText(name), MB_OK | MB_ICONWARNING);
        return;
    }
    m_strSelected = name;
    // When a value is refused the dialog stays open, although m_strSelected already holds the new
    // name. Callers should therefore use the members only after IDOK.
    if (!Validate() || !TransferDataFromWindow()) return;
    EndModal(wxID_OK);
}

// Works on the selected row, not on the typed text. Level 0 is refused, level 1 is asked with No
// as the default, and higher levels delete without a question.
void CMtdSelect::OnDelete() {
    const wxString name = SelectedName();
    if (name.empty()) return;
    const int level = GetProgrammSetup().GetAccessLevel();
    if (level == kLevelBeginner) {
        TalveroMessageBox(U("Ваш уровень доступа \"Начинающий\" не позволяет вам удалять методы"),
                          MB_OK | MB_ICONQUESTION);
        return;
    }
    if (level == kLevelAskDelete &&
        TalveroMessageBox(U("Вы действительно хотите удалить метод?"), MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    const wxString path = MethodFilePath(name);
    if (path.empty()) {
        TalveroMessageBox(RefusedNameText(name), MB_OK);
        return;
    }
    wxString error;
    if (!DeleteToRecycleBin(path, &error)) {
        TalveroMessageBox(FormatC("Не удалось переместить файл метода \"%s\" в корзину.\n%s", path.utf8_str().data(),
                                  error.utf8_str().data()),
                          MB_OK | MB_ICONERROR);
        GetLogger().Printf("! Файл метода %s не удалён: %s", path.utf8_str().data(), error.utf8_str().data());
        return;
    }
    // Reached only once the file is gone, so a failed deletion leaves the row in place. The same
    // index is dropped from both lists: removing row 2 of five moves rows 3 and 4 to 2 and 3 in
    // each, and they still match.
    const int selected = m_names->GetSelection();
    m_names->Delete(static_cast<unsigned>(selected));
    m_list.erase(m_list.begin() + selected);
}

bool CMtdSelect::CopyWithQuestion(const wxString& from, const wxString& to, const wxString& question) {
    // No and Cancel have the same effect: this one file is not copied and nothing more is said.
    if (wxFileExists(to) && TalveroMessageBox(question, MB_YESNOCANCEL) != IDYES) return false;
    wxString error;
    if (CopyFileAtomically(from, to, &error)) return true;
    TellNotCopied(from, to, error);
    return false;
}

void CMtdSelect::OnCopy() {
    const wxString name = SelectedName();
    if (name.empty()) return;
    const wxString source = MethodFilePath(name);
    if (source.empty()) {
        TalveroMessageBox(RefusedNameText(name), MB_OK);
        return;
    }
    CDirDialog folder;
    folder.m_strCaption = U("Копировать методы в папку");
    folder.m_strPrompt = U("Папка");
    folder.m_strStartFolder = CopyFolder();
    if (!folder.BrowseForFolder(this)) return;
    // Stored before the copy is tried, so the folder is proposed next time even if the user
    // declines to overwrite.
    CopyFolder() = folder.m_strResultPath;
    // The copy keeps the full file name of the source, extension included.
    const wxString target = folder.m_strResultPath + "/" + wxFileName(source).GetFullName();
    CopyWithQuestion(source, target, U("Файл существует на устройстве назначения, перезаписать?"));
}

std::vector<wxString> CMtdSelect::ChooseFilesToImport() {
    // Methods come from the folder they were last taken from, at first the methods folder.
    wxFileDialog dialog(this, U("Загрузить методы"), FileDialogFolder(kImportKind, GetProgrammSetup().GetMethodPath()),
                        wxString(), U("Все файлы (*.*)|*|Файлы методов (*.mtd)|*.mtd;*.MTD"),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    // Filter indexes start at 0, so 1 preselects the method files. Both spellings of the extension
    // are listed for file systems that distinguish case.
    dialog.SetFilterIndex(1);
    std::vector<wxString> files;
    if (dialog.ShowModal() != wxID_OK) return files;
    wxArrayString paths;
    dialog.GetPaths(paths);
    if (!paths.empty()) RememberFileDialogFolder(kImportKind, paths[0]);
    for (const wxString& path : paths) files.push_back(path);
    return files;
}

// Takes the files one by one; a file declined or not copied does not stop the rest. A cancelled
// dialog returns before the list is touched.
void CMtdSelect::OnImport() {
    const std::vector<wxString> files = ChooseFilesToImport();
    if (files.empty()) return;
    const wxString folder = GetProgrammSetup().GetMethodPath();
    for (const wxString& path : files) {
        const wxString name = wxFileName(path).GetFullName();
        CopyWithQuestion(path, folder + "/" + name,
                         U("Файл ") + name + U(" существует на устройстве назначения, перезаписать?"));
    }
    // Filled once after all the files, so the new methods appear together.
    FillList();
}
