// The commands of the chromatogram window, handled by its document: the menu
// and the toolbar reach them through the framework's routing (frame, view,
// document). Save and save-as are the framework's, run from here; close is
// the main window's.
#include <algorithm>

#include <wx/filedlg.h>
#include <wx/filename.h>

#include "base/CommandIds.h"
#include "base/MainMenuIds.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/ui/PassportDlg.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "db/RecordSets.h"
#include "db/ui/AnalysDlg.h"
#include "db/ui/JournalUi.h"
#include "db/ui/PlacesDlg.h"
#include "method/ui/AddExtPeek.h"
#include "method/ui/EventsDlg.h"
#include "method/ui/UnitTable2.h"
#include "views/ui/DlgChangeComp.h"
#include "views/ui/OpenChrmDlg.h"

namespace {

// These are logical ids, compared only after cmd::FromWxCommand has translated the id of an event.
// A new command needs an entry here, one in CommandIds and a case in RunCommand. Without the entry
// in CommandIds its events are passed on; without the case its click is taken and does nothing.
enum : int {
    ID_FILE_SAVE = cmd::ID_FILE_SAVE,
    ID_FILE_SAVE_AS = cmd::ID_FILE_SAVE_AS,
    ID_EDIT_UNDO = 57643,
    ID_PASSPORT = 32795,
    ID_AUTO_MARKING = 32812,
    ID_DELETE_ALL = 32813,
    ID_EDIT_METHOD = 32805,
    ID_IDENTIFY = 32864,
    ID_CONCENTRATIONS = 32865,
    ID_ADD_COMPONENTS = 32863,
    ID_ADD_LEVEL = 32861,
    ID_ADD_REFERENCES = 33181,
    ID_FILTER = 32872,
    ID_SAVE_DB = 33104,
    ID_FIND_DB = 33109,
    ID_CRIT_VALUES = 33111,
    ID_MERGE = cmd::ID_MERGE_TABLES,
    ID_DRIFT = 33145,
    ID_VOLUME_TO_MASS = 33163,
    ID_MASS_TO_VOLUME = 33164,
    ID_VIEW_GROUPS = 33153,
    ID_HIDE_UNRECOGNIZED = 33150,
    ID_HIDE_NON_REFERENCES = 33184,
    ID_COPY_CONCENTRATIONS = 33169,
    ID_EXTERNAL_COMPONENT = 33171,
    ID_DELETE_FILE = 33172,
    ID_DELETE_UNRECOGNIZED = 33173,
    ID_EXPORT = 33191,
};

// Switches an option of the drawing on or off.
void Toggle(int (ProgrammSetup::*get)() const, void (ProgrammSetup::*set)(int)) {
    // Any non-zero value counts as on, so 0 becomes 1, while 1 or 2 becomes 0. The member pointers
    // let one function serve each of the int options.
    ProgrammSetup& setup = GetProgrammSetup();
    (setup.*set)((setup.*get)() ? 0 : 1);
}

}  // namespace

CTalveroDoc::CTalveroDoc() {
    // Both handlers are bound without an id, so every menu and update event that reaches the
    // document arrives at them. OwnCommand then sorts out the ones that are not the document's.
    Bind(wxEVT_MENU, &CTalveroDoc::OnMenuCommand, this);
    Bind(wxEVT_UPDATE_UI, &CTalveroDoc::OnUpdateCommand, this);
}

wxString& CTalveroDoc::ProgramFolder() {
    // Being local, the string is built at the first call, so the folder can be set before any
    // document exists. It is handed out by reference because SetProgramFolder assigns through it.
    // Until then it is empty.
    static wxString folder;
    return folder;
}

const std::vector<int>& CTalveroDoc::CommandIds() {
    // Used as a membership test by OwnCommand; the order has no effect there.
    static const std::vector<int> ids = {
        ID_FILE_SAVE,     ID_FILE_SAVE_AS,
        ID_EDIT_UNDO,     ID_PASSPORT,        ID_AUTO_MARKING,   ID_DELETE_ALL,          ID_EDIT_METHOD,
        ID_IDENTIFY,      ID_CONCENTRATIONS,  ID_ADD_COMPONENTS, ID_ADD_LEVEL,           ID_ADD_REFERENCES,
        ID_FILTER,        ID_SAVE_DB,         ID_FIND_DB,        ID_CRIT_VALUES,         ID_MERGE,
        ID_DRIFT,         ID_VOLUME_TO_MASS,  ID_MASS_TO_VOLUME, ID_VIEW_GROUPS,         ID_HIDE_UNRECOGNIZED,
        ID_HIDE_NON_REFERENCES, ID_COPY_CONCENTRATIONS, ID_EXTERNAL_COMPONENT, ID_DELETE_FILE, ID_DELETE_UNRECOGNIZED,
        ID_EXPORT,
    };
    return ids;
}

