// The chromatogram: its file, its method and its title.
#include "chromatogram/Chromatogram.h"

#include <bit>
#include <climits>
#include <cmath>

#include <wx/filename.h>

#include "base/Archive.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "chromatogram/PendingResults.h"
#include "chromatogram/StgFile.h"
#include "db/DaoDatabase.h"
#include "method/CurrentMethod.h"

static_assert(std::endian::native == std::endian::little, "the chromatogram file is little-endian");

namespace {

constexpr int IDS_TITLE_WITH_METHOD = 122;   // "%s; Метод: %s"
constexpr int IDS_OPEN_FAILED = 180;         // "Ошибка открытия хроматограммы %1."
constexpr size_t kTimeBytes = 3 * sizeof(float);
constexpr size_t kAutoGraphBytes = 4 * sizeof(double);


// The file-name part of a path (after its last separator).
wxString FileNamePart(const wxString& path) { return wxFileName(path).GetFullName(); }

// The time scale of the "Time" stream: the time of sample 0, the step, and
// the stored sampling step; a short stream, or one whose step is no positive
// number (which could not have been recorded), gives 0, 1 and 1.
struct StgTimeScale {
    double origin = 0.0;
    double step = 1.0;
    double stored = 1.0;
};

StgTimeScale TimeScaleOf(const std::vector<uint8_t>& bytes) {
    StgTimeScale scale;
    if (bytes.size() < kTimeBytes) return scale;
    CArchive time(bytes);
    const double t0 = time.ReadFloat();
    const double t1 = time.ReadFloat();
    const double t2 = time.ReadFloat();
    if (t1 - t0 > 0.0 && std::isfinite(t1 - t0) && std::isfinite(t2 - t1)) {
        scale.origin = t0;
        scale.step = t1 - t0;
        scale.stored = t2 - t1;
    }
    return scale;
}

}  // namespace

CChromatogram::CChromatogram() { m_peaks.SetSignal(&m_lattice); }

// A run closed without being saved was given up by the user: its recovery
// file goes with it.
CChromatogram::~CChromatogram() { DropRecoveryFile(); }

// ---- Opening and saving --------------------------------------------------------

bool CChromatogram::OpenFile(const wxString& path, CStgContent* content) {
    const wxFileName name(path);
    if (!name.GetExt().IsSameAs("stg", false)) return false;
    m_szName = name.GetName();
    CStgFault fault;
    const bool read = content && content->path == path ? TakeStgContent(*content, &fault) : ReadStg(path, &fault);
    if (!read) {
        TalveroMessageBox(OpenFailureText(path, fault), MB_OK);
        return false;
    }
    SetPathName(path);
    ReloadMethod(nullptr, false);
    StoreResultsOfInterruptedSave(path);
    UpdateTitle();
    m_nPendingAutoReport = 0;
    return true;
}

wxString CChromatogram::OpenFailureText(const wxString& path, const CStgFault& fault) {
    const wxString text = FormatMessageStr(IDS_OPEN_FAILED, path);
    return fault.reason.empty() ? text : text + "\n" + fault.reason;
}

bool CChromatogram::SaveFile(const wxString& path, bool* writtenOut) {
    const ProgrammSetup& setup = GetProgrammSetup();
    if (setup.GetCheckSaveDb()) m_bStoreResults = 1;
    wxString error;
    const bool written = WriteStg(path, true, &error);
    m_bStoreResults = 0;
    if (writtenOut) *writtenOut = written;
    if (written) DropRecoveryFile();
    if (!written) {
        m_lastStore.error = U("хроматограмма не записана: ") + error;
        const wxScopedCharBuffer p = path.utf8_str();
        TalveroMessageBox(FormatC("Хроматограмма не может быть записана в следующее место:\r\n%s\r\n%s", p.data(),
                                  error.utf8_str().data()),
                          MB_OK | MB_ICONERROR, U("Ошибка записи хроматограммы"));
    }
    bool copied = true;
    if (setup.GetCheckSaveCopy()) {
        const wxString copy = setup.GetPathSaveCopy() + "/" + FileNamePart(path);
        // Results that could not be stored just now are not tried again
        // for the copy.
        copied = WriteStg(copy, !m_bResultsPending, &error);
        if (!copied) {
            const wxScopedCharBuffer p = copy.utf8_str();
            TalveroMessageBox(FormatC("Копия хроматограммы не может быть записана в следующее место:\r\n%s\r\n%s\r\n"
                                      "Проверьте путь сохранения хроматограмм в опциях программы.",
                                      p.data(), error.utf8_str().data()),
                              MB_OK | MB_ICONERROR, U("Ошибка записи копии хроматограммы"));
        }
    }
    // A copy written after a failed write must not clear the flag: the
    // chromatogram itself is not saved, or its results are not stored.
    if (!written || m_bResultsPending) SetModifiedFlag(true);
    return written && copied && !m_bResultsPending;
}

