// What the chromatogram window decides, without the window: the channel it is
// bound to while a run records, the live refresh with its two alarm sounds,
// the titles, the stop, stop-series and extend commands with their questions,
// the heights of the chart and the peak table, and the end of a run (taking
// the finished chromatogram, its automatic report and export).
//
// The window (CChildFrame in views/ui) implements IRunFrameWindow and calls
// the controller from its handlers, all on the GUI thread. The channel is
// reached through IRunFrameChannel; CRunChannelAdapter is the one over a real
// recording channel.
#pragma once
#include <memory>

#include <wx/string.h>

class CADCChannel;
class CChromatogram;
class CMtdCapture;

// The recording channel as the chromatogram window uses it.
class IRunFrameChannel {
public:
    virtual ~IRunFrameChannel() = default;

    // The samples written so far, taken together under the channel's lock:
    // the chart may draw data[0 .. count - 1] until the buffer is enlarged or
    // handed over, both of which happen on the GUI thread only.
    struct Samples {
        const float* data = nullptr;
        int count = 0;
        double lastTime = 0.0;   // min, the time of the last point
        double endTime = 1.0;    // min, the last slot of the buffer
        float lastValue = 0.0f;  // the last point's value
    };

    virtual int GetIndex() const = 0;
    virtual int GetDeviceIndex() const = 0;
    // The name of the device's kind.
    virtual wxString GetKindName() const = 0;
    virtual wxString GetMethodPath() const = 0;
    virtual wxString GetUnitText() const = 0;
    // The passport's sample text and its number in the series (-1: none).
    virtual wxString GetSample() const = 0;
    virtual int GetNumberInSeries() const = 0;
    virtual void SetNumberInSeries(int number) = 0;
    // Runs in the series (negative: endless) and runs still to come.
    virtual int GetRepeatCount() const = 0;
    virtual int GetRepeatCounter() const = 0;
    virtual void SetRepeatCount(int count) = 0;
    // The acquisition page of the method of that name; false when it cannot
    // be read.
    virtual bool ReadMethodCapture(const wxString& method, CMtdCapture& capture) = 0;

    virtual Samples GetSamples() const = 0;
    virtual double GetEndTime() const = 0;
    virtual double GetNextPointTime() const = 0;

    virtual void StopRecording(bool keep) = 0;
    // Enlarges the run; the samples' buffer moves.
    virtual void ExtendTime() = 0;
    // The end of the run: keep takes the finished chromatogram (processed,
    // named, saved with AutoSave; the series counts the run), otherwise it is
    // discarded. The chromatogram taken (the caller's), or null.
    virtual CChromatogram* EndOfRun(bool keep) = 0;
};

// The window side the controller drives.
class IRunFrameWindow {
public:
    virtual ~IRunFrameWindow() = default;

    // Live mode of the chromatogram view (the recording background) and the
    // refresh timer.
    virtual void SetLiveMode(bool on) = 0;
    virtual bool IsTimerRunning() const = 0;
    virtual void StartTimer(int milliseconds) = 0;
    virtual void StopTimer() = 0;
    // Plays a file of the program's "Sound" folder asynchronously.
    virtual void PlaySound(const wxString& fileName) = 0;

    // The chart: its lock (held while graph data pointers change), the axis
    // titles, the live graph's data (null, 0: none), the x range of the view
    // and the chart's home range, showing everything, redrawing.
    virtual void LockChart() = 0;
    virtual void UnlockChart() = 0;
    virtual void SetAxisTitles(const wxString& x, const wxString& y) = 0;
    virtual void SetLiveData(double first, double last, const float* data, int count) = 0;
    virtual void SetXRange(double from, double to) = 0;
    virtual void ShowAll() = 0;
    virtual void RefreshChart() = 0;
    // Redraws the whole window.
    virtual void RefreshFrame() = 0;

    // The splitter's rows: current and minimum heights of the chart (row 0)
    // and the table (row 1); row 0's ideal and minimum height.
    virtual void GetRowHeights(int& c0, int& m0, int& c1, int& m1) const = 0;
    virtual void SetChartHeight(int ideal, int minimum) = 0;

    // Closes the window at once (no question, no veto).
    virtual void DestroyWindow() = 0;
    // The analysis report of the chromatogram in its report mode (the
    // chromatogram's m_nPendingAutoReport); true when its window opened.
    virtual bool MakeReport(CChromatogram& chromatogram) = 0;
    // Closes the report window MakeReport opened last.
    virtual void CloseReport() = 0;
    // The text export beside the chromatogram file, without asking a name.
    virtual bool ExportToText(CChromatogram& chromatogram) = 0;
};