bool CTalveroDoc::RunCommand(int id) {
    // The enabling is not tested here, so a caller other than the menu or toolbar has to ask
    // IsCommandEnabled itself. True means only that the id was known: a cancelled dialog or a save
    // that failed gives true as well.
    switch (id) {
        case ID_FILE_SAVE: Save(); break;
        case ID_FILE_SAVE_AS: SaveAs(); break;
        case ID_EDIT_UNDO: OnEditUndo(); break;
        case ID_PASSPORT: CPassportDlg::ShowPassport(*this); break;
        case ID_AUTO_MARKING: OnAutoMarking(); break;
        case ID_DELETE_ALL: DeleteAllPeaks(); break;
        case ID_EDIT_METHOD: OnEditMethod(); break;
        case ID_IDENTIFY: IdentifyAndCalculate(); break;
        case ID_CONCENTRATIONS: RecalculateConcentrations(); break;
        case ID_ADD_COMPONENTS: AddPeaksToMethod(); break;
        case ID_ADD_LEVEL: AddCalibrationLevelToMethod(); break;
        case ID_ADD_REFERENCES: AddReferencePeaksToMethod(); break;
        case ID_FILTER: OnFilter(); break;
        case ID_SAVE_DB: SaveToDatabase(); break;
        case ID_FIND_DB: FindInDatabase(); break;
        case ID_CRIT_VALUES: ShowPlaces(); break;
        case ID_MERGE: MergeTables(); break;
        case ID_DRIFT: CompensateDrift(); break;
        case ID_VOLUME_TO_MASS: ConvertVolumeToMass(); break;
        case ID_MASS_TO_VOLUME: ConvertMassToVolume(); break;
        // The three display options belong to the program's setup, not to this document. Each
        // switch is therefore followed by a redraw of all open chromatograms, or the others would
        // keep showing the old state.
        case ID_VIEW_GROUPS:
            Toggle(&ProgrammSetup::GetViewGroup, &ProgrammSetup::SetViewGroup);
            UpdateAllChromatograms();
            break;
        case ID_HIDE_UNRECOGNIZED:
            Toggle(&ProgrammSetup::GetHideUnrecognized, &ProgrammSetup::SetHideUnrecognized);
            UpdateAllChromatograms();
            break;
        case ID_HIDE_NON_REFERENCES:
            Toggle(&ProgrammSetup::GetHideRepers, &ProgrammSetup::SetHideRepers);
            UpdateAllChromatograms();
            break;
        case ID_COPY_CONCENTRATIONS: CopyConcentrations(); break;
        case ID_EXTERNAL_COMPONENT: AddExternalPeak(); break;
        // The document may close itself during this call, so no member may be used after it; the
        // way out just returns true.
        case ID_DELETE_FILE: DeleteChromatogramFile(); break;
        case ID_DELETE_UNRECOGNIZED: DeleteUnrecognizedPeaks(); break;
        case ID_EXPORT: ExportToText(true); break;
        default: return false;
    }
    return true;
}

bool CTalveroDoc::IsCommandEnabled(int id) const {
    switch (id) {
        // As for any document: while there is something to save.
        case ID_FILE_SAVE: return !AlreadySaved();
        case ID_EDIT_UNDO: return CanUndo();
        case ID_EDIT_METHOD:
        case ID_IDENTIFY:
        case ID_CONCENTRATIONS: return m_bMethodLoaded;
        // Both conditions are needed here. DisabledReason repeats the test for calibration to tell
        // which of them is missing, so the two methods must change together.
        case ID_ADD_COMPONENTS:
        case ID_ADD_LEVEL:
        case ID_ADD_REFERENCES: return IsCalibration() && m_bMethodLoaded;
        // A positive key only says that a row was stored once. Whether it still exists is checked
        // when the command runs, in FindInDatabase, which spares a database access at each menu
        // update.
        case ID_FIND_DB: return m_passport.m_nAnalysisKey > 0;
        default: return true;
    }
}

wxString CTalveroDoc::DisabledReason(int id) const {
    // With enabled commands gone here, the cases below can conclude the cause from what is left.
    if (IsCommandEnabled(id)) return wxString();
    switch (id) {
        case ID_ADD_COMPONENTS:
        case ID_ADD_LEVEL:
        case ID_ADD_REFERENCES:
            if (!IsCalibration())
                return U("Только для градуировочной хроматограммы: отметьте «Градуировочная» в паспорте "
                         "(Хроматограмма → Паспорт...)");
            // A calibration chromatogram gets here only when its method is not loaded, so the
            // message about the method fits. With both conditions missing, the user first reads
            // about the calibration mark and, once that is set, about the method.
            [[fallthrough]];
        case ID_EDIT_METHOD:
        case ID_IDENTIFY:
        case ID_CONCENTRATIONS: return U("Метод хроматограммы не загружен: выберите его в паспорте");
        default: return wxString();
    }
}

bool CTalveroDoc::IsCommandChecked(int id) const {
    return id == ID_HIDE_NON_REFERENCES && GetProgrammSetup().GetHideRepers() != 0;
}

