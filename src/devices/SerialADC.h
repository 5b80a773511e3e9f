// The interface of every instrument the program drives: a device is the
// array of its recording channels, with its user name, serial port number,
// extra parameter text and message list, and a fixed set of virtual
// operations through which the rest of the program talks to any instrument
// without knowing its kind. Drivers derive from it and override what they
// need; the pure operations have no base behaviour.
//
// The base also holds the device's serial link (SerialLink.cpp): Connect
// opens the port, configures it, waits for the instrument's first bytes and
// starts the reader thread, which hands what arrives in chunks of at most
// 80 bytes to OnReceive and ends the link after silence or when the port
// fails, telling why (LinkTrouble.h); Write and Read are the drivers' port
// access. And it holds the
// device's fault list.
//
// Threads: everything runs on the GUI thread except OnReceive and
// OnReadTimeout (the reader thread), whatever a driver calls from threads of
// its own, and PlayEventSound, LogMessage, ConfirmStartChannels, IsConnected,
// IsDisconnecting, IsDeviceThread, Write, Read, ClearError, Flush, the last
// loaded method and the fault list, which any thread may use. StartChannel
// and StopChannel may be called with the channel's lock held (a run that
// stops itself on a driver's thread): they must not wait for the GUI thread.
// A driver whose threads run disconnects in its own destructor, so that no
// thread calls into a part of the object that is gone.
//
// The device's threads. The reader and every thread a driver starts are
// started with StartDeviceThread, which registers them: IsDeviceThread then
// tells them apart, and Disconnect joins them all. A device thread waits
// for the GUI thread only through calls that name its device
// (CADCManager::SendCommand with the device, SetChannelMethod), so that a
// disconnect releases the wait. Time on a device thread is the host's clock
// (CAcquisitionHost::MonotonicMs, WaitMs), never a sleep of its own.
//
// The order of Disconnect, the same for every driver:
//   1. the connected flag drops (only Disconnect clears it; a driver never
//      does) - a second caller finds it down and only waits for the threads;
//   2. BeginDisconnect: IsDisconnecting turns true, which ends every wait
//      of a device thread for the GUI thread, and the recording channels
//      stop with their runs kept;
//   3. the port's waits and writes in progress are cancelled;
//   4. StopDeviceThreads, the driver's step: it wakes (and may join) the
//      threads it started;
//   5. every registered thread is joined, except the calling one: a
//      Disconnect on a device thread never joins itself, the next caller
//      (Connect, Disconnect or the destructor) joins it;
//   6. the port is closed, the fault list cleared;
//   7. EndDisconnect: the channels are disabled, the marks cleared.
// A device without a serial port (TCP, the demo device) overrides Connect
// and goes through the same Disconnect: its port is never open, so steps 3
// and 6 do nothing for it; a TCP driver closes its socket in step 4.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <wx/string.h>

#include "base/MessageFlashing.h"
#include "devices/ADCChannel.h"
#include "devices/ConnectFailure.h"
#include "devices/DeviceErrorList.h"
#include "devices/SerialPort.h"

class CADCManager;
class CDeviceListChange;
class CLogger;
class CRegKey;

// Results of CSerialADC::Connect.
enum ConnectResult : int {
    ConnectOk = 0,
    ConnectPortNotOpened = 1,
    ConnectPortNotConfigured = 2,
    ConnectNoAnswer = 3,
    ConnectReaderNotStarted = 4,
};

// The states a device reports (CSerialADC::GetState).
enum DeviceState : int {
    StateStopped = 0,
    StatePreparing = 1,
    StateIgnitionPreparing = 2,
    StateIgnition = 3,
    StateSettingUp = 4,
    StateReady = 5,
    StateAnalysis = 6,  // 6 to 15: analysis
    StateAnalysisLast = 15,
    StatePurging = 16,
    StateCooling = 17,
    StateNoText = 18,
    StateError = 19,
    StateWaitingForInjection = 20,
    StateGasEconomy = 21,
    StateAfterGasEconomy = 22,
    StatePressureOutOfRange = 23,
};