class CChildFrameController {
public:
    // The pixel heights of the chart pane.
    static constexpr int kMinChartHeight = 51;

    explicit CChildFrameController(IRunFrameWindow& window) : m_window(window) {}

    // ---- The splitter ----------------------------------------------------------
    // The table's height when the window is made with that client height.
    static int InitialTableHeight(int clientHeight) { return clientHeight / 3 + 20; }
    // The chart's height after a resize from lastHeight to newHeight: it takes
    // the whole change and never gets below kMinChartHeight.
    static int ResizedChartHeight(int newHeight, int chartHeight, int lastHeight);
    // When a run starts: the chart gets nearly the whole height (the rows
    // together less 45) when they have more than 30 pixels; -1: unchanged.
    static int RecordingChartHeight(int c0, int c1) { return c0 + c1 > 30 ? c0 + c1 - 45 : -1; }
    // At the end of a run the table shows again under a chart of about two
    // thirds of the height.
    static int FinishedChartHeight(int c0, int c1) { return static_cast<int>((c0 + c1) * 0.666 + 20); }

    // ---- The run -----------------------------------------------------------------
    // Binds the run's channel (the controller owns the adapter): the x range
    // to the channel's end time, the number in the series when the passport
    // has none, the alarms from the channel's method.
    void SetChannel(std::unique_ptr<IRunFrameChannel> channel);
    IRunFrameChannel* GetChannel() const { return m_pChannel.get(); }
    bool IsRecording() const { return m_pChannel != nullptr; }
    // Live mode and the timer (every refreshMs milliseconds) on or off.
    void EnableLiveUpdate(bool on, int refreshMs);
    // One live refresh: alarms due, axis titles, the live graph.
    void UpdateLive();

    // The title while a run records ("Прибор 1 (ЦАП), канал 2; метод: ...;
    // проба: ..."); empty without a channel: the framework's title then.
    wxString FrameTitle() const;
    // The x axis title of a live refresh.
    static wxString LiveXTitle(const wxString& sample, double lastTime, double endTime, float lastValue);

    // ---- Commands ------------------------------------------------------------------
    bool CanStop() const { return IsRecording(); }
    // A series goes on: more than one run with runs still to come, or endless.
    bool CanStopSeries() const;
    bool CanExtend() const { return IsRecording(); }
    // Stops the run (asks first with option Disconect2); the live refresh ends.
    void Stop();
    // Makes the running analysis the last of its series (asks first with
    // option Disconect2).
    void StopSeries();
    // 30 more minutes, under the chart's lock: the live graph moves to the
    // enlarged buffer and the x range to its end.
    void Extend();
    // Closing the window: true when it may close. While a run records it
    // stays: the run is stopped (after a question with option Disconect2) and
    // the window closes only when the operator closes it again afterwards.
    bool CanClose();

    // ---- The end of a run ----------------------------------------------------------
    // 1 when handled (or nothing to do), -1 when the hand-over failed.
    int OnEndOfRun(bool keep);

private:
    // Asks a question of strings 191, 192 or 208 about the channel; true
    // without option Disconect2.
    bool Confirm(int stringId) const;
    // The live graph over the samples in hand, with the alarms and titles.
    void ShowSamples(const IRunFrameChannel::Samples& samples);

    IRunFrameWindow& m_window;
    std::unique_ptr<IRunFrameChannel> m_pChannel;
    bool m_bAlarm1Done = true;
    bool m_bAlarm2Done = true;
    int m_nAlarm1Sec = 0;
    int m_nAlarm2Sec = 0;
};

// The frame's channel over a real recording channel.
class CRunChannelAdapter : public IRunFrameChannel {
public:
    explicit CRunChannelAdapter(CADCChannel& channel) : m_channel(channel) {}
    CADCChannel& GetChannel() const { return m_channel; }

    int GetIndex() const override;
    int GetDeviceIndex() const override;
    wxString GetKindName() const override;
    wxString GetMethodPath() const override;
    wxString GetUnitText() const override;
    wxString GetSample() const override;
    int GetNumberInSeries() const override;
    void SetNumberInSeries(int number) override;
    int GetRepeatCount() const override;
    int GetRepeatCounter() const override;
    void SetRepeatCount(int count) override;
    bool ReadMethodCapture(const wxString& method, CMtdCapture& capture) override;
    Samples GetSamples() const override;
    double GetEndTime() const override;
    double GetNextPointTime() const override;
    void StopRecording(bool keep) override;
    void ExtendTime() override;
    CChromatogram* EndOfRun(bool keep) override;

private:
    CADCChannel& m_channel;
};