namespace {
// The logical id of an event for one of the document's commands; 0 (the
// event skipped) for another.
int OwnCommand(wxEvent& event) {
    // Events carry the wxWidgets id, while CommandIds and the switches use logical ones; comparing
    // without this translation would miss commands.
    const int id = cmd::FromWxCommand(event.GetId());
    const auto& ids = CTalveroDoc::CommandIds();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return id;
    // Without Skip, wxWidgets would take the event as handled, and commands of the main window or
    // other handlers would stop here. Returning 0 as "not ours" relies on no command having the id
    // 0.
    event.Skip();
    return 0;
}
}  // namespace

void CTalveroDoc::OnMenuCommand(wxCommandEvent& event) {
    // The result of RunCommand can be dropped, because every id that OwnCommand lets through has a
    // case there.
    if (const int id = OwnCommand(event)) RunCommand(id);
}

void CTalveroDoc::OnUpdateCommand(wxUpdateUIEvent& event) {
    const int id = OwnCommand(event);
    if (!id) return;
    event.Enable(IsCommandEnabled(id));
    // Check is called for this one id only, since wxWidgets expects it just for items that can be
    // checked.
    if (id == ID_HIDE_NON_REFERENCES) event.Check(IsCommandChecked(id));
}

void CTalveroDoc::UpdateAllChromatograms() {
    wxDocManager* manager = GetDocumentManager();
    // Without a manager there is no list of open documents to go through, so only this document's
    // own views are redrawn.
    if (!manager) {
        UpdateAllViews();
        return;
    }
    for (wxDocument* doc : manager->GetDocumentsVector())
        if (auto* chromatogram = dynamic_cast<CTalveroDoc*>(doc)) chromatogram->UpdateAllViews();
}

// The range goes both ways: start and end fill the dialog and take its result, while entry and
// value are only results. On cancel all four keep what the caller had.
bool CTalveroDoc::AskRangeEvent(double& start, double& end, int& entry, double& value) {
    AddEvent2 dialog(DocumentWindow());
    dialog.m_dStart = start;
    dialog.m_dEnd = end;
    if (dialog.ShowModal() != wxID_OK) return false;
    start = dialog.m_dStart;
    end = dialog.m_dEnd;
    entry = dialog.m_nEntry;
    value = dialog.m_dValue;
    return true;
}

bool CTalveroDoc::ChangeComponent(double time, double index, CMethodSheet& sheet) {
    CDlgChangeComp dialog(time, index, sheet, DocumentWindow());
    return dialog.ShowModal() == wxID_OK;
}

// On entry path is the proposed file name, on success the chosen one; a cancelled dialog leaves it
// unchanged. The dialog itself asks before an existing file is chosen.
bool CTalveroDoc::ChooseExportPath(const wxString& folder, wxString& path) {
    wxFileDialog dialog(DocumentWindow(), U("Экспорт хроматограммы"), folder, path, U("Текст (*.txt)|*.txt|Все файлы (*.*)|*.*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return false;
    path = dialog.GetPath();
    return true;
}

void CTalveroDoc::FindInDatabase() {
    // A key whose row is gone becomes 0 (the document is then modified).
    if (!CheckAnalysisInDatabase()) return;
    RunDbCommand([this] {
        // The set is declared before the dialog, which keeps only a pointer to it, and so outlives
        // it. Opening can still find no row if it went after the check above; then no window is
        // shown.
        CAnalysSet set;
        const CSqlQuery query = CAnalysSet::ByKey(m_passport.m_nAnalysisKey);
        set.Open(CDaoRecordset::dbOpenDynaset, &query);
        if (!set.IsEOF()) {
            CAnalysDlg dialog(DocumentWindow());
            dialog.m_pSet = &set;
            dialog.ShowModal();
        }
        set.Close();
    });
}

// The passport's station and place are only starting values. Nothing is copied back, so a choice
// made in the window does not change the chromatogram.
void CTalveroDoc::ShowPlaces() {
    CPlacesDlg dialog(DocumentWindow());
    dialog.m_strStation = m_passport.m_strStation;
    dialog.m_strPlace = m_passport.m_strPlace;
    dialog.ShowModal();
}

void CTalveroDoc::MergeTables() {
    UnitTable2 dialog(DocumentWindow(), ProgramFolder());
    dialog.ShowModal();
}

void CTalveroDoc::CopyConcentrations() {
    COpenChrmDlg dialog(DocumentWindow());
    // DoModalEx answers with IDOK, unlike the ShowModal calls elsewhere here, which give wxID_OK.
    // The selected paths are copied out while the dialog still exists.
    if (dialog.DoModalEx(COpenChrmDlg::Selection::Several) != IDOK) return;
    std::vector<wxString> paths;
    for (int i = 0; i < dialog.GetSelectedCount(); ++i) paths.push_back(dialog.GetSelectedFile(i));
    CopyConcentrationsFrom(paths);
}

void CTalveroDoc::AddExternalPeak() {
    CAddExtPeek dialog(DocumentWindow());
    // The name from the history is only a suggestion: what the dialog holds after OK is added, and
    // cancelling adds nothing.
    dialog.m_strName = GetExternalComponentHistory();
    if (dialog.ShowModal() != wxID_OK) return;
    AddExternalComponent(dialog.m_strName, dialog.m_dConc);
}
