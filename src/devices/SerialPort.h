// A serial port on a terminal device file (termios), for drivers that talk
// to their instrument through a port of their own, and for the device link.
//
// Every failure of a system call throws a CSerialException with the errno
// value and the system's text; Close, Detach and IsOpen never throw. A port
// is opened exclusively: an advisory lock (flock, which holds also against
// root) and the terminal's exclusive mode (TIOCEXCL), so that one port is
// never driven by two devices or two programs of this kind at once. A port
// that fails to open names its device file in the exception and, when a
// port of this program holds it, that port's owner (SetOwnerName).
//
// Reads and writes are synchronous and keep to the time-outs record below
// (the rules of the Windows comm time-outs, which the drivers were made for).
// A read, write or wait in progress ends early when another thread calls
// Cancel (and every later one until ResetCancel, Close or the next Open),
// and a read or wait when another thread purges with PurgeRxAbort (a write
// with PurgeTxAbort); the operation then returns what it has done so far.
//
// One thread at a time uses a port; Cancel and Purge may come from another,
// and the device link also writes from its drivers' threads while its reader
// waits and reads (the port takes no lock of its own for those).
#pragma once
#include <termios.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

// Line errors reported by ClearError, in the bit layout of the program's
// settings and log lines.
enum SerialLineError : uint32_t {
    CE_RXOVER = 0x0001,    // the input buffer overflowed
    CE_OVERRUN = 0x0002,   // a character was lost in the port
    CE_RXPARITY = 0x0004,  // parity error
    CE_FRAME = 0x0008,     // framing error
    CE_BREAK = 0x0010,     // a break was received
};

// Event mask bits (SetMask, GetMask).
enum SerialEvent : uint32_t {
    EV_RXCHAR = 0x0001,
    EV_RXFLAG = 0x0002,
    EV_TXEMPTY = 0x0004,
    EV_CTS = 0x0008,
    EV_DSR = 0x0010,
    EV_RLSD = 0x0020,
    EV_BREAK = 0x0040,
    EV_ERR = 0x0080,
    EV_RING = 0x0100,
};

// Purge flags.
enum SerialPurge : uint32_t {
    PURGE_TXABORT = 0x0001,  // ends a write in progress
    PURGE_RXABORT = 0x0002,  // ends a read or wait in progress
    PURGE_TXCLEAR = 0x0004,  // drops what waits to be sent
    PURGE_RXCLEAR = 0x0008,  // drops what was received and not read
};

// Modem status bits (GetModemStatus).
enum SerialModemStatus : uint32_t {
    MS_CTS_ON = 0x0010,
    MS_DSR_ON = 0x0020,
    MS_RING_ON = 0x0040,
    MS_RLSD_ON = 0x0080,
};

class CSerialException : public std::exception {
public:
    // error: an errno value.
    explicit CSerialException(int error);
    // A port that did not open: the device file tried (empty when the port
    // number has none) and, when another port of this program holds it,
    // that port's owner name.
    CSerialException(int error, const wxString& path, const wxString& holder);

    int GetError() const { return m_nError; }
    // The system's text of the error.
    wxString GetErrorText() const;
    const char* what() const noexcept override { return m_strText.c_str(); }
    // Of a failed Open: the file, and who of this program holds it.
    bool IsOpenFailure() const { return m_bOpening; }
    const wxString& GetPath() const { return m_strPath; }
    const wxString& GetHolder() const { return m_strHolder; }

private:
    int m_nError;
    std::string m_strText;  // UTF-8
    bool m_bOpening = false;
    wxString m_strPath;
    wxString m_strHolder;
};

// Throws a CSerialException with the error; 0 stands for the calling
// thread's errno.
[[noreturn]] void RaiseSerialException(int error = 0);

