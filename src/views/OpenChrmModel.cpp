/*
 * Lists the .stg files of one folder with the data of their passports, filters and selects among
 * them, and copies, moves, deletes or stores the chosen files. Scan() fills m_entries from
 * m_strFolder; Filter() returns indices into m_entries, and JointRows() takes these as its rows,
 * so they hold only until the next Scan(). CreateFolder() and RenameFolder() move m_strFolder on
 * without scanning, so a Scan() has to follow before the entries match the folder again. The
 * May... and Confirm... methods only ask or refuse; the caller runs them before the action itself.
 */
#include "views/OpenChrmModel.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <wx/datetime.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "base/ControlMath.h"
#include "base/Cp1251.h"
#include "base/FileUtil.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "base/Trash.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/Passport.h"

namespace {

constexpr int IDS_ALL_METHODS = 118;  // "* (любой)"
constexpr int IDS_ALL_SPOTS = 119;    // "* (любая)"
constexpr int IDS_ALL_POINTS = 120;   // "* (любой)"
constexpr int IDS_DELETE_ONE = 193;   // "Удалить %1 ?"
constexpr int IDS_DELETE_MANY = 194;  // "Выделено хроматограмм: %d. Удалить все ?"
constexpr int IDS_NO_EMPTY_DOCUMENT = 61700;

constexpr const char* kOpenDirType = "OpenDirType";
constexpr const char* kLastOpenPath1 = "LastOpenPath1";
constexpr const char* kLastOpenPath2 = "LastOpenPath2";
constexpr const char* kMultiSelectMode = "MultiSelectMode";

const char* const kNoCreateOutside = "Запрещается создавать папки вне папки программы талверо!";
const char* const kNoRenameOutside = "Запрещается переименовывать папки вне папки программы талверо!";
const char* const kNoRenameThis = "Запрещается переименовывать эту папку!";
const char* const kCannotCreate = "Невозможно создать папку!";
const char* const kCannotRename = "Невозможно переименовать папку!";

// The length test refuses a file named just ".stg", so the name that Scan() cuts out is never
// empty.
bool IsStgFile(const wxString& name) { return name.length() > 4 && name.Right(4).Lower() == ".stg"; }

// The file's last write time, s.
int64_t FileTime(const wxString& path) {
    // A time that cannot be read becomes 0, which sorts the file as a very old one.
    const time_t t = wxFileModificationTime(path);
    return t == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(t);
}

// Whether two folders are one: the same text ignoring case, or the same folder on disk.
bool SameFolder(const wxString& a, const wxString& b) {
    // The text comparison comes first because it also works for folders that do not exist. The
    // comparison on disk then finds the same folder under another spelling or through a link; with
    // an error it counts as different.
    if (cp1251::EqualsNoCase(StripFinalSeparators(a), StripFinalSeparators(b))) return true;
    std::error_code ec;
    return std::filesystem::equivalent(FsPath(a), FsPath(b), ec);
}

// The folder followed by "/" and name ("/" alone takes no second one).
wxString InFolder(const wxString& folder, const wxString& name) {
    const wxString dir = StripFinalSeparators(folder);
    return (dir.EndsWith("/") ? dir : dir + "/") + name;
}

bool PathExists(const wxString& path) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link still counts as existing. A
    // path that cannot be examined counts as absent.
    return std::filesystem::symlink_status(FsPath(path), ec).type() != std::filesystem::file_type::not_found && !ec;
}

}  // namespace

// The three "all" texts are kept because FilterLists() offers them as choices and Filter()
// recognises them by comparing with the same strings.
COpenChrmModel::COpenChrmModel()
    : m_strAllMethods(LoadStr(IDS_ALL_METHODS)),
      m_strAllPoints(LoadStr(IDS_ALL_POINTS)),
      m_strAllSpots(LoadStr(IDS_ALL_SPOTS)) {}

