// One recording channel of a device: the thing the operator starts and stops
// and whose signal becomes a chromatogram. The channel keeps its settings (in
// use, method, series) and its run state; the recording itself (preparing the
// chromatogram, the start window, resampling the readings, handing the
// finished document over) is done by the acquisition code, which overrides
// the run operations below.
#pragma once
#include <cstdint>

#include <wx/string.h>

class CRegKey;
class CSerialADC;
class CTalveroDoc;

class CADCChannel {
public:
    CADCChannel() = default;
    virtual ~CADCChannel() = default;
    CADCChannel(const CADCChannel&) = delete;
    CADCChannel& operator=(const CADCChannel&) = delete;

    // Sets index and device; clears the enabled and recording flags.
    void Init(int index, CSerialADC* device);
    int GetIndex() const { return m_nIndex; }
    CSerialADC* GetDevice() const { return m_pDevice; }

    bool IsInUse() const { return m_bInUse; }
    void SetInUse(bool inUse) { m_bInUse = inUse; }
    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled; }
    bool IsRecording() const { return m_bRecording; }
    bool IsWaitingForStart() const { return m_bWaitingForStart; }
    // A chromatogram is in hand: from the preparation of a run until it is
    // handed over or discarded.
    virtual bool HasDocument() const { return m_pDocument != nullptr; }

    bool IsMethodSet() const { return !m_strMethod.empty(); }
    const wxString& GetMethodPath() const { return m_strMethod; }
    const wxString& GetSeriesName() const { return m_strSeries; }
    int GetRepeatCount() const { return m_nRepeatCount; }
    void SetRepeatCount(int count) { m_nRepeatCount = count; }
    bool GetLoadDevSettings() const { return m_bLoadDevSettings; }

    // The start delay after a run: elapsed when the delay is 0 or less, when
    // no next start is set, or when its time (ms of the monotonic clock) has passed.
    bool IsDelayElapsed() const;
    // Enabled, nothing in hand, not waiting for the start, delay elapsed.
    bool IsStartAllowed() const;

    // Registry values "InUse%d" and "LastMethod%d" under the device's key.
    void SaveSettings(const CRegKey& key) const;
    void LoadSettings(const CRegKey& key);

    // Stores the method name, series name, repeat count and whether the
    // method's instrument settings go into the device with the run.
    virtual void SetMethod(const wxString& method, const wxString& series, int repeatCount, bool loadDevSettings);

    // The run operations of the acquisition code. Here they change nothing.
    // Prepares a run and begins recording at once.
    virtual void StartImmediately() {}
    // Prepares a run and opens the channel's start window.
    virtual void StartWaiting() {}
    // Ends the run; keep: the chromatogram goes to its window.
    virtual void StopRecording(bool keep) { (void)keep; }
    // Brings the channel's chromatogram window to the front.
    virtual void ActivateWindow() {}

protected:
    bool m_bInUse = true;
    bool m_bEnabled = false;
    bool m_bRecording = false;
    bool m_bWaitingForStart = false;
    CTalveroDoc* m_pDocument = nullptr;
    float m_fStartDelay = 0;        // minutes
    uint64_t m_nextStartTick = 0;   // ms of the monotonic clock, 0 = none
    int m_nIndex = -1;
    CSerialADC* m_pDevice = nullptr;
    wxString m_strMethod;
    wxString m_strSeries;
    int m_nRepeatCount = 1;
    bool m_bLoadDevSettings = false;
};

// Milliseconds of the monotonic clock, the time base of start delays.
uint64_t MonotonicMs();