// The times of the serial link, in milliseconds (the probe and the silence
// on the host's clock, CAcquisitionHost::MonotonicMs).
struct CSerialLinkTimings {
    uint32_t probeMs = 5000;       // Probe: the wait for the instrument's first bytes
    uint32_t silenceMs = 5000;     // the reader: silence after which OnReadTimeout is asked
    uint32_t writeMsPerByte = 2;   // a write's time-out per byte
    uint32_t readTotalMs = 1000;   // a read's time-out
    uint32_t drainMs = 2000;       // closing: the wait for what was written to go out (the real clock)
};

class CSerialADC {
public:
    // Channels per device at most: channel numbers are folded into command
    // ids as device * 8 + channel.
    static constexpr int kMaxChannels = 8;
    // The most bytes the reader hands to OnReceive at once.
    static constexpr int kReadChunk = 80;
    // The device faults of a link lost during work: the port failed ("Ошибка
    // связи"), nothing came for the silence time ("Ошибка связи - данные не
    // поступают"). Kept in the fault list although their codes are messages'.
    static constexpr int kFaultLink = 92;
    static constexpr int kFaultNoData = 93;
    // The program's sounds (PlayEventSound).
    enum Sound : int { SoundStart = 0, SoundStop = 1, SoundReady = 2 };

    // channelCount: 0 leaves the array empty.
    explicit CSerialADC(int channelCount = 0);
    // Disconnects a connected device (the base Disconnect) and waits for
    // the device's threads that are ending.
    virtual ~CSerialADC();
    CSerialADC(const CSerialADC&) = delete;
    CSerialADC& operator=(const CSerialADC&) = delete;

