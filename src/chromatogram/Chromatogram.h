// The chromatogram: signal, raw copy, peak table, passport and the document's
// own method, with every operation on them. GUI-free; the document class of
// the window side (CTalveroDoc) derives from it and connects the hooks below
// to its views, its title, its modified flag and its dialogs. Without windows
// (batch work, temporary chromatograms, tests) the hooks do nothing or answer
// as a user who cancels.
//
// The chromatogram file (*.stg) is a compound file with the streams
// "Raw_data" (the samples, float32), "Time" (three float32: the time of
// sample 0, of sample 1, and that plus the stored sampling step), "Table"
// (the peak table), "Passport" (the passport record) and the optional
// "AutoGraph" (four doubles: the visible x and y ranges of the chart).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "base/HeldFile.h"
#include "chromatogram/Lattice.h"
#include "chromatogram/Passport.h"
#include "chromatogram/PeeksTable.h"
#include "chromatogram/StgLayout.h"
#include "method/MethodSheet.h"
#include "method/MtdPages.h"

// The visible ranges of a chromatogram's chart: x in minutes, y in millivolts.
struct CChartRanges {
    double xFrom = 0.0;
    double xTo = 0.0;
    double yFrom = 0.0;
    double yTo = 0.0;
};

class CPendingResults;
struct CRecoveredRun;

// What a chromatogram file holds, read apart from the chromatogram that takes
// it (ReadStgContent, CChromatogram::OpenFile): the read of a large file may
// run on a thread of its own, the chromatogram takes the content on its own.
struct CStgContent {
    wxString path;
    SampleVector samples;  // "Raw_data"
    std::vector<uint8_t> time, table, passport, autoGraph;
    bool hasAutoGraph = false;
    // The peaks of "Table" measured on the samples (MeasureStgPeaks); none
    // until then, or when the table is damaged (the chromatogram then reads
    // it itself and tells why).
    std::optional<CPeeksTable> peaks;
};

// Told how many bytes of how many a read has read; false stops it.
using StgReadStep = std::function<bool(uint64_t done, uint64_t total)>;

// Reads the streams of the chromatogram file at path into content, the
// samples in pieces, each told to step when given; any thread may call it.
// The fault says why it failed (kind None on success): the file cannot be
// read, is empty, cut short or no chromatogram, a count in it is larger than
// the file, a stream is missing, or step stopped it (Cancelled).
CStgFault ReadStgContent(const wxString& path, CStgContent& content, const StgReadStep& step = nullptr);
// Reads the peak table of content and measures its peaks on its samples, as
// the chromatogram taking the content would: the peaks of a long signal take
// a while, which the thread of the read spends rather than the window's. Any
// thread may call it.
void MeasureStgPeaks(CStgContent& content);

class CChromatogram {
public:
    // Stream names of the chromatogram file.
    static constexpr const char* kRawDataStream = "Raw_data";
    static constexpr const char* kTimeStream = "Time";
    static constexpr const char* kTableStream = "Table";
    static constexpr const char* kAutoGraphStream = "AutoGraph";
    // The whole chromatogram as a time range, min.
    static constexpr double kWholeFrom = 0.0;
    static constexpr double kWholeTo = 10000.0;
    // Views take this hint as the notice that the whole signal was replaced.
    static constexpr long kHintSignalReplaced = 0x55434734;

    CChromatogram();
    virtual ~CChromatogram();
    CChromatogram(const CChromatogram&) = delete;
    CChromatogram& operator=(const CChromatogram&) = delete;