bool CChromatogram::WriteStg(const wxString& path, bool storeResults, wxString* errorOut) {
    const int n = m_lattice.GetSize();
    if (n <= 0) {
        if (errorOut) *errorOut = U("в хроматограмме нет сигнала");
        return false;
    }

    std::vector<CStgStream> streams(4);
    streams[0].name = kRawDataStream;
    streams[0].data = m_lattice.GetData();  // the samples as they are in memory
    streams[0].size = static_cast<size_t>(n) * sizeof(float);

    const double origin = m_lattice.GetOrigin();
    const float t0 = static_cast<float>(origin);
    const float t1 = static_cast<float>(origin + m_lattice.GetStep());
    const float t2 = static_cast<float>(static_cast<double>(t1) + m_dStoredStep);
    CArchive time;
    time << t0 << t1 << t2;
    streams[1].name = kTimeStream;
    streams[1].bytes = time.TakeBytes();

    streams[2].name = kTableStream;
    streams[2].bytes = m_peaks.SaveToStream();
    streams[3].name = CPassport::kStreamName;
    streams[3].bytes = m_passport.WriteToStream(path);

    CChartRanges ranges;
    if (GetChartRanges(ranges)) {
        CArchive graph;
        graph << ranges.xFrom << ranges.xTo << ranges.yFrom << ranges.yTo;
        streams.push_back(CStgStream{kAutoGraphStream, graph.TakeBytes(), false, {}});
    }

    // A file whose results go to the journal is marked before it is written:
    // should the program end before the journal has them, the next start
    // stores them.
    const bool store = storeResults && (m_passport.m_nAnalysisKey >= 1 || m_bStoreResults || m_bResultsPending);
    CPendingResults pending;
    if (store) MarkPendingResults(pending, path);
    wxString error;
    if (!WriteStgFile(path, streams, &error)) {
        if (pending.WasLeftOver())
            pending.Keep();
        else
            pending.Clear();
        GetLogger().Printf("! Хроматограмма %s не записана: %s", path.utf8_str().data(), error.utf8_str().data());
        if (errorOut) *errorOut = error;
        return false;
    }
    SetModifiedFlag(false);
    if (store) SaveResultsToDatabase(pending);
    return true;
}

CStgFault ReadStgContent(const wxString& path, CStgContent& content, const StgReadStep& step) {
    content = CStgContent();
    content.path = path;
    CStgReader reader;
    // The samples go straight from the file into their vector, which the
    // chromatogram then takes as it is.
    const bool read = reader.Open(path) &&
                      reader.ReadFloats(CChromatogram::kRawDataStream, content.samples, INT_MAX, step) &&
                      reader.ReadStream(CChromatogram::kTimeStream, content.time) &&
                      reader.ReadStream(CChromatogram::kTableStream, content.table) &&
                      reader.ReadStream(CPassport::kStreamName, content.passport);
    if (!read) {
        content.samples = SampleVector();
        return reader.GetFault();
    }
    content.hasAutoGraph = reader.ReadStream(CChromatogram::kAutoGraphStream, content.autoGraph);
    return CStgFault();
}

void MeasureStgPeaks(CStgContent& content) {
    content.peaks.reset();
    // The samples lend themselves to a signal of the file's time scale and
    // come back to the content afterwards.
    CLattice signal;
    const StgTimeScale scale = TimeScaleOf(content.time);
    signal.SetTimeScale(scale.step, scale.origin);
    signal.Samples().swap(content.samples);
    CPeeksTable peaks;
    peaks.SetSignal(&signal);
    try {
        peaks.LoadFromStream(content.table);
        peaks.SetSignal(nullptr);
        content.peaks = std::move(peaks);
    } catch (...) {
        // The chromatogram meets the fault again when it reads the table
        // itself, and tells it.
    }
    signal.Samples().swap(content.samples);
}

