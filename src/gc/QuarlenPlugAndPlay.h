// Plug-and-play of the gas chromatograph's bus: finds every module by a
// broadcast poll (its serial word, address and modificator), plans the
// address of each (the same instrument by the board's address stack, a
// known one from the module configuration store, else the default order),
// lets the user check and reorder the plan in the plug-and-play window,
// writes the addresses into the modules and the address stack into the
// control board, and files the configuration in the store.
//
// While active it has the link to itself: the send thread sends its
// requests (BuildFrame) instead of the exchange queue's, the receive thread
// hands it every reply (OnReply), the GUI thread runs the window (Run).
// A request times out after a number of packets without its answer; only
// packets that came after its frame was on the line count, told by their
// place in the received byte stream, so that a reader running behind does
// not count the packets that were waiting for it.
//
// Threads: the state, the waiting request (packed into one word with its
// kind, set last, taken whole by the send thread), where its frame went out
// and the candidate are atomics. The GUI thread changes the state only to start, to abort and
// from 7 to 8, and reorders the elements only in state 7, when the receive
// thread leaves them alone; the element list itself is guarded by a lock,
// since the window shows it while the receive thread adds to it.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

#include "gc/LinkFrames.h"
#include "gc/QuarlenParts.h"

class CLogger;
class CSettingsStore;

// The plug-and-play window as plug-and-play drives it (the window is made
// over the main window by the installed factory and closed when destroyed).
class IPlugAndPlayWindow {
public:
    virtual ~IPlugAndPlayWindow() = default;
    virtual void SetProgress(int percent) = 0;
    virtual void SetStatusText(const wxString& text) = 0;
    // Binds the window to the procedure whose elements, texts and
    // reordering operations it uses.
    virtual void SetPlugAndPlay(CQuarlenParts::PlugAndPlay* pnp) = 0;
    virtual void EnableNext(bool enable) = 0;
    // Short: serial, modificator, module, old address; full: also the new
    // address, the before and now texts and the variant comment.
    virtual void FillList(bool shortForm) = 0;
    // Processes the pending window messages (Esc acts as Cancel).
    virtual void PumpMessages() = 0;
    // True once Cancel was pressed; the window stays open.
    virtual bool IsCancelled() = 0;
    // True once after each press of Next.
    virtual bool TakeNextRequest() = 0;
    // Lets ms pass on the host's clock while the windows keep working; ends
    // early when stop() turns true. The default waits on the host's clock.
    virtual void Pause(uint64_t ms, const std::function<bool()>& stop);
};

// Makes the window over the main window; null when it cannot be made.
using PlugAndPlayWindowFactory = std::function<std::unique_ptr<IPlugAndPlayWindow>()>;
// The program's window (the window's folder installs it; none: Run fails).
void SetPlugAndPlayWindowFactory(PlugAndPlayWindowFactory factory);
const PlugAndPlayWindowFactory& GetPlugAndPlayWindowFactory();

class CQuarlenParts::PlugAndPlay {
public:
    // One module found on the bus.
    class PlugAndPlayElem {
    public:
        // Bits 24-31 the bus address (type code 26-30, index 24-25, a
        // regulator's number 24-26), bits 0-23 the serial number.
        uint32_t m_serial = 0;
        uint32_t m_modificator = 0;
        int m_poll = 0;
        int m_replies = 0;
        int m_oldAddress = 0;
        wxString m_before;
        wxString m_now;
        int m_known = 0;
        int m_placed = 0;

        int GetType() const { return static_cast<int>((m_serial >> 26) & 0x1F); }
        int GetIndex() const { return static_cast<int>((m_serial >> 24) & 3); }
        int GetRegulatorNumber() const { return static_cast<int>((m_serial >> 24) & 7); }
        int GetAddress() const { return static_cast<int>(m_serial >> 24); }
        uint32_t GetSerial24() const { return m_serial & 0xFFFFFF; }
        void SetType(int type) { m_serial = (m_serial & 0x03FFFFFF) | (static_cast<uint32_t>(type & 0x3F) << 26); }
        void SetIndex(int index) { m_serial = (m_serial & ~0x03000000u) | (static_cast<uint32_t>(index & 3) << 24); }
        void SetRegulatorNumber(int n) {
            m_serial = (m_serial & ~0x07000000u) | (static_cast<uint32_t>(n & 7) << 24);
        }

        // Classes by type code and modificator.
        bool IsDetector() const;
        bool IsGasRegulator() const;
        bool IsValveBlock() const;
        bool IsNewerRegulator() const;
        bool IsCarrierGas() const;
        bool IsHydrogenAir() const;
        bool IsGasIndicator() const;

        // The list's columns.
        wxString GetSerialText() const;
        wxString GetModificatorText() const;
        wxString GetTypeText() const;
        wxString GetOldAddressText() const;
        wxString GetAddressText() const;
        wxString GetKindText() const;
    };

    // States: 0 start ... 7 the plan waits for the user ... 11 idle.
    enum : int { kPlanReady = 7, kWriting = 8, kIdle = 11 };
    // Stack entries of the control board.
    static constexpr int kStackSize = 16;

    PlugAndPlay();
    PlugAndPlay(const PlugAndPlay&) = delete;
    PlugAndPlay& operator=(const PlugAndPlay&) = delete;