    // ---- Hooks of the window side ---------------------------------------------
    // The modified flag: set by every change of the signal, the peaks, the
    // concentrations or the analysis key; cleared only by a successful write.
    virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }
    virtual bool IsModifiedFlag() const { return m_bModified; }
    // Redraw every view of the chromatogram (none without windows).
    virtual void UpdateAllViews(long /*hint*/ = 0) {}
    // The chromatogram's file; empty for a recording not stored yet.
    virtual wxString GetPathName() const { return m_strPathName; }
    virtual void SetPathName(const wxString& path) { m_strPathName = path; }

    // ---- Files ----------------------------------------------------------------
    // Opens a *.stg file (the extension in any case): reads it (or takes the
    // content read from it before, which is then used up), reloads the method
    // named by the passport and sets the title. Another extension gives false
    // silently; a file that cannot be read is reported with its reason
    // (OpenFailureText).
    bool OpenFile(const wxString& path, CStgContent* content = nullptr);
    // The message of a chromatogram file that does not open: string 180 with
    // the path, and the reason on a line of its own.
    static wxString OpenFailureText(const wxString& path, const CStgFault& fault);
    // Writes the file and, with the option CheckSaveCopy, its copy in the
    // folder PathSaveCopy; reports each failure. True only when every write
    // asked for succeeded and the results went into the journal when they
    // were to; the chromatogram stays modified when the file itself could
    // not be written or its results could not be stored. written (when
    // given) tells whether the file at path was written.
    bool SaveFile(const wxString& path, bool* written = nullptr);
    // Writes the chromatogram file; false (no message, no file created) for
    // an empty signal or a failed write, which keeps the previous file. Sets
    // the passport's file name to the path and clears the modified flag;
    // then, unless storeResults is false, stores the results in the journal
    // when the analysis has its row there, when asked to (m_bStoreResults)
    // or when an earlier store failed.
    bool WriteStg(const wxString& path, bool storeResults = true, wxString* error = nullptr);
    // Reads a chromatogram file; false for a file that is not a compound
    // file, lacks one of the streams "Raw_data", "Time", "Table" and
    // "Passport", or has a damaged table or passport, and then why in fault
    // (when given). A file whose streams cannot all be read changes nothing;
    // a damaged table or passport leaves the signal read before it.
    bool ReadStg(const wxString& path, CStgFault* fault = nullptr);
    // Takes what ReadStgContent read (its samples are moved, not copied) as
    // ReadStg does; false for a damaged table or passport.
    bool TakeStgContent(CStgContent& content, CStgFault* fault = nullptr);

    // ---- Method and title -----------------------------------------------------
    // Reloads the document's method when name is null or equals the
    // passport's method (case-sensitive); returns whether a method is loaded.
    bool ReloadMethod(const wxString* name, bool redraw);
    // "<file title>; Метод: <method>" with a loaded method, else the file title.
    void UpdateTitle();
    const wxString& GetTitleText() const { return m_strTitle; }
    // The chromatogram's own name, without its method: the name of its file
    // without folder and extension; before it has a file, the name it is to
    // be saved under; empty when it has neither.
    wxString GetOwnName() const;

    // ---- The signal -------------------------------------------------------------
    // The raw copy := the samples of the signal.
    void SaveRawSignal();
    // The raw copy is the signal as it stands: no copy is made until the
    // signal is about to change (SaveRawSignal, KeepRawCopy).
    void RawIsSignal();
    // Makes the raw copy that RawIsSignal put off, before the signal is
    // changed in place.
    void KeepRawCopy();
    const SampleVector& RawSamples() const { return m_bRawIsSignal ? m_lattice.Samples() : m_rawLattice; }
    // Filters the raw copy into the signal by m_filteringPage and recalculates
    // the peaks; nothing for 5 samples or fewer. The caller sets the flags.
    void ApplyFilter();
    // Undo of the last signal change: the signal := the raw copy.
    bool CanUndo() const { return m_bFiltered; }
    // Subtracts the blank chromatogram of the file sample by sample; a shorter
    // blank goes on with its last sample; an empty one subtracts nothing.
    void SubtractZeroChromatogram(const wxString& path);
    // Subtracts the baseline: with the option DriftageCompensation the
    // straight line from the first to the last sample, otherwise each peak's
    // baseline (samples outside every peak become 0). Nothing below 3 samples.
    void CompensateDrift();
    // The overlay: a second chromatogram drawn over this one.
    bool OpenOverlay(const wxString& path);
    bool CloseOverlay();
    CChromatogram* GetOverlay() const { return m_pOverlay.get(); }
    // Noise (mV) and drift (mV/h) of the whole signal (both 0 when there are
    // peaks), or between two times whatever the peaks.
    void GetNoiseAndDrift(double& noise, double& drift) const;
    void GetNoiseAndDriftInRange(double from, double to, double& noise, double& drift) const;

    // ---- A finished recording ----------------------------------------------------
    // Processes the signal of a run that has just ended on the channel of that
    // 0-based index by the passport's method (filter; on the first four
    // channels marking with identification, and quantitation for an
    // analysis), names it by the folder scheme and the file-name template and
    // writes it at once with the option AutoSave.
    void StoreRecordedChromatogram(int channelIndex);
    // Expands a file-name template ({year} {month} {day} {hour} {minute}
    // {second} {time} {station} {place} {operator} {method} {type} {sample}
    // {count}; other names are dropped with their braces, an unclosed brace
    // ends the name). Texts from outside are made fit for a file name first.
    // {count} takes the next value of the "FileCounter".
    static void ExpandFileNameTemplate(wxString& name, const wxString& pattern, int64_t analysisTime,
                                       const wxString& station, const wxString& place, const wxString& operatorName,
                                       const wxString& method, const wxString& type, const wxString& sample);
    // The folder of the option SaveFolderType for today's date.
    void GetStorageFolder(wxString& folder) const;
    // The path of a recording: its folder (the method's, else the option's;
    // made when missing) and a free name from the file-name template; empty
    // when the folder cannot be made.
    wxString NameRecording();

    // ---- The recovery file of a run ------------------------------------------------
    // A finished run keeps the recovery file of its recording, and a run found
    // in a left-over recovery file at start-up keeps that file, held, until
    // the chromatogram is saved (the file goes) or closed without saving
    // (the user gave it up: the file goes too). A program that ends any other
    // way leaves the file for the next start.
    //
    // Takes the points, the passport and the method of a left-over run as
    // they are (no processing), named like a finished recording and marked
    // modified, and holds its file.
    void TakeRecoveredRun(CRecoveredRun& run, CHeldFile file);
    // Holds the recovery file of the run this chromatogram was recorded in.
    void HoldRecoveryFile(CHeldFile file) { m_recoveryFile = std::move(file); }
    const wxString& GetRecoveryFile() const { return m_recoveryFile.GetPath(); }
    // Removes the recovery file, if any.
    void DropRecoveryFile() { m_recoveryFile.Remove(); }
    // Lets go of the recovery file, which stays for the next start.
    void ReleaseRecoveryFile() { m_recoveryFile.Release(); }

    // ---- Peaks ------------------------------------------------------------------
    // Automatic marking over [from, to] with m_peaksPage: its timed events go
    // to the peak table, then the peaks are found; for an analysis they are
    // identified and their concentrations computed.
    void AutoMark(double from, double to);
    // The same after taking the peak-marking page of the loaded method (or of
    // the current method), then redraws.
    void AutoMarkRange(double from, double to);
    void DeleteAllPeaks();
    // Deletes every peak without a component name.
    void DeleteUnrecognizedPeaks();
    // Index of the first named peak of that name (any case); -1.
    int FindPeakByName(const wxString& name) const { return m_peaks.FindPeakByName(name); }

    // ---- Peak editing (the views' mouse work) ------------------------------------
    // Each edit that succeeds is followed by identification and quantitation
    // over the whole chromatogram for an analysis (not for a calibration),
    // then marks the chromatogram modified and redraws it. A refusal of the
    // peak table returns false and changes nothing.
    bool AddPeak(double t1, double t2);
    // mode as CPeeksTable::AddAdjacentPeak.
    bool AddAdjacentPeak(int index, double time, int mode);
    // The linked neighbours take over the deleted peak's span. Any index
    // (also -1) marks modified and redraws.
    void DeletePeak(int index);
    bool SetPeakBounds(int index, double start, double end);
    // The first peak overlapping [t1, t2] from the start of the table, or from
    // the search cursor on; the cursor moves after a hit and stays after a
    // miss, so repeated searches step through overlapping peaks. -1.
    int FindPeakInRange(double t1, double t2);
    int FindNextPeakInRange(double t1, double t2);
    // 1 when the peak's start lies in [t1, t2], else 2 for its end, else 0
    // (also for an index outside the table).
    int HitPeakBoundary(int index, double t1, double t2) const;
    // A timed integration event over a range, asked in the range-event
    // dialog: the opening event at the start and the closing one at the end
    // go into the marking page (and the method, which is saved), then the
    // whole chromatogram is marked again.
    void AddTimedEventForRange(double t1, double t2);
    // Keeps only the signal between the two times (clipped to the signal) on
    // its own time axis and the peaks that lie wholly inside; fewer than two
    // samples change nothing. Undo is no longer offered afterwards.
    void CutToRange(double t1, double t2);
    // The component-change dialog over the method for that peak; after OK
    // the method is saved and the chromatogram identified again. A cancelled
    // dialog saves nothing: the method file may be newer than this copy.
    void ChangePeakComponent(int index);

    // ---- Identification ----------------------------------------------------------
    // Names the peaks in [from, to] after the method's components, by
    // retention time or by retention indices as the method says; nothing
    // without a loaded method.
    void Identify(double from, double to);
    void IdentifyByTime(double from, double to);
    // Names the reference peaks (searched over the whole chromatogram) and
    // sets the time scale from them.
    void IdentifyReferencePeaks();
    void IdentifyByIndex(double from, double to);
    // The retention index of every peak in [from, to] that is no reference,
    // between the reference peaks on either side; a peak that cannot be placed
    // gets index 0 and the reason as its "Индекс".
    void ComputeRetentionIndices(double from, double to);
    // The identify command: the whole chromatogram, then for an analysis the
    // concentrations.
    void IdentifyAndCalculate();
    // The time window of the retention indices index +- halfWidth between
    // the reference peaks around it; true when both were found.
    bool RetentionIndexToTimeWindow(double index, double halfWidth, double& from, double& to) const;

    // ---- Quantitation --------------------------------------------------------------
    // The concentration of every peak by the method's calculation kind and the
    // passport's quantities; nothing without a loaded method. Neither marks
    // the chromatogram modified nor redraws.
    void CalculateConcentrations();
    // The concentrations command: the retention indices again when the method
    // identifies by them, then the concentrations.
    void RecalculateConcentrations();
    // The internal standard's peak for the calculation kinds 2 and 3; -1.
    int GetInternalStandardPeak() const;
    // For every named peak of each file in turn, the peaks here of the same
    // name (any case) take its concentration; unreadable files are reported
    // and skipped.
    void CopyConcentrationsFrom(const std::vector<wxString>& paths);
    // The component name last entered for the passport's method, and the
    // external component itself: a peak with only its name and concentration.
    wxString GetExternalComponentHistory() const;
    void AddExternalComponent(const wxString& name, double concentration);
    // Concentrations from volume to mass shares and back, by the densities of
    // "density.txt" in the database folder; shares of 1. False when the
    // density file cannot be read (nothing changes).
    bool ConvertVolumeToMass();
    bool ConvertMassToVolume();

    // ---- Commands -----------------------------------------------------------------
    // Undo command: the signal := the raw copy, when a filter, the zero
    // line or drift compensation changed it.
    void OnEditUndo();
    // The filter command: the filter of the method, edited by the user, then
    // the zero line and the filter applied.
    void OnFilter();
    // Automatic re-marking with the marking parameters of the method, edited
    // by the user when the option CheckViewAutoMark asks for it; the method
    // keeps them.
    void OnAutoMarking();
    // The document's method in the method editor.
    void OnEditMethod();
    // Adding this calibration chromatogram to a fresh copy of its method: its
    // peaks as components, the chromatogram as a calibration level, or its
    // reference peaks; then the method editor on its calculation page. False
    // when the method cannot be loaded.
    bool AddPeaksToMethod();
    bool AddCalibrationLevelToMethod();
    bool AddReferencePeaksToMethod();
    // Looks up the passport's analysis in the journal; a key without its row
    // becomes 0. True when the row exists.
    bool CheckAnalysisInDatabase();
    // Saves with the results stored in the journal whatever CheckSaveDb says,
    // and tells in the status line and the work log what came of it: the
    // analysis stored under its number, or why it was not (a failure has
    // also told its reason in a message box).
    bool SaveToDatabase();
    // Stores the analysis row and its results in the journal and, for a new
    // row, its key in the passport of the file; all or nothing. The file is
    // marked pending (chromatogram/PendingResults.h) until the journal has
    // them. On an error (reported) the chromatogram stays modified and the
    // results are stored by its next write, or at the next start; false then.
    bool SaveResultsToDatabase();
    // The store itself, without a word to the user: the row and the results
    // in one transaction, then the key of a new row into the file, which
    // never gets a key the journal has not committed. After an interrupted
    // save of the file, a row that save committed is taken for the
    // chromatogram's own. False and the reason when nothing was stored.
    bool StoreResults(bool afterInterruptedSave, wxString& error);
    // Asks (string 193), closes the document and moves its file into the
    // trash. The document may no longer exist when this returns true.
    bool DeleteChromatogramFile();
    // Writes the text export "<name>_export.txt" next to the chromatogram
    // file (in OpenPath when it has none), or where the user chooses when ask.
    // False when nothing was written (cancelled or failed, the failure
    // reported).
    bool ExportToText(bool ask);
    // The bytes of the text export (code page 1251, or UTF-8 after its
    // byte-order mark for names the code page lacks; CRLF line ends).
    std::string BuildExportText() const;

    // ---- Accessors -------------------------------------------------------------------
    CPassport& GetPassport() { return m_passport; }
    const CPassport& GetPassport() const { return m_passport; }
    CMethodSheet& GetMethodSheet() { return m_method; }
    bool IsCalibration() const { return m_passport.m_bCalibration != 0; }

    // ---- The chromatogram -----------------------------------------------------------
    bool m_bMethodLoaded = false;   // m_method was last loaded from the passport's method
    double m_dTimeScale = 1.0;      // time-scale factor found by identification
    CLattice m_lattice;             // the signal
    CPeeksTable m_peaks;            // bound to m_lattice
    SampleVector m_rawLattice;  // the samples before the last signal change (RawSamples)
    bool m_bRawIsSignal = false;      // the raw copy is not made: it is the signal
    bool m_bFiltered = false;       // the signal changed since the raw copy was taken
    CPassport m_passport;
    CMtdPeeksPg m_peaksPage;        // marking parameters and events used here
    CMtdFilteringPg m_filteringPage;  // filter settings used here
    std::unique_ptr<CChromatogram> m_pOverlay;
    wxString m_szName;              // the file's name without folder and extension
    CMethodSheet m_method;          // this chromatogram's own method
    int m_nPendingAutoReport = 0;   // automatic report actions still due after a run
    int m_bStoreResults = 0;        // store the results in the journal on the next write
    int m_bResultsPending = 0;      // the last store of the results failed; the next write stores them
    int m_nSearchCursor = 0;        // index after the peak found last by the range search
    double m_dStoredStep = 0.0;     // sampling step stored with the recording
    CHeldFile m_recoveryFile;       // the recovery file of the run, while it is not saved
    bool m_bHeldByChannel = false;  // a recording channel holds it until it hands it over