    // ---- Virtual operations -----------------------------------------------------
    // Texts for the passport of a gas-chromatograph run on channels 0 to 3.
    virtual wxString GetTemperatureInfo() const { return wxString(); }
    virtual wxString GetGasInfo() const { return wxString(); }
    virtual wxString GetPressureInfo() const { return wxString(); }
    // The device's state (DeviceState), its text and what it still waits for
    // (several lines), as the start window shows them.
    virtual int GetState() const { return StateReady; }
    virtual wxString GetStateText() const { return DeviceStateText(StateReady); }
    virtual wxString GetReadinessText() const { return wxString(); }
    // A channel of some device began recording with its device commanded to start.
    virtual void OnRecordingStarted(int deviceIndex, int channelIndex) {
        (void)deviceIndex;
        (void)channelIndex;
    }
    // GUI thread, after devices left the list or moved in it (the device
    // manager's lock not held): a driver that points at another device by
    // its index follows that device.
    virtual void OnDeviceListChanged(const CDeviceListChange& change) { (void)change; }
    // GUI thread: a sampler or valve the user adds new links to this device
    // (an index of the list; -1 for none) until its settings say otherwise.
    // A driver without a linked instrument ignores it.
    virtual void TakeDefaultLink(int device) { (void)device; }
    // The device's values under its registry key: per channel "InUse%d" and
    // "LastMethod%d", then "ComPort" (2 when missing), "LastLoadMethod",
    // "DopParam" and "Name".
    virtual void SaveSettings(const CRegKey& key);
    virtual void LoadSettings(const CRegKey& key);
    // Stops the recording channels (their runs kept), disables the channels
    // and ends the connection in the order above: the device's threads are
    // woken and waited for (never the calling one), DTR dropped, the port
    // purged and closed, the fault list cleared. Nothing when not connected
    // (threads that are ending the link by themselves are waited for, unless
    // this is one of them).
    virtual void Disconnect();
    // Readings per second the device delivers on the channel.
    virtual double GetChannelRate(int channelIndex) const = 0;
    // After the port was opened and configured, before the probe.
    virtual void OnPortOpened() {}
    // "Начать запись" in the start window: true begins recording at once and
    // commands the device; false hands the start to the device.
    virtual bool BeforeStart() { return true; }
    // Bit i: channel i starts with the channel of that index.
    virtual int GetSyncChannels(int channelIndex) const {
        (void)channelIndex;
        return 0;
    }
    virtual int GetKind() const = 0;
    // Tells a class that serves several kinds which one it is.
    virtual void SetKind(int kind) { (void)kind; }
    // The device's own settings or operating-mode window: the window its
    // kind installed (CDeviceKinds::SetSettingsWindow); without one nothing
    // opens and the work log gets a line.
    virtual void ShowSettings();
    // Opens the device's port (9600 baud), configures it (ConfigurePort),
    // probes the instrument (Probe) and starts the reader (StartReader): a
    // ConnectResult. A connected device answers ConnectOk at once.
    virtual int Connect();
    virtual void SetDopParam(const wxString& text) { m_strDopParam = text; }
    virtual wxString GetDopParam() const { return m_strDopParam; }
    // Where the device is reached, as lists, captions and the work log name
    // it: its serial port ("COM3"); a device on the network gives its address.
    virtual wxString GetLinkText() const;
    // Where the device is reached, in full, for the texts about its link:
    // its serial port with the port's device file ("COM5 (/dev/ttyS4)"); a
    // device on the network its address. Any thread.
    wxString GetLinkPlace() const;
    // The device's kind talks over the network (it has an address, no serial port).
    bool IsOnNetwork() const;
    // What a settings window shows for the state of a device that is not
    // connected: it knows nothing of the instrument's state then.
    static wxString NotConnectedText();
    // Why the last Connect failed, for the user: the place, what happened
    // (the instrument did not answer within the time waited, or the driver's
    // own finding) and what to check (LinkTroubleText); empty when it did
    // not fail or failed because the port would not open (GetPortFailure).
    // After a connection of several attempts it tells them and the whole
    // wait. Any thread.
    virtual wxString GetConnectFailureText(const CConnectAttempts& attempts = CConnectAttempts()) const {
        return m_connectFailure.Text(attempts);
    }
    // Takes its position in the device list; false when the device cannot work.
    virtual bool Init(int deviceIndex);
    // "Снять режим экономии" (22) and the drivers' own state changes.
    virtual void SetState(int state) { (void)state; }
    // The channel begins or ends recording.
    virtual void StartChannel(CADCChannel* channel) { (void)channel; }
    virtual void StopChannel(CADCChannel* channel) { (void)channel; }
    // Writes the instrument settings of the channel's method into the device.
    virtual void ApplyMethod(CADCChannel* channel) { (void)channel; }
    // BeforeStart said false: the device starts the channel itself.
    virtual void OnStartDeferred(CADCChannel* channel) { (void)channel; }
    // "Начать подготовку к анализу", before ApplyMethod.
    virtual void StartPreparation() {}
    // The connection dialog changed which channels are in use.
    virtual void OnChannelsChanged() {}
    // The requests of other programs.
    virtual int SwitchStream(int stream) {
        (void)stream;
        return -8;  // switching not supported
    }
    // "Просмотр канала" is offered.
    virtual bool CanViewChannel() const { return true; }
    // State 6 still counts as ready.
    virtual bool IsReadyDuringAnalysis() const { return false; }
    // The name of what a channel records.
    virtual wxString GetChannelName(int channelIndex) const {
        (void)channelIndex;
        return wxString();
    }
    // Reader thread: a chunk of 1 to 80 received bytes.
    virtual void OnReceive(const uint8_t* data, int count) = 0;
    virtual void Prepare() {}
    virtual void SendSignal(int valueNumber) { (void)valueNumber; }
    virtual void SendAtmospherePressure() {}
    // True: the device's key is emptied before the device saves into it.
    virtual bool ClearKeyOnSave() const { return true; }
    // Reader thread, after the silence time (5000 ms on the host's clock):
    // true keeps waiting, false stops the recordings and disconnects.
    virtual bool OnReadTimeout() { return false; }
    // Driver buffers of the port.
    virtual int GetInQueueSize() const { return 4096; }
    virtual int GetOutQueueSize() const { return 4096; }
    // The line settings at that baud rate: 8 data bits, no parity, one stop
    // bit, raw, no flow control, DTR and RTS on.
    virtual bool ConfigurePort(int baudRate);
    // Sends ProbeRequest and waits up to the probe time (on the host's
    // clock) for any received byte; what came is discarded.
    virtual bool Probe();
    // What the probe asks an instrument that says nothing until asked;
    // empty (the base) for one that talks by itself.
    virtual std::string ProbeRequest() const { return std::string(); }
    // Starts the reader thread and waits until it runs. A driver with a
    // reader of its own starts it here with StartDeviceThread and reads
    // with ReceiveSome.
    virtual bool StartReader();

