// One mirrored parameter of a gas chromatograph bus module: a 32-bit value
// (a float or a signed integer, as the operation used says) with the bus
// address of its module, its parameter number, the way it is exchanged and
// the state of its exchange. Modules own their parameters as members, bind
// them to the driver's exchange queue when they learn their address and then
// work on the mirror only: a set changes the value and marks it pending, the
// queue sends it in its turn and clears the mark when the module confirms.
//
// Threads: setters run on the GUI thread and on the driver's threads; every
// change of value, pending flag and attempts they make holds the bound
// queue's lock, and the queue's pass is restarted only after it is released.
// Readers see the last value known on the PC side without a lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include <wx/string.h>

#include "gc/QuarlenParts.h"

class CQuarlenParts::ParamInDev {
public:
    // Exchange modes; the queue tests them bit by bit.
    enum Mode : int {
        ModeReadWrite = 1,   // the PC's value is written
        ModeRead = 2,        // the module's value is read
        ModeWrite = 4,       // write only
        ModeCommand = 8,     // sent only when set, every set is sent
        ModeLoadFirst = 16,  // with ModeReadWrite: read once before the first write
        ModeReadWriteLoad = ModeReadWrite | ModeLoadFirst,
    };
    // How a confirmed read is written to the work log.
    enum Display : int { DisplayHex = 0, DisplayInt = 2, DisplayFloat = 4, DisplayNone = 1 };
    // Attempts: 0-9 still tried, 10 failed, 11 not supported by the module.
    static constexpr int kFailed = 10;
    static constexpr int kUnsupported = 11;

    ParamInDev() = default;
    // A parameter that is still bound leaves its queue.
    virtual ~ParamInDev();
    ParamInDev(const ParamInDev&) = delete;
    ParamInDev& operator=(const ParamInDev&) = delete;

    // Joins the queue at the place of its priority: attempts 0, pending
    // unless a command, load set when the mode loads first. Binding again
    // (after readdressing) moves the parameter rather than listing it twice.
    void Bind(ParamQueue* queue, uint8_t address, uint16_t number, uint8_t priority, int mode, int display);
    // Leaves the queue, when bound.
    void Unbind();

    virtual void SetFloat(float x);
    // Byte 0-3 of the value in memory order (little-endian word).
    virtual void SetByte(int index, uint8_t b);
    virtual void SetInt(int n);
    virtual float GetFloat() const;
    virtual int GetInt() const;

    uint8_t GetAddress() const { return m_address; }
    uint16_t GetNumber() const { return m_number; }
    int GetTypeCode() const { return m_address / 4; }
    int GetMode() const { return m_mode; }
    int GetDisplay() const { return m_display; }
    uint8_t GetPriority() const { return m_priority; }
    // The value's 32 bits as they are sent.
    uint32_t GetWord() const { return m_value; }
    int GetAttempts() const { return m_attempts; }
    bool IsLoadSet() const { return m_load; }
    bool IsPendingSet() const { return m_pending; }
    ParamQueue* GetQueue() const { return m_queue; }

    // Pending and still tried (attempts below 10).
    bool IsPending() const { return m_pending && m_attempts < kFailed; }
    // Pending and read from the module (read-only or loaded first).
    bool IsPendingRead() const { return m_pending && (m_mode & (ModeRead | ModeLoadFirst)); }
    bool IsDone() const { return !m_pending; }
    bool IsFailed() const { return m_attempts >= kFailed; }
    bool IsUnsupported() const { return m_attempts == kUnsupported; }

    // pending = 1 (no lock, no restart).
    void SetDirty() { m_pending = 1; }
    // load = 1 and pending = 1.
    void RequestLoad() {
        m_load = 1;
        m_pending = 1;
    }
    void ClearRetries() { m_attempts = 0; }
    // No confirmation will come: pending = 0, under the queue's lock.
    void MarkDone();
    // attempts = 11 and pending = 0, under the queue's lock.
    void MarkUnsupported();
    // Whether a change of value starts the queue's next pass at its front.
    void SetRestartOnChange(bool restart) { m_restartOnChange = restart; }
    // A command whose reply is the module's answer rather than an echo of
    // the value sent: the reply completes the command and is kept.
    void SetAnswerKept(bool kept) { m_answerKept = kept; }
    bool IsAnswerKept() const { return m_answerKept; }
    // The module's last answer to such a command; none since ForgetAnswer.
    std::optional<uint32_t> GetAnswer() const;
    void ForgetAnswer() { m_answer = 0; }

    // The work-log name of the parameter with its value, by the dictionary
    // of the bus's parameters.
    wxString GetDictionaryText() const;
    // The word of its next exchange, ten characters ("Чтение:   ",
    // "Команда: ", "Загрузка: ", "Запись:   "); empty when not pending.
    wxString GetOperationText() const;

protected:
    // The bound queue's lock (an empty guard when unbound).
    std::unique_lock<std::recursive_mutex> LockQueue() const;
    // Stores the word, attempts 0 and pending; the lock held.
    void StoreLocked(uint32_t word);
    // The lock held: the word went out and nobody answers it (a broadcast).
    // Done unless the value was set to another word while it was on its way.
    virtual void SentWithoutReplyLocked(uint32_t sent);

private:
    friend class ParamQueue;

    // The base set: the new word made from the current one; ignored for a
    // read-only parameter, and when same(current, new) holds on a live
    // parameter that is no command; the queue's pass restarts afterwards.
    template <class Next, class Same>
    void Assign(Next next, Same same);

    std::atomic<uint32_t> m_value{0};
    std::atomic<uint8_t> m_address{0};
    std::atomic<uint16_t> m_number{0};
    std::atomic<int> m_mode{ModeReadWrite};
    std::atomic<int> m_display{DisplayHex};
    std::atomic<uint8_t> m_priority{0};
    std::atomic<int> m_pending{0};
    std::atomic<int> m_load{0};
    std::atomic<int> m_attempts{0};
    std::atomic<bool> m_restartOnChange{true};
    std::atomic<bool> m_answerKept{false};
    // The kept answer in the low 32 bits, kAnswered set when there is one.
    static constexpr uint64_t kAnswered = uint64_t{1} << 32;
    std::atomic<uint64_t> m_answer{0};
    std::atomic<ParamQueue*> m_queue{nullptr};
};
