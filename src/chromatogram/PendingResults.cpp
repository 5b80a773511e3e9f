#include "chromatogram/PendingResults.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <wx/filename.h>

#include "base/ErrnoText.h"
#include "base/FileStamp.h"
#include "base/FileUtil.h"
#include "base/SettingsStore.h"

namespace {

constexpr const char* kExtension = ".pending";
// A record is written under a name of this beginning and renamed when it is
// complete, so that every record under its final name names its file whole.
constexpr const char* kNewPrefix = ".new-";
// No path is this long.
constexpr off_t kMaxRecord = 64 * 1024;

// The file a held record names; empty when it names none (cut by a crash).
wxString RecordedFile(const CHeldFile& record) {
    std::string text;
    char buffer[4096];
    for (off_t at = 0; at <= kMaxRecord;) {
        const ssize_t n = ::pread(record.Fd(), buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        at += n;
    }
    if (text.size() < 2 || text.back() != '\n') return wxString();
    text.pop_back();
    return wxString::FromUTF8(text);
}

// The records of the folder and of the old one (complete and cut), oldest
// name first.
std::vector<wxString> RecordNames(bool withNew) {
    std::vector<std::pair<std::string, wxString>> named;
    for (const wxString& folder : {CPendingResults::Folder(), CPendingResults::OldFolder()}) {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(FsPath(folder), ec)) {
            const std::string name = entry.path().filename().string();
            const bool record = entry.path().extension() == kExtension;
            const bool fresh = name.rfind(kNewPrefix, 0) == 0;
            if (entry.is_regular_file(ec) && (record || (withNew && fresh)))
                named.emplace_back(name, wxString(entry.path().c_str(), *wxConvFileName));
        }
    }
    std::sort(named.begin(), named.end());
    std::vector<wxString> names;
    for (auto& [name, path] : named) names.push_back(std::move(path));
    return names;
}

// A record taken from the old folder moves to the folder of the records
// (where a rename can take it: else it stays where it is, and is read there).
void MoveFromOldFolder(CHeldFile& record) {
    wxString name;
    if (!record.GetPath().StartsWith(CPendingResults::OldFolder() + "/", &name)) return;
    const wxString folder = CPendingResults::Folder();
    if (MakeFolders(folder) && record.Rename(folder + "/" + name)) SyncFolderOf(record.GetPath());
}

}  // namespace

wxString CPendingResults::Folder() { return GetUserStateFolder(false) + "/pending"; }

wxString CPendingResults::OldFolder() { return GetUserDataFolder(false) + "/Pending"; }

bool CPendingResults::Mark(const wxString& file, wxString* error) {
    if (TakeLeftOverOf(file)) return true;
    m_bLeftOver = false;
    const wxString folder = Folder();
    if (!MakeFolders(folder)) {
        if (error) *error = ErrnoText(errno);
        return false;
    }
    const wxString name = UniqueFileStamp();
    CHeldFile record;
    if (!record.Create(folder + "/" + kNewPrefix + name, error)) return false;
    const std::string text = file.utf8_string() + "\n";
    // The record and its name reach the disk before the file is written.
    if (!WriteAll(record.Fd(), text.data(), text.size()) || ::fdatasync(record.Fd()) != 0) {
        if (error) *error = ErrnoText(errno);
        record.Remove();
        return false;
    }
    if (!record.Rename(folder + "/" + name + kExtension, error) || !SyncFolderOf(record.GetPath())) {
        if (error && error->empty()) *error = ErrnoText(errno);
        record.Remove();
        return false;
    }
    m_record = std::move(record);
    return true;
}

bool CPendingResults::TakeLeftOverOf(const wxString& file) {
    for (const wxString& name : RecordNames(false)) {
        CHeldFile record;
        if (!record.Take(name) || RecordedFile(record) != file) continue;
        MoveFromOldFolder(record);
        m_record = std::move(record);
        m_bLeftOver = true;
        return true;
    }
    return false;
}

std::vector<CPendingLeftOver> CPendingResults::TakeLeftOver() {
    std::vector<CPendingLeftOver> found;
    for (const wxString& name : RecordNames(true)) {
        CHeldFile record;
        if (!record.Take(name)) continue;  // a save of a running program
        const wxString file = wxFileName(name).GetFullName().StartsWith(kNewPrefix) ? wxString() : RecordedFile(record);
        if (file.empty()) {
            // Cut before it was complete: no file was written after it.
            record.Remove();
            continue;
        }
        MoveFromOldFolder(record);
        CPendingLeftOver left;
        left.file = file;
        left.record.m_record = std::move(record);
        left.record.m_bLeftOver = true;
        found.push_back(std::move(left));
    }
    // The old folder goes once nothing is left in it.
    ::rmdir(FsPath(OldFolder()).c_str());
    return found;
}