    // ---- The serial link (any thread) ------------------------------------------------
    // Writes all the bytes within the write time-out; false when the port
    // is closed, failed or took less.
    bool Write(const void* data, int count);
    // Reads what waits, at most count bytes; 0 when nothing waits.
    int Read(void* buffer, unsigned count);
    // The port's line errors since the last call (CE_...); false when the
    // port is closed or failed.
    bool ClearError(uint32_t* errors = nullptr);
    // Waits until everything written has gone out; false when the port is
    // closed or failed.
    bool Flush();
    // Why the port did not open at the last Connect, in words for the user
    // (PortFailureText); empty when it opened or Connect failed otherwise.
    // Any thread.
    wxString GetPortFailure() const;
    // Before Connect.
    void SetLinkTimings(const CSerialLinkTimings& timings) { m_timings = timings; }
    const CSerialLinkTimings& GetLinkTimings() const { return m_timings; }

    // ---- The device ---------------------------------------------------------------
    // The text of a DeviceState (string table); state 3 takes the attempt number.
    static wxString DeviceStateText(int state, int attempt = 1);
    // Ready for the start of a recording: state 5, or 6 while the device
    // allows a start during its analysis.
    bool IsReadyForStart() const;

    // Any thread: a device's threads read its index while the device list
    // may be reordered on the GUI thread.
    int GetDeviceIndex() const { return m_nDeviceIndex; }
    // Its position in the device list changed (the fault list's too).
    void SetDeviceIndex(int index) {
        m_nDeviceIndex = index;
        m_errors.SetDeviceIndex(index);
    }
    bool IsConnected() const { return m_bConnected; }
    // Any thread: Disconnect is under way (device threads stop waiting for
    // the GUI thread then).
    bool IsDisconnecting() const { return m_bDisconnecting; }

    // ---- Connecting away from the window thread (CDeviceConnector) -------------------
    // Any thread: the device is being connected, from BeginConnecting until
    // EndConnecting; the windows refuse meanwhile what would touch it.
    bool IsConnecting() const { return m_bConnecting; }
    // Any thread: the connecting is to end. No attempt follows, and the
    // attempt in progress ends as soon as its wait notices (the port's wait
    // is woken, OnConnectCancelled); nothing once the attempts are over.
    void CancelConnect();
    // Any thread: CancelConnect was asked since BeginConnecting.
    bool IsConnectCancelled() const { return m_bConnectCancelled; }
    // The connector's steps: the attempts begin (GUI thread; the faults of
    // the last link, such as its loss, are cleared); they are over
    // (the connecting thread; true when they were cancelled); the outcome
    // was taken (GUI thread).
    void BeginConnecting();
    bool EndConnectAttempts();
    void EndConnecting();
    // Any thread: the calling thread is one of the device's own (its reader
    // or one started with StartDeviceThread).
    bool IsDeviceThread() const;
    // Any thread: the method whose instrument settings were last written
    // into the device ("LastLoadMethod").
    wxString GetLastLoadMethod() const;
    void SetLastLoadMethod(const wxString& method);
    // Any thread.
    wxString GetName() const;
    void SetName(const wxString& name);
    // The user's name, else the name of the device's kind. Any thread.
    wxString GetDisplayName() const;
    // The 0-based port number; "COM%d" shows it + 1.
    int GetComPort() const { return m_nComPort; }
    void SetComPort(int port) { m_nComPort = port; }
    // The device manager that lists the device (null outside a list).
    CADCManager* GetManager() const { return m_pManager; }
    void SetManager(CADCManager* manager) { m_pManager = manager; }

