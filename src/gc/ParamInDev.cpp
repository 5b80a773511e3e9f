/*
 * Keeps the PC-side mirror of one module parameter and its place in an exchange queue. Bind fills
 * in the identity and joins the queue; the setters funnel through Assign, which stores a changed
 * word as pending under the queue's lock and then restarts the queue's pass. The lock is
 * recursive, so a method that holds it may call another that takes it again. An unbound parameter
 * still keeps its value, without a lock or an exchange.
 */
#include "gc/ParamInDev.h"

#include <bit>

#include "base/StringTable.h"
#include "gc/ParamQueue.h"

CQuarlenParts::ParamInDev::~ParamInDev() {
    Unbind();
    m_pending = 0;
}

std::unique_lock<std::recursive_mutex> CQuarlenParts::ParamInDev::LockQueue() const {
    ParamQueue* queue = m_queue;
    return queue ? std::unique_lock<std::recursive_mutex>(queue->GetLock()) : std::unique_lock<std::recursive_mutex>();
}

void CQuarlenParts::ParamInDev::Bind(ParamQueue* queue, uint8_t address, uint16_t number, uint8_t priority, int mode,
                                     int display) {
    // Leaving the old queue comes before the new lock is taken, so this method does not hold two
    // queue locks at once.
    if (m_queue && m_queue != queue) Unbind();
    std::unique_lock<std::recursive_mutex> lock;
    if (queue) lock = std::unique_lock<std::recursive_mutex>(queue->GetLock());
    m_queue = queue;
    m_address = address;
    m_number = number;
    m_priority = priority;
    m_mode = mode;
    m_display = display;
    m_attempts = 0;
    if (mode != ModeCommand) m_pending = 1;
    if (mode & ModeLoadFirst) m_load = 1;
    // Add sorts by priority, so the fields must be set first.
    if (queue) queue->Add(this);
}

void CQuarlenParts::ParamInDev::Unbind() {
    ParamQueue* queue = m_queue;
    if (!queue) return;
    std::lock_guard<std::recursive_mutex> lock(queue->GetLock());
    queue->Remove(this);
    m_queue = nullptr;
}

void CQuarlenParts::ParamInDev::StoreLocked(uint32_t word) {
    m_value = word;
    m_attempts = 0;
    m_pending = 1;
}

void CQuarlenParts::ParamInDev::SentWithoutReplyLocked(uint32_t sent) {
    if (m_value == sent) m_pending = 0;
}

template <class Next, class Same>
void CQuarlenParts::ParamInDev::Assign(Next next, Same same) {
    if (m_mode == ModeRead) return;
    ParamQueue* restart = nullptr;
    {
        auto lock = LockQueue();
        const uint32_t current = m_value;
        // Computed under the lock, so two SetByte calls on different bytes cannot lose each
        // other's change.
        const uint32_t word = next(current);
        // A failed or unsupported parameter accepts even an unchanged value, because storing it
        // zeroes the attempts and puts it back into the exchange.
        if (m_mode != ModeCommand && m_attempts < kFailed && same(current, word)) return;
        StoreLocked(word);
        if (m_restartOnChange) restart = m_queue;
    }
    if (restart) restart->Restart();
}

namespace {

bool SameWord(uint32_t a, uint32_t b) { return a == b; }
// Compared as floats, 0.0 and -0.0 count as the same, while NaN never equals itself and so is
// stored again.
bool SameFloat(uint32_t a, uint32_t b) { return std::bit_cast<float>(a) == std::bit_cast<float>(b); }

}  // namespace

void CQuarlenParts::ParamInDev::SetFloat(float x) {
    Assign([x](uint32_t) { return std::bit_cast<uint32_t>(x); }, SameFloat);
}

void CQuarlenParts::ParamInDev::SetInt(int n) {
    Assign([n](uint32_t) { return static_cast<uint32_t>(n); }, SameWord);
}

void CQuarlenParts::ParamInDev::SetByte(int index, uint8_t b) {
    if (index < 0 || index > 3) return;
    // Index 1 gives shift 8: byte 0xAB put into 0x11223344 makes 0x1122AB44.
    const int shift = 8 * index;
    Assign([=](uint32_t current) { return (current & ~(0xFFu << shift)) | (static_cast<uint32_t>(b) << shift); },
           SameWord);
}

float CQuarlenParts::ParamInDev::GetFloat() const { return std::bit_cast<float>(m_value.load()); }

int CQuarlenParts::ParamInDev::GetInt() const { return static_cast<int>(m_value.load()); }

void CQuarlenParts::ParamInDev::MarkDone() {
    auto lock = LockQueue();
    m_pending = 0;
}

void CQuarlenParts::ParamInDev::MarkUnsupported() {
    auto lock = LockQueue();
    m_attempts = kUnsupported;
    m_pending = 0;
}

wxString CQuarlenParts::ParamInDev::GetOperationText() const {
    if (!m_pending) return wxString();
    const int mode = m_mode;
    if (mode == ModeRead) return U("Чтение:   ");
    if (mode == ModeCommand) return U("Команда: ");
    if ((mode & ModeReadWrite) && m_load) return U("Загрузка: ");
    return U("Запись:   ");
}

std::optional<uint32_t> CQuarlenParts::ParamInDev::GetAnswer() const {
    const uint64_t answer = m_answer;
    // Bit 32 tells an answer of 0 from no answer; one atomic load keeps flag and word consistent.
    if (!(answer & kAnswered)) return std::nullopt;
    return static_cast<uint32_t>(answer);
}
