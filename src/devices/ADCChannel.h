// One recording channel of a device: the thing the operator starts and stops
// and whose signal becomes a chromatogram. The channel keeps its settings (in
// use, method, series), prepares the chromatogram document of a run with its
// passport and its own copy of the method, opens the start window or starts
// at once, resamples the readings that the driver delivers at the device's
// rate into the signal at the method's sampling rate, stops when the analysis
// time is recorded or when asked, announces start and stop, plays the start
// and stop sounds, opens the chromatogram window and finally hands the
// finished document to that window or discards it. Windows and other
// programs are reached through the acquisition host (AcquisitionHost.h).
//
// Threads: AddPoint, FillGap, StopRecording, ConfirmStart, SetSampleInfo and
// the queries IsRecording, IsStartAllowed, IsCountInRange and IsMethodSet run
// on any thread; everything else on the GUI thread. A recursive lock guards
// the signal buffer, the counters of the resampling, the run's settings, the
// sample information and the window references; the recording flag is read
// before the lock is taken, so a reading that arrives after the stop is
// dropped. The chromatogram window reads GetData and GetPointCount under
// Lock().
//
// A run: SetMethod -> (SetSampleInfo) -> StartWaiting -> OnStartWindowClosed
// (from the start window, or through ConfirmStart) -> BeginRecording ->
// AddPoint... -> StopRecording -> EndOfRun in the chromatogram window
// (TakeDocument or DiscardDocument). From the start of the recording, the
// points also go to a recovery file (chromatogram/RecoveryFile.h), which is
// removed with a discarded run and goes with a taken one to its chromatogram,
// which keeps it until it is saved. Or, without the start window,
// StartImmediately -> BeginRecording -> ... the same.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <wx/string.h>

class CChromatogram;
class CLattice;
class CPassport;
class CRecoverySink;
class CRegKey;
class CSerialADC;
class IRunWindow;
class IStartWindow;

// The sample that an autosampler hands to a channel before it starts it.
struct CSampleInfo {
    int m_nNumberInSeries = 0;  // counted from 1
    int m_nVial = 0;
    wxString m_strSample;
};

class CADCChannel {
public:
    // Minutes a run is extended by (ExtendTime).
    static constexpr float kExtendMinutes = 30.0f;

    CADCChannel() = default;
    virtual ~CADCChannel() = default;
    CADCChannel(const CADCChannel&) = delete;
    CADCChannel& operator=(const CADCChannel&) = delete;

    // ---- Settings ---------------------------------------------------------------
    // Sets index and device; clears the enabled and recording flags.
    void Init(int index, CSerialADC* device);
    int GetIndex() const { return m_nIndex; }
    CSerialADC* GetDevice() const { return m_pDevice; }
    // The name of what the channel records (the device's channel name).
    wxString GetName() const;