    int GetChannelCount() const { return static_cast<int>(m_channels.size()); }
    // Resizes the channel array when n >= 0 (new channels from NewChannel)
    // and gives every channel its index and this device; returns the count,
    // which never exceeds kMaxChannels.
    int SetChannelCount(int n);
    CADCChannel* GetChannel(int index) const;

    // Every enabled channel may start (nothing in hand, not waiting, no delay running).
    bool AllChannelsFree() const;
    // Some enabled channel records.
    bool IsRecording() const;
    // Confirms the start of every channel of the mask (bit i: channel i)
    // that is in use, not recording and waiting for its start.
    void ConfirmStartChannels(int mask);

    // Any thread: with the option UseSound, plays "start.wav" (0), "stop.wav"
    // (1) or "ready.wav" (2) of the program's Sound folder; other values
    // play nothing.
    void PlayEventSound(int sound) const;
    // Files a message of the device: "Прибор %d: <text>" goes to the message
    // list with its type (and so to the work log). Any thread.
    void LogMessage(int type, const char* format, ...) __attribute__((format(printf, 3, 4)));
    MessageFlashing& GetMessages() { return *m_messages; }
    // Where the messages, the faults and the link's lines are logged (null:
    // the program's work log). Before use.
    void SetMessageLog(CLogger* log);
    CDeviceErrorList& GetErrorList() { return m_errors; }
    const CDeviceErrorList& GetErrorList() const { return m_errors; }

protected:
    // Makes one channel object; drivers with channels of their own override
    // it and set their channel count in their constructor.
    virtual std::unique_ptr<CADCChannel> NewChannel() { return std::make_unique<CADCChannel>(); }
    // The first and last steps of every Disconnect: marks the device as
    // disconnecting and stops its recording channels with their runs kept;
    // then disables the channels and clears the marks.
    void BeginDisconnect();
    void EndDisconnect();
    // Step 4 of Disconnect: the driver wakes the threads it started (flags,
    // condition variables, its socket) so that they leave; the base joins
    // them right after. Runs on the disconnecting thread, which may be one
    // of them.
    virtual void StopDeviceThreads() {}
    // CancelConnect during an attempt: wakes the attempt's waits. The base
    // cancels its port's wait (an open port then fails every wait at once
    // until it is closed); a driver with a port or socket of its own wakes
    // that too.
    virtual void OnConnectCancelled();

    // Starts a thread of the device and registers it; false when it could
    // not be started.
    bool StartDeviceThread(std::function<void()> body);
    // Joins every registered thread but the calling one.
    void JoinDeviceThreads();
    // One step of a reader (the base's or a driver's own): waits for
    // input on the host's clock and reads at most size bytes. Returns the
    // count read (0: nothing yet, look at your flags and call again), or -1
    // when the link has ended: the device is disconnecting, or the silence
    // time passed with nothing waiting unread and OnReadTimeout did not keep
    // waiting, or the port failed
    // (a pulled cable); in the last two the recordings were stopped, the
    // device disconnected and the loss raised as the device's fault
    // (kFaultNoData, kFaultLink) with its line in the work log. A reader leaves on -1. Each step sums up the
    // fault list's repeated messages that have ended.
    int ReceiveSome(uint8_t* buffer, int size);
    // A device thread's end of a link that was lost (silence, a failed
    // port, an instrument that no longer answers its requests): OnLinkLost,
    // the runs end with their points, the device disconnects, and the loss
    // is raised as the device's fault (code, with the place, what happened,
    // what the driver kept and what to check), which also writes its one
    // line into the work log. The fault stays until the device is connected
    // again (BeginConnecting), so that the alarm window tells the operator
    // what ended the work. The caller leaves its thread after it.
    void EndLostLink(int code, const wxString& what);
    // The device thread that found the link lost, before the disconnection:
    // the driver ends what it was doing (a series of injections) and says
    // what it kept, a sentence for the fault's text ("Серия остановлена
    // ..."); empty when there was nothing to end.
    virtual wxString OnLinkLost() { return wxString(); }

