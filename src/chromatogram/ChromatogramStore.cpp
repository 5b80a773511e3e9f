// Storing a finished recording: processing by the method, the folder of the
// chromatogram, its file name from the template and the file counter, and
// the automatic save.
#include <cerrno>
#include <cmath>
#include <cstring>

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "base/ErrnoText.h"
#include "base/FileUtil.h"
#include "base/StringTable.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/RecoveryFile.h"

namespace {

// Channels of a device whose recordings are marked automatically.
constexpr int kMarkedChannels = 4;
// A file name is never longer than this, in characters.
constexpr size_t kMaxNameLength = 1022;
constexpr const char* kFileCounter = "FileCounter";


wxString MonthName(int month) {
    static const char* const names[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                        "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    return month >= 1 && month <= 12 ? U(names[month - 1]) : wxString();
}

// The next value of the file counter, which is kept; 1 (and nothing kept)
// when the settings cannot be written.
int NextFileCounter() {
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), kTalveroKey)) return 1;
    const uint32_t next = RegReadDword(key, kFileCounter, 0) + 1;
    RegWriteDword(key, kFileCounter, next);
    return static_cast<int>(next);
}

void ResetFileCounter() {
    CRegKey key;
    if (key.Create(CSettingsStore::User(), kTalveroKey)) RegWriteDword(key, kFileCounter, 0);
}

// Creates the folder level by level from the left; the first level that
// cannot be created is reported and ends the walk.
bool CreateFolderPath(const wxString& folder) {
    const wxLogNull quiet;  // the failure is reported here, once
    for (size_t i = 1; i <= folder.length(); ++i) {
        if (i < folder.length() && folder[i] != '/') continue;
        const wxString level = folder.Left(i);
        if (level.EndsWith("/") || level.EndsWith(":") || wxDirExists(level)) continue;
        if (!wxMkdir(level, 0755)) {
            const int err = errno;
            const std::string text = FormatCStd("Не могу создать папку %s: %s", level.utf8_string().c_str(),
                                                ErrnoText(err).utf8_string().c_str());
            TalveroMessageBox(wxString::FromUTF8(text), MB_OK);
            GetLogger().Printf("! %s", text.c_str());
            return false;
        }
    }
    return true;
}

// The value of a placeholder of the file-name template; false for a name
// the template does not know.
bool PlaceholderValue(const wxString& placeholder, const wxDateTime::Tm& tm, int64_t time, const wxString& station,
                      const wxString& place, const wxString& operatorName, const wxString& method,
                      const wxString& type, const wxString& sample, wxString& value) {
    if (placeholder == "year") value = FormatC("%d", tm.year % 100);
    else if (placeholder == "month") value = FormatC("%02d", tm.mon + 1);
    else if (placeholder == "day") value = FormatC("%02d", tm.mday);
    else if (placeholder == "hour") value = FormatC("%02d", tm.hour);
    else if (placeholder == "minute") value = FormatC("%02d", tm.min);
    else if (placeholder == "second") value = FormatC("%02d", tm.sec);
    else if (placeholder == "time") value = FormatC("%d", static_cast<int32_t>(static_cast<uint32_t>(time)));
    else if (placeholder == "station") value = SafeFileNamePart(station);
    else if (placeholder == "place") value = SafeFileNamePart(place);
    else if (placeholder == "operator") value = SafeFileNamePart(operatorName);
    else if (placeholder == "method") value = SafeFileNamePart(method);
    else if (placeholder == "type") value = SafeFileNamePart(type);
    else if (placeholder == "sample") value = SafeFileNamePart(sample);
    else if (placeholder == "count") value = FormatC("%04d", NextFileCounter());
    else return false;
    return true;
}

}  // namespace

void CChromatogram::ExpandFileNameTemplate(wxString& name, const wxString& pattern, int64_t analysisTime,
                                           const wxString& station, const wxString& place,
                                           const wxString& operatorName, const wxString& method, const wxString& type,
                                           const wxString& sample) {
    name.clear();
    const wxDateTime::Tm tm = wxDateTime(static_cast<time_t>(analysisTime)).GetTm();
    size_t i = 0;
    while (i < pattern.length() && name.length() < kMaxNameLength) {
        if (pattern[i] != '{') {
            name += pattern[i++];
            continue;
        }
        const size_t close = pattern.find('}', i + 1);
        if (close == wxString::npos) break;
        wxString value;
        if (PlaceholderValue(pattern.Mid(i + 1, close - i - 1), tm, analysisTime, station, place, operatorName, method,
                             type, sample, value))
            name += value.Left(kMaxNameLength - name.length());
        i = close + 1;
    }
    // A name that begins with a dot would make a hidden file.
    for (size_t k = 0; k < name.length() && name[k] == '.'; ++k) name[k] = '_';
}