// ---- Settings ---------------------------------------------------------------------------

void COpenChrmModel::LoadSettings() {
    CRegKey key;
    key.Create(CSettingsStore::User(), kTalveroKey);
    // The current value serves as the default, so a missing setting leaves the mode as it is.
    m_bWholeFileSystem = RegReadDword(key, kOpenDirType, m_bWholeFileSystem ? 1 : 0) != 0;
    const wxString folder = GetProgrammSetup().GetOpenPath();
    RegReadString(m_strLastPath1, key, kLastOpenPath1, folder);
    RegReadString(m_strLastPath2, key, kLastOpenPath2, folder);
}

// Returns false when the key cannot be created; otherwise the result is that of closing the key.
bool COpenChrmModel::SaveSettings() const {
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), kTalveroKey)) return false;
    RegWriteDword(key, kOpenDirType, m_bWholeFileSystem ? 1 : 0);
    RegWriteString(key, kLastOpenPath1, m_strLastPath1);
    RegWriteString(key, kLastOpenPath2, m_strLastPath2);
    RegWriteDword(key, kMultiSelectMode, m_bJoint ? 1 : 0);
    return key.Close();
}

// Each mode remembers its own folder: the first path belongs to browsing the whole file system,
// the second to the other mode.
void COpenChrmModel::SetLastPath(const wxString& folder) {
    (m_bWholeFileSystem ? m_strLastPath1 : m_strLastPath2) = folder;
}

// ---- The folder -------------------------------------------------------------------------

void COpenChrmModel::Scan() {
    m_entries.clear();
    std::vector<wxString> names;
    {
        // The silence ends with this block, so messages logged while the passports are read below
        // are not suppressed.
        const wxLogNull quiet;  // a folder that cannot be read lists nothing
        wxDir dir(m_strFolder);
        wxString name;
        // The empty pattern takes all files, since IsStgFile() does the choosing and ignores case.
        // Folders are left out by the flags, even one whose name ends in .stg.
        if (dir.IsOpened() && dir.GetFirst(&name, wxString(), wxDIR_FILES | wxDIR_HIDDEN)) {
            do
                if (IsStgFile(name)) names.push_back(name);
            while (dir.GetNext(&name));
        }
    }
    for (const wxString& fileName : names) {
        COpenChrmEntry e;
        e.fileName = fileName;
        e.name = fileName.Left(fileName.length() - 4);
        e.oldestFirst = m_bOldestFirst;
        const wxString path = PathOf(e);
        CPassport passport;
        e.readable = passport.LoadFromChromatogramFile(path);
        if (e.readable) {
            e.sample = passport.m_strSample;
            e.method = passport.m_strMethod;
            e.point = passport.m_strStation;
            e.spot = passport.m_strPlace;
            e.time = passport.m_timeAnalysis;
            e.calibration = passport.m_bCalibration != 0;
        } else {
            // An unreadable file stays in the list, with this text in place of the sample and the
            // file's own time to sort by. Its method, point and spot stay empty.
            e.sample = kUnreadable;
            e.time = FileTime(path);
        }
        // An unreadable passport counts as an analysis.
        if ((m_nKind == KindCalibration && !e.calibration) || (m_nKind == KindAnalysis && e.calibration)) continue;
        m_entries.push_back(std::move(e));
    }
    // Equal times keep the order of their names.
    std::sort(m_entries.begin(), m_entries.end(), [this](const COpenChrmEntry& a, const COpenChrmEntry& b) {
        // The direction applies to the times only; names run upwards in both directions.
        if (a.time != b.time) return m_bOldestFirst ? a.time < b.time : a.time > b.time;
        return cp1251::CompareNoCase(a.name, b.name) < 0;
    });
}

// Joins the name to the current m_strFolder, not to the folder that was scanned, so take the paths
// before the folder changes.
wxString COpenChrmModel::PathOf(const COpenChrmEntry& entry) const { return InFolder(m_strFolder, entry.fileName); }

