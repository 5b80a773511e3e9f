// The liquid autosampler attached to the gas chromatograph ("ДАЖ-Ровел"). It
// is not on the instrument's bus: it has a serial line of its own (9600 8N1,
// DTR on, RTS off), opened by port number, and a receive thread of its own
// that parses its packets, acknowledges them and runs a timer step: the run
// parameters go out after the autosampler has identified itself until it
// confirms them, then the start and stop commands, each at most twice, one
// packet per 1.5 s. Injections are reported to the driver (TakeInjection),
// which starts recording on the sync channel.
//
// Packets both ways: 0x55, a length N, N data bytes (the first is the
// command) and the XOR of the length and the data.
//
// Threads: the receive thread parses, sends and runs the timer step; the GUI
// thread and the driver's threads change the settings, start and stop the
// series, take injections and set the instrument state. What both sides
// touch is atomic. A hang-up of the port (cable or adapter gone) ends the
// thread with a line in the work log; Close wakes the thread, joins it and
// closes the port.
#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>

#include <wx/string.h>

#include "devices/SerialPort.h"
#include "gc/QuarlenParts.h"

class CDeviceErrorList;
class CLogger;
class CRegKey;

class CQuarlenParts::DopDevRovel {
public:
    static constexpr uint8_t kSync = 0x55;
    static constexpr int kMaxPacket = 6;
    // The device fault that an autosampler fault enters.
    static constexpr int kFaultCode = 45;
    static constexpr uint64_t kSilenceMs = 6000;
    static constexpr uint64_t kSendEveryMs = 1500;
    // The longest the thread waits for input before its timer step.
    static constexpr uint64_t kWaitMs = 1000;
    // Instrument state codes sent to the autosampler.
    enum : int { InstrumentNotReady = 1, InstrumentReady = 3, InstrumentAnalysis = 5 };
    // Link states.
    enum : int { LinkSilent = 0, LinkConfirmed = 1, LinkInjected = 3 };
    // Commands.
    enum : int { CommandStart = 1, CommandStop = 3 };

    // Assembles the packets from the bytes as they come: a packet begins
    // with kSync (other bytes before it are dropped) and holds at most
    // kMaxPacket bytes.
    class PacketAssembler {
    public:
        enum class Event { None, Packet, TooLong, BadCheck };
        // One byte; on Packet, Data() and Count() are the packet's data bytes
        // (the first is the command) until the next byte. TooLong drops
        // what was buffered and the byte.
        Event Feed(uint8_t b);
        const uint8_t* Data() const { return m_buffer + 2; }
        int Count() const { return m_buffer[1]; }
        void Reset() { m_nBuffered = 0; }

    private:
        uint8_t m_buffer[kMaxPacket] = {};
        int m_nBuffered = 0;
    };

    // log: where the lines go (null: the program's work log).
    explicit DopDevRovel(CLogger* log = nullptr);
    virtual ~DopDevRovel();
    DopDevRovel(const DopDevRovel&) = delete;
    DopDevRovel& operator=(const DopDevRovel&) = delete;

    // Before use: where the lines go.
    void SetLog(CLogger* log) { m_pLog = log; }

    // Nothing when unchanged; otherwise stores it and opens or closes the port.
    void SetUse(bool use);
    // Opens the port and starts the receive thread; false when the port
    // cannot be had, an open is under way or the attachment is open already.
    bool Open();
    // Wakes the receive thread, waits for it and closes the port; nothing
    // when nothing is open.
    void Close();
    // Any thread: the receive thread runs.
    bool IsRunning() const { return m_bRunning; }

    void StartSeries();
    void StopSeries();
    // The driver's operating state (DeviceState) into the state code sent.
    void SetInstrumentState(int deviceState);
    int GetInstrumentStateCode() const { return m_nInstrumentState; }
    bool IsSeriesActive() const { return m_bUse && m_bSeries; }
    // 1 once after an injection report, else 0.
    int TakeInjection();
    int GetSyncChannel() const { return m_nSyncChannel; }
    void SetSyncChannel(int channel) { m_nSyncChannel = channel; }
    bool IsUsed() const { return m_bUse; }
    // Fault 45 with the code's text and the series stopped, when the
    // autosampler reported a fault.
    void ReportFault(CDeviceErrorList& faults);
    void ClearFault() { m_nFault = 0; }
    int GetFaultCode() const { return m_nFault; }
    static wxString GetFaultText(int code);

    // The run parameters in the order they are sent.
    enum Param : int {
        FirstVial,
        LastVial,
        SampleVolume,  // tenths of a microlitre
        DrawSpeed,
        InjectionSpeed,
        Washes,
        InjectionTime,
        PumpStrokes,
        Injections,
        ParamCount
    };
    int GetParam(Param p) const { return m_params[p]; }
    void SetParam(Param p, int value) { m_params[p] = value; }
    int GetPort() const { return m_nPort; }
    void SetPort(int port) { m_nPort = port; }
    // New settings go out again: parameter repeats 2, link state 0.
    void ResendParameters();
    // The settings page's values: the volume (ul) is kept in tenths as the
    // whole part of volume x 10 + 0.5; then they go out again.
    void SetSettings(int firstVial, int lastVial, float volume, int drawSpeed, int injectSpeed, int topWash,
                     int injectTime, int pumpStrokes, int injections, int channel);

    int GetLinkState() const { return m_nLinkState; }
    int GetCommand() const { return m_nCommand; }
    int GetInjectionCount() const { return m_nInjections; }
    bool IsAlive() const { return m_bAlive; }

    // The twelve "Rovel_*" values.
    void LoadSettings(const CRegKey& key);
    void SaveSettings(const CRegKey& key) const;

private:
    void ReceiveLoop();
    // One byte of the parser.
    void OnByte(uint8_t b);
    void OnPacket(const uint8_t* data, int count);
    void TimerStep(uint64_t now);
    // Sends a packet of the data bytes; the receive thread only.
    void SendPacket(std::initializer_list<uint8_t> data);
    void SendBytes(const uint8_t* bytes, int count);
    void Print(const char* text) const;
    CLogger& Log() const;
    // Closes the port and clears the guards (the thread has left).
    void ClosePort();

    std::atomic<CLogger*> m_pLog;
    std::atomic<bool> m_bUse{false};
    std::atomic<int> m_nPort{1};
    std::atomic<bool> m_bOpening{false};
    std::atomic<bool> m_bRunning{false};
    std::mutex m_openLock;  // Open and Close, one at a time
    std::thread m_thread;
    CSerialPort m_port;

    std::atomic<int> m_params[ParamCount];
    std::atomic<int> m_nSyncChannel{0};
    std::atomic<int> m_nInstrumentState{InstrumentNotReady};
    std::atomic<int> m_nLinkState{LinkSilent};
    std::atomic<int> m_nParamRepeats{2};
    std::atomic<int> m_nCommandRepeats{0};
    std::atomic<int> m_nCommand{CommandStart};
    // The receive thread's: the time of the last packet the timer step sent.
    uint64_t m_lastSend = 0;
    bool m_bSent = false;
    std::atomic<bool> m_bAlive{false};
    // Nothing valid received since the port opened: no silence is counted.
    std::atomic<bool> m_bReceived{false};
    std::atomic<uint64_t> m_lastReceive{0};
    std::atomic<int> m_nInjections{0};
    std::atomic<bool> m_bInjection{false};
    std::atomic<bool> m_bSeries{false};
    std::atomic<int> m_nFault{0};

    // The packet being assembled (the receive thread's).
    PacketAssembler m_packets;
};
