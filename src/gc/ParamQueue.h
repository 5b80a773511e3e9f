// The exchange queue of one gas chromatograph: every bound parameter of
// every bus module, in descending priority. It sends one parameter at a
// time: the send thread asks it for the next frame (round robin over the
// list, so each pending parameter goes out once per pass whatever its
// priority; a change of value starts the pass again at the front), the
// receive thread hands it the reply of every status and reply packet, and
// it updates the parameter awaiting it: value read, write confirmed,
// attempt counted, given up after ten, unsupported when the module says so.
// A reply that does not come within 10 packets is a time-out.
//
// Beside the parameters it carries one raw command (the service dialogs:
// any number to any address, read back through GetRawResult) and answers the
// driver's questions about the state of the exchange.
//
// Every exchange is one work-log line: "  Прибор N: " with the operation
// word and the parameter's dictionary text, then what the reply adds
// (" Зачитан ОК ...", " Таймаут", ...); the line is written whole when the
// exchange ends, so lines of other threads never cut into it.
//
// Threads: one recursive lock guards the list, the cursor, the parameter in
// flight and the parameters' exchange state; every operation that walks the
// list holds it. A parameter that leaves the list is no longer in flight, so
// no reply or time-out reaches a parameter that was removed or destroyed.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

#include "gc/LinkFrames.h"
#include "gc/QuarlenParts.h"

class CLogger;

class CQuarlenParts::ParamQueue {
public:
    // Raw results while no answer stands: the command was set and waits for
    // its answer; the command was dropped unsent at a time-out.
    static constexpr uint32_t kRawAwaiting = 0xFED01235;
    static constexpr uint32_t kRawDropped = 0xFED01234;
    // Packets handed over without a reply that make a time-out.
    static constexpr int kTimeoutPackets = 10;
    // Bus addresses: the control board, and the range of the broadcast to
    // all modules (type code 10), which nobody answers.
    static constexpr uint8_t kBoardAddress = 124;
    static constexpr uint8_t kBroadcastFirst = 40;
    static constexpr uint8_t kBroadcastLast = 43;
    // Parameter numbers every module has.
    static constexpr uint16_t kModificator = 16380;
    static constexpr uint16_t kFirmwareVersion = 16381;
    static constexpr uint16_t kSerialNumber = 16383;

    // log: the device's work log (null: the program's).
    explicit ParamQueue(CLogger* log = nullptr);
    // Parameters still bound forget the queue.
    ~ParamQueue();
    ParamQueue(const ParamQueue&) = delete;
    ParamQueue& operator=(const ParamQueue&) = delete;

    std::recursive_mutex& GetLock() const { return m_lock; }

    // ---- The list ----
    // Places the parameter before the first entry of lower priority (after
    // those of its own) and restarts the pass. Called by ParamInDev::Bind.
    void Add(ParamInDev* param);
    // Removes the parameter; the cursor stays, or goes to 0 when the
    // parameter was not listed. Called by ParamInDev::Unbind.
    void Remove(ParamInDev* param);
    // Removes every parameter of the module (they keep their queue) and
    // restarts the pass.
    void RemoveByAddress(uint8_t address);
    // The next search starts at the highest priority.
    void Restart();
    int GetCount() const;
    // The listed parameters in order (a copy).
    std::vector<ParamInDev*> GetParams() const;

    // ---- Frames ----
    // The raw command, when it waits to be sent: always a write.
    bool BuildRawFrame(CGcFrame& frame);
    // The next pending parameter of the round robin, unless a reply is
    // awaited; deviceIndex numbers the work-log line.
    bool BuildNextFrame(int deviceIndex, CGcFrame& frame);
    bool IsAwaitingReply() const { return m_awaiting; }
    // After a frame to the broadcast addresses, which nobody answers: the
    // parameter in flight is done.
    void CompleteWithoutReply();
    // The reply slot of one status or reply packet; true when it confirmed
    // a read or a write.
    bool MatchReply(uint8_t address, uint16_t word, uint32_t value);

    // ---- The raw command ----
    void SetRawCommand(uint8_t address, uint16_t number, uint32_t value);
    uint32_t GetRawResult() const { return m_rawResult; }

    // ---- Questions ----
    // 1 when no parameter is pending.
    int IsIdle() const;
    // Pending parameters that are read (read-only or loaded first).
    int CountPendingReads() const;
    // Pending modificator and firmware version words.
    int CountPendingIdentity() const;
    // Pending modificator, firmware version and serial number words.
    int CountPendingServiceParams() const;
    // 0 while a serial number is pending.
    int AreSerialsRead() const;
    // Entries of the control board's address stack (176-191) still marked
    // pending, failed or not.
    int CountPendingAddressStack() const;
    // 0 when the module has parameters other than commands and all of
    // them failed.
    int IsModuleResponding(uint8_t address) const;
    // The module's modificator word; 0 when it has none.
    int GetModuleModificator(uint8_t address) const;
    // The dictionary text of the parameter whose reply is awaited.
    wxString GetCurrentParamText() const;
    // Counts of the parameters and the lists of those not yet exchanged,
    // failed and (from access level 5) unsupported.
    wxString GetStatisticsText() const;
    wxString GetStatisticsText(int accessLevel) const;

    // ---- Re-arming ----
    // Every parameter but the commands pending with new attempts.
    void RearmAll();
    // Every parameter that is read pending again, those loaded first loaded again.
    void MarkAllForUpload();
    void ResetRetries();

private:
    friend class ParamInDev;

    using Guard = std::lock_guard<std::recursive_mutex>;

    // Index of the parameter in the list, -1 when not listed.
    int Find(const ParamInDev* param) const;
    void AdvanceCursor();
    // The reply's text goes to the exchange's line.
    void Append(const std::string& text);
    // The exchange ends: its line, taken for writing after the lock.
    std::string TakeLine();
    void WriteLine(const std::string& line) const;
    // One failed attempt; past the last the parameter is given up.
    static void CountAttempt(ParamInDev& param);
    // The error table of a reply with the error flag.
    void ApplyError(ParamInDev& param, int32_t code);
    bool ApplyReply(ParamInDev& param, uint32_t value);

    mutable std::recursive_mutex m_lock;
    CLogger* const m_pLog;
    std::vector<ParamInDev*> m_params;
    // Every parameter whose queue this is, listed or not.
    std::vector<ParamInDev*> m_bound;
    int m_cursor = 0;
    ParamInDev* m_inFlight = nullptr;
    uint32_t m_valueSent = 0;
    int m_packetsSinceSend = kTimeoutPackets + 1;
    std::atomic<bool> m_awaiting{false};

    struct RawCommand {
        bool set = false;
        bool pending = false;
        uint8_t address = 0;
        uint16_t number = 0;
        uint32_t value = 0;
    } m_raw;
    std::atomic<uint32_t> m_rawResult{0};

    // The work-log line of the exchange under way.
    bool m_lineOpen = false;
    std::string m_line;
    int m_lineDevice = 0;
};