COpenChrmModel::CFilterLists COpenChrmModel::FilterLists() const {
    CFilterLists lists;
    // Only exact repeats are dropped, so "CH4" and "ch4" are both listed. Filter() ignores case,
    // so choosing either shows the entries of both.
    const auto add = [](std::vector<wxString>& list, const wxString& value) {
        if (!value.empty() && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
    };
    for (const COpenChrmEntry& e : m_entries) {
        add(lists.methods, e.method);
        add(lists.points, e.point);
        add(lists.spots, e.spot);
    }
    // The "all" text is sorted in among the methods. Points and spots keep the order in which the
    // entries first name them, with the "all" text last.
    lists.methods.push_back(m_strAllMethods);
    std::stable_sort(lists.methods.begin(), lists.methods.end(),
                     [](const wxString& a, const wxString& b) { return cp1251::CompareNoCase(a, b) < 0; });
    lists.points.push_back(m_strAllPoints);
    lists.spots.push_back(m_strAllSpots);
    return lists;
}

std::vector<int> COpenChrmModel::Filter(const wxString& method, const wxString& point, const wxString& spot) const {
    // An empty filter or the "all" text lets everything through. An entry without a value passes
    // only then, so unreadable files vanish as soon as a method, point or spot is chosen.
    const auto passes = [](const wxString& filter, const wxString& all, const wxString& value) {
        return filter.empty() || filter == all || cp1251::EqualsNoCase(filter, value);
    };
    std::vector<int> shown;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const COpenChrmEntry& e = m_entries[i];
        if (passes(method, m_strAllMethods, e.method) && passes(point, m_strAllPoints, e.point) &&
            passes(spot, m_strAllSpots, e.spot))
            shown.push_back(static_cast<int>(i));
    }
    return shown;
}

wxString COpenChrmModel::DateText(int64_t time) {
    // The day is that of the local time zone.
    return wxDateTime(static_cast<time_t>(time)).Format("%d.%m.%y");
}

bool COpenChrmModel::Preview(const wxString& path, wxString& text) {
    CPassport passport;
    if (!passport.LoadFromChromatogramFile(path)) {
        // The text is set on failure too, so the caller can show it without looking at the result.
        text = U("Ошибка чтения !!!");
        return false;
    }
    passport.FormatSummary(text);
    return true;
}

// ---- Selection ---------------------------------------------------------------------------

std::vector<int> COpenChrmModel::JointRows(const std::vector<int>& rows, int clickedRow) const {
    std::vector<int> joint;
    if (clickedRow < 0 || clickedRow >= static_cast<int>(rows.size())) return joint;
    // rows holds entry indices, while clickedRow and the result are positions in rows. With rows
    // {4, 7, 9} and clickedRow 1 the time is that of entry 7, and the answer can contain 0 and 2.
    const int64_t t = m_entries.at(static_cast<size_t>(rows[static_cast<size_t>(clickedRow)])).time;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (static_cast<int>(r) == clickedRow) continue;
        const int64_t d = m_entries.at(static_cast<size_t>(rows[r])).time - t;
        // The limit is exclusive, and each distance is measured from the clicked row, so joint
        // rows do not chain on to further ones.
        if ((d < 0 ? -d : d) < kJointSeconds) joint.push_back(static_cast<int>(r));
    }
    return joint;
}