// Time-outs of reads and writes, in milliseconds:
// - a read waits at most ReadTotalMultiplier x count + ReadTotalConstant in
//   all (no limit when both are 0) and, once a byte has come, at most
//   ReadInterval between two bytes (0: not used);
// - ReadInterval = kMaxTimeout with both read totals 0: a read returns at
//   once with what has been received;
// - ReadInterval and ReadTotalMultiplier = kMaxTimeout with a constant
//   between 0 and kMaxTimeout: a read returns at once when something has
//   been received, else with the first bytes within the constant;
// - a write waits at most WriteTotalMultiplier x count + WriteTotalConstant
//   (no limit when both are 0).
struct CSerialTimeouts {
    static constexpr uint32_t kMaxTimeout = 0xFFFFFFFF;
    uint32_t ReadIntervalTimeout = 0;
    uint32_t ReadTotalTimeoutMultiplier = 0;
    uint32_t ReadTotalTimeoutConstant = 0;
    uint32_t WriteTotalTimeoutMultiplier = 0;
    uint32_t WriteTotalTimeoutConstant = 0;
};

// Bytes waiting in the port's queues.
struct CSerialStatus {
    uint32_t cbInQue = 0;
    uint32_t cbOutQue = 0;
};

class CSerialPort {
public:
    enum Parity : int { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
    enum StopBits : int { OneStopBit = 0, OnePointFiveStopBits = 1, TwoStopBits = 2 };
    // 1 and 2 are CTS output flow control with RTS handshake (the terminal
    // layer has no DTR handshake); 3 and 4, DSR output flow control, have no
    // counterpart in the terminal layer and set no hardware flow control.
    enum FlowControl : int {
        NoFlowControl = 0,
        CtsRtsFlowControl = 1,
        CtsDtrFlowControl = 2,
        DsrRtsFlowControl = 3,
        DsrDtrFlowControl = 4,
        XonXoffFlowControl = 5,
    };
    // The functions of Escape.
    enum EscapeFunction : int {
        SETXOFF = 1,  // output stops as if XOFF had come
        SETXON = 2,   // and goes on
        SETRTS = 3,
        CLRRTS = 4,
        SETDTR = 5,
        CLRDTR = 6,
        SETBREAK = 8,
        CLRBREAK = 9,
    };

    CSerialPort();
    // Closes the port.
    virtual ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the device file of a 0-based port number (GetPortNames).
    void Open(int port, uint32_t baudRate = 9600, Parity parity = NoParity, uint8_t dataBits = 8,
              StopBits stopBits = OneStopBit, FlowControl flowControl = NoFlowControl);
    // Closes any open port and opens a device file, or the file of a port
    // name such as "COM3" or "\\.\COM3", for reading and writing,
    // exclusively, in raw mode (no echo, no line editing, no character
    // translation, the receiver on, modem control lines ignored) with the
    // line settings given; time-outs all 0 and the event mask 0.
    void Open(const wxString& name, uint32_t baudRate = 9600, Parity parity = NoParity, uint8_t dataBits = 8,
              StopBits stopBits = OneStopBit, FlowControl flowControl = NoFlowControl);
    // Closes the port; nothing when none is open. Never throws.
    void Close() noexcept;
    // Who opens the port, in words ("прибор 2 (ГХ)"): a later Open of the
    // same device by another port of this program fails naming it. Before
    // Open.
    void SetOwnerName(const wxString& name) { m_strOwner = name; }
    // Closes, then adopts an open descriptor.
    void Attach(int fd);
    // Gives up the descriptor without closing it; -1 when none is open.
    int Detach() noexcept;
    bool IsOpen() const { return m_fd >= 0; }

    // The number of bytes read or written; fewer when the time-outs ended
    // the operation or it was cancelled.
    uint32_t Read(void* buffer, uint32_t count);
    uint32_t Write(const void* buffer, uint32_t count);
    // Sends one character.
    void TransmitChar(char ch);
    // Bytes received and not read yet.
    uint32_t GetQueuedCount();
    // Waits up to the time for a received character: true when one has come
    // (or was there already); false when the time ran out or the wait was
    // cancelled (then *cancelled is set). A port that hung up or failed
    // (cable or adapter gone, the other end of a pseudo-terminal closed)
    // throws EIO. The event mask is EV_RXCHAR during the wait.
    bool WaitForData(uint32_t milliseconds, bool* cancelled = nullptr);
    // Any thread: ends the read, write or wait in progress and every later
    // one until ResetCancel (or Close, Open).
    void Cancel();
    void ResetCancel();