void CChromatogram::GetStorageFolder(wxString& folder) const {
    const ProgrammSetup& setup = GetProgrammSetup();
    const wxString root = setup.GetOpenPath();
    const wxDateTime today = wxDateTime::Now();
    const int month = today.GetMonth() + 1;
    const wxString year = FormatC("%d", today.GetYear());
    const wxString monthFolder = FormatC("%02d-", month) + MonthName(month);
    const wxString method = SafeFileNamePart(m_method.m_strName);
    switch (setup.GetSaveFolderType()) {
        case 1: folder = root + "/" + year + "/" + monthFolder; break;
        case 2: folder = root + "/" + method; break;
        case 3: folder = root + "/" + method + "/" + year + "/" + monthFolder; break;
        case 4: folder = root + "/" + year; break;
        default: folder = root; break;
    }
}

void CChromatogram::StoreRecordedChromatogram(int channelIndex) {
    const ProgrammSetup& setup = GetProgrammSetup();
    m_dStoredStep = m_lattice.GetStep();
    RawIsSignal();
    const int n = m_lattice.GetSize();
    const float last = n > 0 ? static_cast<float>(m_lattice.GetTime(n - 1)) : 0.0f;
    m_passport.m_dDuration = std::ceil(100.0 * last) / 100.0;

    ReloadMethod(nullptr, false);
    if (m_bMethodLoaded) {
        m_filteringPage.CopyFrom(m_method.m_filteringPage);
        ApplyFilter();
        m_peaksPage.CopyFrom(m_method.m_peeksPage);
        // Peaks found while recording stay; marking goes on after the last.
        const double start = setup.GetSavePeak() && !m_peaks.empty() ? m_peaks.back().m_dEnd : 0.0;
        if (channelIndex < kMarkedChannels) {
            AutoMark(start, kWholeTo);
            if (IsCalibration()) Identify(start, kWholeTo);
        }
    }

    const wxString path = NameRecording();
    if (path.empty()) {
        // Said why; the run stays open and modified, to be saved elsewhere.
        SetModifiedFlag();
        UpdateTitle();
        UpdateAllViews();
        return;
    }
    SetPathName(path);
    SetModifiedFlag();
    if (setup.GetAutoSave()) SaveToPath(path);
    UpdateTitle();
    UpdateAllViews();
}

wxString CChromatogram::NameRecording() {
    const ProgrammSetup& setup = GetProgrammSetup();
    wxString folder;
    const CMtdCapture& capture = m_method.m_capturePage;
    if (capture.m_bUseSaveFolder) {
        folder = capture.m_strSaveFolder;
        // A method written on Windows names a drive ("C:\\"): here its
        // chromatograms go to the user's data folder.
        if (folder.empty() || (folder.length() >= 2 && wxIsalpha(folder[0]) && folder[1] == ':'))
            folder = GetUserDataFolder();
        if (folder.EndsWith("\\") || folder.EndsWith("/")) folder.RemoveLast();
    } else {
        GetStorageFolder(folder);
    }
    if (!wxDirExists(folder)) {
        if (!CreateFolderPath(folder)) return wxString();
        ResetFileCounter();
    }

    const wxString method = m_passport.m_strMethod.empty() ? wxString("Talvero") : m_passport.m_strMethod;
    ExpandFileNameTemplate(m_szName, setup.GetFilenameTemplate(), m_passport.m_timeAnalysis, m_passport.m_strStation,
                           m_passport.m_strPlace, m_passport.m_strOperator, method,
                           IsCalibration() ? U("градуировка") : U("анализ"), m_passport.m_strSample);
    // The name is cut to what the file system takes with its number and
    // extension; an empty one would make a hidden file.
    if (m_szName.empty()) m_szName = "_";
    const size_t limit = MaxFileNameBytes(folder);
    int k = 0;
    wxString path;
    for (;; ++k) {
        const wxString tail = (k ? FormatC(" %d", k) : wxString()) + ".stg";
        path = folder + "/" + FitFileName(m_szName, tail, limit) + tail;
        if (!wxFileExists(path)) break;
    }
    m_szName = k ? wxFileName(path).GetFullName() : FitFileName(m_szName, ".stg", limit);

    return path;
}

void CChromatogram::TakeRecoveredRun(CRecoveredRun& run, CHeldFile file) {
    m_passport = run.passport;
    m_passport.m_strMethod = run.method;
    m_passport.m_bReadTemplate = false;
    m_passport.m_bWriteTemplate = false;
    m_lattice.Samples().assign(run.points.begin(), run.points.end());
    run.points = std::vector<float>();
    m_lattice.SetTimeScale(run.step, run.origin);
    m_dStoredStep = run.step;
    SaveRawSignal();
    const int n = m_lattice.GetSize();
    const float last = n > 0 ? static_cast<float>(m_lattice.GetTime(n - 1)) : 0.0f;
    m_passport.m_dDuration = std::ceil(100.0 * last) / 100.0;
    ReloadMethod(nullptr, false);
    const wxString path = NameRecording();
    if (!path.empty()) SetPathName(path);
    m_recoveryFile = std::move(file);
    SetModifiedFlag();
    UpdateTitle();
}