    // The port, for drivers that configure or probe it their own way (on
    // the GUI thread during Connect; their threads use Write and Read).
    CSerialPort& GetPort() { return m_port; }
    // Any device thread: how many received bytes wait unread on the port
    // (0 when it is closed or fails).
    uint32_t QueuedByteCount();
    // A reader thread reports that it runs (1) or could not start (2);
    // StartReader waits for it.
    void ReportReaderState(int state);
    // Where the device's lines go: the work log, or the log set by SetMessageLog.
    CLogger& Log() const;
    // For a driver that opens a port of its own in Connect: before opening,
    // forget the last failure and name the device as the port's owner;
    // after a failed Open, keep its reason for GetPortFailure.
    void BeginPortOpen(CSerialPort& port);
    void NotePortFailure(const CSerialException& e);
    // During Connect: what went wrong on the serial link, in the user's
    // words ("порт не принял настройки линии (9600 бод)"); GetConnectFailureText
    // adds the place and what to check. The first note of an attempt
    // stands: a driver's probe says what it missed before the base's words
    // for its result.
    void NoteConnectFailure(const wxString& what);
    // The same for an instrument that sent nothing within ms; about: what
    // it was asked (" на запрос серийного номера"), or nothing.
    void NoteNoAnswer(uint64_t ms, const char* about = "");

    std::atomic<bool> m_bConnected{false};

private:
    // The reader thread.
    void ReaderLoop();
    // Bytes wait unread on the port.
    bool HasQueuedBytes();
    // Closes the port (purged, DTR dropped first when asked).
    void ClosePort(bool orderly);
    // Stops every recording channel, keeping its run; true when one recorded.
    bool StopRecordingChannels();
    // Read, telling a failure of the port (-1, with the system's error
    // number) apart from an empty queue.
    int ReadChunk(void* buffer, unsigned count, int* failure);
    // The port's error flags, or 0 (the port lock held).
    uint32_t TakeErrorFlags();

    std::vector<std::unique_ptr<CADCChannel>> m_channels;
    mutable std::mutex m_nameLock;  // the name and the last loaded method
    wxString m_strName;
    int m_nComPort = 1;
    wxString m_strDopParam;
    wxString m_strLastLoadMethod;
    std::unique_ptr<MessageFlashing> m_messages;
    std::atomic<int> m_nDeviceIndex{-1};
    CADCManager* m_pManager = nullptr;
    std::atomic<bool> m_bDisconnecting{false};
    CDeviceErrorList m_errors;
    CLogger* m_pLog = nullptr;

    // The link. The port is opened and closed under the exclusive port lock;
    // writes and reads take it shared. The reader's waits take no lock: the
    // port is closed only after the reader has left.
    CSerialLinkTimings m_timings;
    CSerialPort m_port;
    std::shared_mutex m_portLock;
    std::mutex m_threadsLock;  // the registered threads
    std::vector<std::thread> m_threads;
    std::atomic<uint64_t> m_nSilenceFrom{0};  // host time of the reader's last input
    std::mutex m_readerStateLock;
    std::condition_variable m_readerStateChanged;
    int m_nReaderState = 0;  // 0 not started, 1 running, 2 failed
    std::mutex m_disconnectLock;  // one disconnection at a time, besides those of the device's threads
    // Connecting away from the window thread: the lock orders a cancel
    // against the end of the attempts, so that a port is never left
    // cancelled under a link that has come up.
    std::mutex m_connectingLock;
    std::atomic<bool> m_bConnecting{false};
    std::atomic<bool> m_bConnectCancelled{false};
    bool m_bConnectAttempts = false;  // under m_connectingLock
    mutable std::mutex m_failureLock;
    wxString m_strPortFailure;
    CConnectFailure m_connectFailure;
};