bool CChromatogram::ReadStg(const wxString& path, CStgFault* fault) {
    CStgContent content;
    const CStgFault read = ReadStgContent(path, content);
    if (read.IsNone()) return TakeStgContent(content, fault);
    if (fault) *fault = read;
    return false;
}

bool CChromatogram::TakeStgContent(CStgContent& content, CStgFault* faultOut) {
    const auto fail = [faultOut](StgFault kind, const wxString& reason) {
        if (faultOut) *faultOut = {kind, reason};
        return false;
    };
    m_lattice.Samples().swap(content.samples);
    content.samples = SampleVector();
    // The raw copy is made when something first changes the signal.
    RawIsSignal();

    const StgTimeScale scale = TimeScaleOf(content.time);
    m_lattice.SetTimeScale(scale.step, scale.origin);
    m_dStoredStep = scale.stored;

    const wxString& path = content.path;
    try {
        if (content.peaks)
            m_peaks.TakeLoaded(std::move(*content.peaks));
        else
            m_peaks.LoadFromStream(content.table);
    } catch (const CArchiveException&) {
        return fail(StgFault::Damaged, U("Таблица пиков (поток «Table») повреждена."));
    } catch (const std::bad_alloc&) {
        return fail(StgFault::TooLarge, U("Не хватает памяти для таблицы пиков."));
    }
    try {
        m_passport.ReadFromStream(content.passport, path);
        m_passport.m_bReadTemplate = false;
    } catch (const CArchiveException&) {
        return fail(StgFault::Damaged, U("Паспорт хроматограммы (поток «Passport») повреждён."));
    } catch (const CDaoException& e) {
        GetLogger().Printf("! Хроматограмма %s: %s", path.utf8_str().data(), e.GetErrorMessage().utf8_str().data());
        return fail(StgFault::Unreadable, U("Журнал анализов не ответил: ") + e.GetErrorMessage());
    } catch (const std::bad_alloc&) {
        return fail(StgFault::TooLarge, U("Не хватает памяти для паспорта хроматограммы."));
    }

    if (content.hasAutoGraph && content.autoGraph.size() >= kAutoGraphBytes) {
        CArchive graph(content.autoGraph);
        CChartRanges ranges;
        graph >> ranges.xFrom >> ranges.xTo >> ranges.yFrom >> ranges.yTo;
        SetChartRanges(ranges);
    }
    if (faultOut) *faultOut = CStgFault();
    return true;
}

// ---- Method and title -------------------------------------------------------------

bool CChromatogram::ReloadMethod(const wxString* name, bool redraw) {
    if (name && *name != m_passport.m_strMethod) return m_bMethodLoaded;
    m_bMethodLoaded = !m_passport.m_strMethod.empty() && m_method.LoadMethod(m_passport.m_strMethod);
    if (redraw) UpdateAllViews();
    return m_bMethodLoaded;
}

void CChromatogram::UpdateTitle() {
    const wxString file = wxFileName(GetPathName()).GetName();
    if (m_bMethodLoaded) {
        m_strTitle = FormatStr(IDS_TITLE_WITH_METHOD, file.utf8_string().c_str(), m_method.m_strName.utf8_string().c_str());
    } else {
        m_strTitle = file;
    }
    ShowTitle(m_strTitle);
}

wxString CChromatogram::GetOwnName() const {
    const wxString file = wxFileName(GetPathName()).GetName();
    if (!file.empty()) return file;
    const wxFileName named(m_szName);
    return named.GetExt().IsSameAs("stg", false) ? named.GetName() : m_szName;
}

CMethodSheet& CChromatogram::SettingsMethod() { return m_bMethodLoaded ? m_method : GetCurrentMethod(); }

bool CChromatogram::SaveThroughFramework() {
    const wxString path = GetPathName();
    return !path.empty() && SaveFile(path);
}