    bool IsInUse() const { return m_bInUse; }
    void SetInUse(bool inUse) { m_bInUse = inUse; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool IsRecording() const { return m_bRecording; }
    bool IsWaitingForStart() const { return m_bWaitingForStart; }
    // Any thread: the recording in progress (or the last one) was begun
    // with the device commanded to start.
    bool IsCommandedStart() const { return m_bCommandedStart; }
    // A chromatogram is in hand: from the preparation of a run until it is
    // handed over or discarded.
    virtual bool HasDocument() const { return m_pDocument.load() != nullptr; }

    // Any thread.
    bool IsMethodSet() const;
    // GUI thread.
    const wxString& GetMethodPath() const { return m_strMethod; }
    const wxString& GetSeriesName() const { return m_strSeries; }
    // Runs in the series (negative: endless) and runs still to come.
    int GetRepeatCount() const { return m_nRepeatCount; }
    void SetRepeatCount(int count) { m_nRepeatCount = count; }
    int GetRepeatCounter() const { return m_nRepeatCounter; }
    void SetRepeatCounter(int counter) { m_nRepeatCounter = counter; }
    // After a kept run: one run less to come, while any are left.
    void LowerRepeatCounter();
    // The method's instrument settings go into the device with this run.
    bool GetLoadDevSettings() const { return m_bLoadDevSettings; }
    // The passport of the document in hand; null without one.
    CPassport* GetPassport() const;
    const wxString& GetUnitText() const { return m_strUnit; }
    float GetAnalysisTime() const;  // min
    float GetSampleRate() const;    // points per second
    float GetStartDelay() const;    // min

    // The start delay after a run: elapsed when the delay is 0 or less, when
    // no next start is set, or when its time has passed.
    bool IsDelayElapsed() const;
    // Minutes until the delay ends; 0 when none runs.
    double GetRemainingDelay() const;
    // Enabled, nothing in hand, not waiting for the start, delay elapsed.
    bool IsStartAllowed() const;
    // A series goes on: more than one run asked for and some but not all of
    // them done, or an endless series.
    bool IsCountInRange() const;
    // Any thread: the next run of a series may start now (IsCountInRange,
    // IsStartAllowed and IsMethodSet at one moment: the end of the previous
    // run is seen whole). Drivers that run series by themselves ask this.
    bool IsSeriesRunDue() const;

    // Registry values "InUse%d" and "LastMethod%d" under the device's key.
    void SaveSettings(const CRegKey& key) const;
    void LoadSettings(const CRegKey& key);

    // Stores the method name, series name, repeat count (also as the runs
    // still to come) and whether the method's instrument settings go into
    // the device with the run, then announces the method: the CRC-32 of its
    // name (-6 when it cannot be computed) to other programs.
    virtual void SetMethod(const wxString& method, const wxString& series, int repeatCount, bool loadDevSettings);
    // Any thread: the sample of the next immediate start.
    void SetSampleInfo(const CSampleInfo& info);
    void ClearSampleInfo();
    // False when none is present.
    bool GetSampleInfo(CSampleInfo& info) const;

    // ---- The run ------------------------------------------------------------------
    // Prepares a run and opens the channel's start window.
    virtual void StartWaiting();
    // Prepares a run and begins recording at once (the channel's method is
    // required).
    virtual void StartImmediately();
    // The start window closed: start begins recording (commanding the device
    // when asked, then confirming the channels the device starts with it);
    // no start hands the start to the device and drops the prepared document.
    void OnStartWindowClosed(bool start, bool commandDevice);
    // Begins recording into the document in hand and opens its chromatogram
    // window; a run whose window cannot be opened does not begin.
    void BeginRecording(bool commandDevice);
    // Any thread: the device confirms the start; the start window gets OK once.
    void ConfirmStart();
    // Any thread: one reading in mV at the device's rate.
    void AddPoint(double reading);
    // Any thread: a driver lost count readings ending at reading; the gap is
    // filled on the straight line from the last point written.
    void FillGap(int count, double reading);
    // Any thread: ends the run; its chromatogram window gets the end with keep.
    virtual void StopRecording(bool keep);
    // Announces the start or stop of a channel to other programs.
    static void BroadcastStartStop(int device, int channel, bool start);
    // Adds kExtendMinutes to the run and enlarges its signal.
    void ExtendTime();
    // Hands the finished chromatogram over: the signal is cut to the points
    // written and the chromatogram stored as a recording (processed, named,
    // saved with AutoSave). The caller owns it; null while recording, without
    // a document, or when memory ran out (reported, the run is lost).
    CChromatogram* TakeDocument();
    // Deletes the document in hand (not while recording).
    void DiscardDocument();
    // The end of a run as its chromatogram window does it on the GUI thread:
    // keep takes the document and, when that worked, lowers the runs still to
    // come; otherwise the document is discarded. The document taken, or null.
    CChromatogram* EndOfRun(bool keep);
    // Minutes: the last point written (0 without a signal or points), the
    // last slot of the signal and the next point (1 without a signal).
    double GetLastPointTime() const;
    double GetEndTime() const;
    double GetNextPointTime() const;
    // Brings the chromatogram window to the front, while recording.
    virtual void ActivateWindow();

    // The signal as the chromatogram window reads it, under Lock().
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(m_lock); }
    const float* GetData() const;
    int GetPointCount() const { return m_nPoints; }

protected:
    std::atomic<bool> m_bInUse{true};
    std::atomic<bool> m_bEnabled{false};
    std::atomic<bool> m_bRecording{false};
    std::atomic<bool> m_bWaitingForStart{false};
    std::atomic<bool> m_bCommandedStart{false};
    wxString m_strMethod;
    wxString m_strSeries;
    std::atomic<int> m_nRepeatCount{1};

private:
    // The preparation common to both starts; false (the document deleted)
    // when the run cannot be prepared.
    bool PrepareRun(bool immediate);
    // Takes the finished document (see TakeDocument); lowerCounter: the
    // series counts the run in the same step.
    CChromatogram* HandOver(bool lowerCounter);
    // Refuses a prepared run with a message naming channel, device and method.
    void RefuseRun(const char* reasonFormat, double analysisTime, double sampleRate);
    // Stores one output point; false when the signal became full and the run stopped.
    bool Store(double value);
    // Forgets the document and its signal; the document in hand, if any.
    CChromatogram* ForgetDocument();
    // The recovery file of the run: opened when recording begins (a run
    // without one is recorded all the same, the reason in the work log),
    // handed over with the run or removed when it is discarded.
    void StartRecoveryFile(const CChromatogram& document);
    void RemoveRecoveryFile();
    // Channel number, device number and device name for messages.
    void MessageNames(int& channel, int& device, std::string& name) const;

    mutable std::recursive_mutex m_lock;
    // The resampling (under the lock).
    double m_dPhase = 0.0;        // seconds from the last reading to the next point; 0 only when built
    int m_nPoints = 0;            // points written in this run
    int m_nReadings = 0;          // readings taken in this run
    double m_dAccum = 0.0;        // down-sampling sum, reading x seconds
    double m_dLastReading = 0.0;  // the previous reading, or the scaled first one
    CLattice* m_pSignal = nullptr;
    std::shared_ptr<CRecoverySink> m_pRecovery;  // every point stored goes here too
    // The run's settings (under the lock).
    float m_fAnalysisTime = 30.0f;  // min
    float m_fSampleRate = 3.0f;     // points per second
    float m_fStartDelay = 0.0f;     // min
    double m_dDeviceRate = 0.0;     // readings per second
    uint64_t m_nextStartTick = 0;   // ms of the host's clock, 0 = none
    // The sample of the next immediate start (under the lock).
    CSampleInfo m_sampleInfo;
    bool m_bSampleInfo = false;
    // The windows (under the lock).
    IStartWindow* m_pStartWindow = nullptr;
    bool m_bStartAnswered = false;
    IRunWindow* m_pRunWindow = nullptr;

    std::atomic<CChromatogram*> m_pDocument{nullptr};
    std::atomic<int> m_nRepeatCounter{1};
    std::atomic<bool> m_bLoadDevSettings{false};
    wxString m_strUnit = wxString::FromUTF8("мВ");
    int m_nIndex = -1;
    CSerialADC* m_pDevice = nullptr;
};