std::vector<int> COpenChrmModel::SelectionOrder(int focusedRow, const std::vector<int>& selectedRows) {
    std::vector<int> rows = selectedRows;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The focused row goes first even when it is not selected: focus 5 with {7, 5, 2, 7} gives {5,
    // 2, 7}, and focus 3 with {1, 2} gives {3, 1, 2}. A negative focus leaves the plain ascending
    // order.
    if (focusedRow >= 0) {
        rows.erase(std::remove(rows.begin(), rows.end(), focusedRow), rows.end());
        rows.insert(rows.begin(), focusedRow);
    }
    return rows;
}

// ---- Files --------------------------------------------------------------------------------

bool COpenChrmModel::TransferFiles(const std::vector<wxString>& paths, const wxString& folder, bool move) {
    // Without this test a move into the same folder could copy a file onto itself and then remove
    // it. False means that nothing was tried; once the loop has run the result is true, even if
    // files failed.
    if (folder.empty() || SameFolder(folder, m_strFolder)) return false;
    std::vector<wxString> failed;
    for (const wxString& path : paths) {
        const wxString fileName = wxFileName(path).GetFullName();
        const wxString target = InFolder(folder, fileName);
        if (PathExists(target)) {
            const wxString question =
                FormatC("В папке %s уже есть файл %s.\nЗаменить его?", StripFinalSeparators(folder).utf8_str().data(),
                        fileName.utf8_str().data());
            // "No" is the default button. A file the user declines is skipped and does not count
            // as failed.
            if (TalveroMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) continue;
        }
        wxString error;
        if (!CopyFileAtomically(path, target, &error)) {
            failed.push_back(path + " (" + error + ")");
            continue;
        }
        // The source is removed only after its copy has succeeded. If the removal fails, both
        // files remain and the file is reported with that reason.
        if (move) {
            const wxLogNull quiet;
            if (!wxRemoveFile(path)) failed.push_back(path + U(" (скопирован, но не удалён)"));
        }
    }
    if (!failed.empty()) {
        wxString text = move ? U("Не удалось перенести в папку ") : U("Не удалось скопировать в папку ");
        text += StripFinalSeparators(folder) + ":";
        // Failures are gathered so that one bad file does not stop the rest; each gets a log line,
        // and the user sees one message for all.
        for (const wxString& f : failed) {
            text += "\n" + f;
            GetLogger().Printf("! %s %s", (move ? "Не удалось перенести" : "Не удалось скопировать"),
                               f.utf8_str().data());
        }
        TalveroMessageBox(text, MB_OK | MB_ICONERROR);
    }
    return true;
}

bool COpenChrmModel::ConfirmDelete(const std::vector<wxString>& paths) const {
    // An empty list is refused without a question. A single file is named without its extension,
    // several are only counted.
    if (paths.empty()) return false;
    const wxString question = paths.size() == 1 ? FormatMessageStr(IDS_DELETE_ONE, wxFileName(paths[0]).GetName())
                                                : FormatStr(IDS_DELETE_MANY, static_cast<int>(paths.size()));
    return TalveroMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

int COpenChrmModel::DeleteFiles(const std::vector<wxString>& paths) const {
    // A failed file does not stop the others; the caller can compare the count with the number of
    // paths. m_entries is left as it was.
    int moved = 0;
    for (const wxString& path : paths)
        if (DeleteToRecycleBin(path)) ++moved;
    return moved;
}

bool COpenChrmModel::InChromatogramFolder() const {
    const wxString root = StripFinalSeparators(GetProgrammSetup().GetOpenPath());
    const wxString folder = StripFinalSeparators(m_strFolder);
    // The added "/" keeps a sibling out: with root "/data/chrom" the folder "/data/chrom2" is not
    // inside. The root itself counts as inside.
    return !root.empty() && (folder == root || folder.StartsWith(root.EndsWith("/") ? root : root + "/"));
}

bool COpenChrmModel::MayCreateFolder() const {
    // CreateFolder() does not repeat this test of the place, so this one has to come first.
    if (m_bWholeFileSystem || !InChromatogramFolder()) {
        TalveroMessageBox(U(kNoCreateOutside), MB_OK);
        return false;
    }
    return true;
}

bool COpenChrmModel::CreateFolder(const wxString& name) {
    const wxString path = InFolder(m_strFolder, name);
    const wxLogNull quiet;
    // The name is checked before the disk is touched. The library's own error message is silenced
    // above, since the box below replaces it.
    if (!IsValidFolderName(name) || !wxMkdir(path, 0777)) {
        TalveroMessageBox(U(kCannotCreate), MB_OK);
        return false;
    }
    // The second path is the one to update, because MayCreateFolder() refuses in whole file system
    // mode.
    m_strLastPath2 = path;
    m_strFolder = path;
    return true;
}

bool COpenChrmModel::MayRenameFolder(wxString& name) const {
    const wxString folder = StripFinalSeparators(m_strFolder);
    // A folder without a parent in its path has nothing to be renamed within; it is refused
    // without a message.
    if (!folder.Contains("/") || folder == "/") return false;
    if (m_bWholeFileSystem || !InChromatogramFolder()) {
        TalveroMessageBox(U(kNoRenameOutside), MB_OK);
        return false;
    }
    if (folder == StripFinalSeparators(GetProgrammSetup().GetOpenPath())) {
        TalveroMessageBox(U(kNoRenameThis), MB_OK);
        return false;
    }
    // The name is handed over only on success, as the starting text for the new one:
    // "/data/chrom/may" gives "may".
    name = folder.AfterLast('/');
    return true;
}

bool COpenChrmModel::RenameFolder(const wxString& name) {
    const wxString folder = StripFinalSeparators(m_strFolder);
    // The new name stays under the same parent: "/data/chrom/may" renamed to "june" becomes
    // "/data/chrom/june". Giving the old name again is refused, because that path exists.
    const wxString path = InFolder(folder.BeforeLast('/'), name);
    // An existing target is never replaced (an empty folder would be).
    if (!IsValidFolderName(name) || PathExists(path) || ::rename(FsPath(folder).c_str(), FsPath(path).c_str()) != 0) {
        TalveroMessageBox(U(kCannotRename), MB_OK);
        return false;
    }
    m_strLastPath2 = path;
    m_strFolder = path;
    return true;
}

bool COpenChrmModel::IsValidFolderName(const wxString& name) {
    // "." and ".." stand for the folder itself and its parent, so they cannot name a new one.
    if (name.empty() || name == "." || name == "..") return false;
    for (wxUniChar c : name)
        if (IsRefusedFileNameChar(c)) return false;
    return true;
}

// ---- The journal ------------------------------------------------------------------------------

CChromatogram* DocumentForFile(const wxString& path, IChromatogramDocuments& docs,
                               std::unique_ptr<CChromatogram>& created) {
    CChromatogram* doc = docs.FindOpen(path);
    // A document found under another path is treated as not open, so its contents are never saved
    // over this file.
    if (doc && !wxFileName(doc->GetPathName()).SameAs(wxFileName(path))) doc = nullptr;
    if (doc) {
        // The window's changes go to the file first, so that both agree.
        return docs.Save(*doc, path) ? doc : nullptr;
    }
    // The caller's created owns the new document, and the returned pointer is valid only as long
    // as it lives. For a document that is already open created is not touched, and its window
    // keeps the ownership.
    created = docs.CreateNew();
    if (!created) TalveroMessageBox(IDS_NO_EMPTY_DOCUMENT, MB_OK);
    return created.get();
}

bool COpenChrmModel::StoreInDatabase(const std::vector<wxString>& paths, IChromatogramDocuments& docs) {
    for (const wxString& path : paths) {
        // Declared inside the loop, so a document made for one file is gone before the next file
        // is taken.
        std::unique_ptr<CChromatogram> created;
        CChromatogram* doc = DocumentForFile(path, docs, created);
        if (!doc) return false;
        // The file is read even into a document that was already open; DocumentForFile() has saved
        // it by then, so no changes are lost. The first failure ends the run, and the results of
        // earlier files stay stored.
        if (!docs.Open(*doc, path)) return false;
        doc->SaveResultsToDatabase();
    }
    return true;
}