    // Where the "#" lines go (null: the program's work log).
    void SetLog(CLogger* log) { m_pLog = log; }
    // The settings hive of the module configuration store (null: the user's).
    void SetStore(CSettingsStore* store) { m_pStore = store; }

    // ---- The procedure ----
    void Start();
    // 1 done, 0 aborted or failed; GUI thread, with the installed window.
    int Run();
    int Run(const PlugAndPlayWindowFactory& createWindow);
    bool IsActive() const { return m_state != kIdle; }
    void Abort();
    // The link ended: the procedure ends and Run returns 0.
    void OnLinkEnded();
    int GetState() const { return m_state; }
    // Why the last run ended on a failure of the instrument (its message
    // box's text); empty when it did not.
    wxString GetFailureText() const;
    bool HasFailed() const { return m_failure != kNoFailure; }

    // ---- The link ----
    // Send thread: the waiting request's frame; false when idle or none waits.
    bool BuildFrame(CGcFrame& frame);
    // Send thread: the frame is on the line, the received byte stream
    // having reached lineEnd (the bytes read and those still waiting on the
    // port); its time-out counts the packets that end beyond it.
    void OnFrameSent(uint64_t lineEnd);
    // Receive thread: the reply slot of every status and reply packet, and
    // where in the received byte stream the packet ended.
    void OnReply(uint8_t address, uint16_t word, uint32_t value, uint64_t packetEnd);

    // ---- The window ----
    int GetProgress() const;
    wxString GetStateText() const;
    wxString GetConfigString() const;
    // A copy of the elements in their order, and how many.
    std::vector<PlugAndPlayElem> GetElements() const;
    int GetElementCount() const;
    uint32_t GetBoardSerial() const { return m_boardSerial; }
    int GetStackEntry(int i) const;

    // ---- Placement (the window's reordering, state 7; and the plan) ----
    void SortElements();
    void CheckAndSetAdresses();
    void SetAddressesFromSerialStorehouse();
    int SwapElements(int a, int b, int apply);
    void BuildCompositionText(int before);
    // Moves the element at a to b, shifting those between; 1 for a = b, 0
    // for a position outside the list.
    int MoveElement(int a, int b);
    // Exchanges the two records; 1 for a = b, 0 outside the list.
    int SwapPositions(int a, int b);
    bool IsNewerLayout() const;
    // The same instrument as the board's stack; and the elements put in its order.
    bool MatchesStack() const;
    void OrderByStack();

    // For the tests: the list as found.
    void SetElements(std::vector<PlugAndPlayElem> elements);

private:
    using Guard = std::lock_guard<std::recursive_mutex>;
    enum : int { kWrite = 1, kRead = 2 };
    enum Failure : int { kNoFailure, kBoardSerialTimeout, kStackReadTimeout, kStackWriteTimeout };

    CLogger& Log() const;
    void Request(int kind, int address, int number, uint32_t value);
    bool IsSent() const { return m_request.load() == 0; }
    // Receive thread: from the state the reply found to the next, unless
    // the GUI thread moved it meanwhile (aborted, or Next).
    bool Go(int to);
    void Notify(const wxString& text);
    // Receive thread: the procedure ends on a failure, told by a message box.
    void Fail(Failure failure);
    void Poll();
    void StepPolling(uint8_t address, uint16_t word, uint32_t value, bool matches);
    void StepModificator(uint16_t word, uint32_t value, bool matches);
    void EndPolling();
    void AddFound(uint32_t serial);
    void ScanWrites();
    void RequestStackWrite();
    wxString FoundLine() const;
    void NumberRegulators();
    void SettleIndexes();
    // Run's step: the window's progress and status.
    void ShowProgress(IPlugAndPlayWindow& window) const;
    int Cancelled(IPlugAndPlayWindow& window);

    CLogger* m_pLog = nullptr;
    CSettingsStore* m_pStore = nullptr;

    mutable std::recursive_mutex m_lock;  // the elements
    std::vector<PlugAndPlayElem> m_elements;
    std::atomic<int> m_state{kIdle};
    int m_at = kIdle;  // the state the reply under way found
    std::atomic<bool> m_bLinkEnded{false};
    std::atomic<int> m_failure{kNoFailure};
    std::atomic<int> m_poll{0};
    int m_lastFind = 0;
    std::atomic<int> m_replies{0};
    // Where in the received stream the request's frame went out; kNotSent
    // while it waits or is being written, when no packet counts.
    static constexpr uint64_t kNotSent = UINT64_MAX;
    std::atomic<uint64_t> m_sentAt{kNotSent};
    std::atomic<int> m_stackIndex{0};
    std::atomic<int> m_writeIndex{0};
    // kind << 56 | address << 48 | number << 32 | value; 0: none waits.
    std::atomic<uint64_t> m_request{0};
    // The last request, for the receive thread.
    int m_reqAddress = 0;
    int m_reqNumber = 0;
    uint32_t m_reqValue = 0;
    std::atomic<uint32_t> m_candidate{0};
    std::atomic<bool> m_bCandidate{false};
    std::array<std::atomic<int>, kStackSize> m_stack{};
    std::atomic<uint32_t> m_boardSerial{0};
};