    // The event mask: the events a waiting caller is interested in.
    void SetMask(uint32_t mask);
    uint32_t GetMask() const { return m_nMask; }

    void SetBreak();
    void ClearBreak();
    // DTR and RTS are ignored where the device has no modem lines (a
    // pseudo-terminal refuses them).
    void Escape(int function);
    void ClearDTR() { Escape(CLRDTR); }
    void ClearRTS() { Escape(CLRRTS); }
    void SetDTR() { Escape(SETDTR); }
    void SetRTS() { Escape(SETRTS); }
    void SetXOFF() { Escape(SETXOFF); }
    void SetXON() { Escape(SETXON); }
    // MS_CTS_ON, MS_DSR_ON, MS_RING_ON and MS_RLSD_ON as the lines are.
    uint32_t GetModemStatus();

    // The line settings.
    void GetState(termios& state);
    void SetState(const termios& state);
    // Puts the line settings into a terminal state, raw as Open makes it;
    // values outside the enumerations, data bits other than 5 to 8 and baud
    // rates the terminal layer does not know throw EINVAL.
    static void SetLine(termios& state, uint32_t baudRate, Parity parity, uint8_t dataBits, StopBits stopBits,
                        FlowControl flowControl);

    // The line errors (CE_...) seen since the last call, from the driver's
    // counters; 0 on ports without them.
    void ClearError(uint32_t& errors);
    void GetStatus(CSerialStatus& status);

    void GetTimeouts(CSerialTimeouts& timeouts) const;
    void SetTimeouts(const CSerialTimeouts& timeouts);
    // Presets: reads return at once with what has been received and writes
    // wait without limit; writes wait without limit (reads kept); reads
    // return at once (writes kept).
    void SetReadAtOnceTimeouts();
    void SetUnlimitedWriteTimeouts();
    void SetReadAtOnceReadTimeouts();

    // Waits until everything written has been sent.
    void Flush();
    // The same within a time limit (ms, the real clock): a line held by flow
    // control may never send it. False when the limit ran out first.
    bool DrainOutput(uint32_t milliseconds);
    // PURGE_... flags.
    void Purge(uint32_t flags);
    void TerminateOutstandingWrites() { Purge(PURGE_TXABORT); }
    void TerminateOutstandingReads() { Purge(PURGE_RXABORT); }
    void ClearWriteBuffer() { Purge(PURGE_TXCLEAR); }
    void ClearReadBuffer() { Purge(PURGE_RXCLEAR); }
    // The terminal layer sizes its queues itself: accepted, no effect.
    void Setup(uint32_t inQueue, uint32_t outQueue);

private:
    enum class WaitEnd { Ready, TimedOut, Cancelled };
    // Waits until the descriptor shows the events, the time (ms, -1 without
    // limit) runs out, or the operation is cancelled or aborted.
    WaitEnd WaitFor(short events, int64_t milliseconds, bool receiving, short* revents = nullptr);
    // Reads what is there without waiting; false when nothing was.
    bool ReadAvailable(uint8_t* buffer, uint32_t count, uint32_t& done);
    bool HungUp() const;
    void CheckOpen() const;
    void ResetCounters();
    // The open descriptor's device goes into, and out of, the program's
    // table of held ports.
    void Register();
    void Unregister() noexcept;

    int m_fd = -1;
    wxString m_strOwner;
    uint64_t m_nDevice = 0;  // the device number Register entered; 0 for none
    std::atomic<uint32_t> m_nMask{0};

    mutable std::mutex m_lock;  // the time-outs and the error counters
    CSerialTimeouts m_timeouts;
    bool m_bHasCounters = false;
    uint32_t m_counters[5] = {};  // buf_overrun, overrun, parity, frame, brk

    // Threads waiting in an operation, each woken through its own descriptor.
    struct Waiter {
        int wake;
        bool receiving;
        uint64_t aborts;  // the count of aborts of its direction when it began
    };
    std::mutex m_waitLock;
    std::vector<Waiter*> m_waiters;
    bool m_bCancelled = false;
    uint64_t m_nRxAborts = 0;
    uint64_t m_nTxAborts = 0;
};