protected:
    // What the writes of the file since SaveToDatabase began did with the
    // results: stored, or the reason they were not (an empty reason and
    // nothing stored: no file was written, none chosen).
    struct CStoreOutcome {
        bool stored = false;
        wxString error;
    };
    CStoreOutcome m_lastStore;

    // SaveResultsToDatabase with the file already marked pending.
    bool SaveResultsToDatabase(CPendingResults& pending);
    // Marks the file pending; a failure goes to the work log only.
    static void MarkPendingResults(CPendingResults& pending, const wxString& path);
    // The results of the file, when an earlier save of it left them out of
    // the journal: stored now, without waiting for a journal that another
    // program holds, or else by the next save.
    void StoreResultsOfInterruptedSave(const wxString& path);

    // ---- Hooks of the window side ---------------------------------------------
    // Shows the title.
    virtual void ShowTitle(const wxString& /*title*/) {}
    // Shows a message in the main window's status line.
    virtual void ShowStatusMessage(const wxString& /*text*/) {}
    // The visible ranges of the first view's chart; false without a view.
    virtual bool GetChartRanges(CChartRanges& /*ranges*/) const { return false; }
    // Sets the first view's chart to the ranges (nothing without a view).
    virtual void SetChartRanges(const CChartRanges& /*ranges*/) {}
    // Closes the document (which may destroy it).
    virtual void CloseDocument() {}
    // Reloads the method in every open chromatogram whose method has that
    // name (every one for null); without windows, in this one.
    virtual void ReloadMethodEverywhere(const wxString* name, bool redraw) { ReloadMethod(name, redraw); }
    // Shows the method sheet on a page; returns its end code
    // (CMethodSheet::ResultSaved, ResultSavedAs or ResultCancelled).
    virtual int EditMethodSheet(CMethodSheet& /*sheet*/, int /*page*/) { return CMethodSheet::ResultCancelled; }
    // Lets the user edit a page; false when cancelled.
    virtual bool EditFilteringPage(CMtdFilteringPg& /*page*/) { return false; }
    virtual bool EditPeaksPage(CMtdPeeksPg& /*page*/) { return false; }
    // Redraws every open chromatogram (only this one without windows).
    virtual void UpdateAllChromatograms() { UpdateAllViews(); }
    // The range-event dialog with the range preset; reads back the range, the
    // entry (0 to 9) and the value. False when cancelled.
    virtual bool AskRangeEvent(double& /*start*/, double& /*end*/, int& /*entry*/, double& /*value*/) { return false; }
    // The component-change dialog for a peak's retention time and index (0
    // for none) over the method sheet, which it edits; true when the user
    // confirmed the change.
    virtual bool ChangeComponent(double /*time*/, double /*index*/, CMethodSheet& /*sheet*/) { return false; }
    // Asks for the export file, starting in folder with the proposed name;
    // false when cancelled.
    virtual bool ChooseExportPath(const wxString& /*folder*/, wxString& /*path*/) { return false; }
    // The framework's save of the document (a chosen path when it has none).
    virtual bool SaveThroughFramework();

    // Writes the chromatogram to the path as the document's own save does
    // (the results and the copy included).
    virtual bool SaveToPath(const wxString& path) { return SaveFile(path); }

private:
    // The filtering and marking settings of the loaded method, else of the
    // program's current method.
    CMethodSheet& SettingsMethod();
    // Loads a fresh copy of the passport's method for the add-to-method
    // commands; nullptr (and m_bMethodLoaded false) when it cannot be loaded.
    std::unique_ptr<CMethodSheet> LoadMethodCopy();
    void FinishMethodEdit(CMethodSheet& sheet);
    // The marking page goes into the loaded method, which is saved and
    // reloaded in the open chromatograms; without one into the current method.
    void StoreMarkingPage();
    bool ConvertShares(bool toMass);
    // Identification and quantitation for an analysis, modified, redraw.
    void AfterPeakEdit();
    // The first peak overlapping [t1, t2] from that index on; moves the cursor.
    int FindPeakFrom(int first, double t1, double t2);

    bool m_bModified = false;
    wxString m_strPathName;
    wxString m_strTitle;
};

// At start-up: the results of the files whose saves did not finish when the
// program ended are stored in the journal, each named in the work log; those
// the journal refuses now (or a file out of reach) are named there too and
// are stored when the file is opened, or at the next start.
void StoreInterruptedResults();
