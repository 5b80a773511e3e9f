/*
 * Merges and subtracts command bits in one pending word under the queue's lock.
 */
#include "gc/ParamInDevStartStop.h"

void CQuarlenParts::ParamInDevStartStop::SetInt(int bits) {
    auto lock = LockQueue();
    const uint32_t word = static_cast<uint32_t>(bits);
    // With 0x1 pending, 0x4 makes 0x5; a finished or failed command is replaced instead.
    StoreLocked(IsPending() ? GetWord() | word : word);
}

void CQuarlenParts::ParamInDevStartStop::SentWithoutReplyLocked(uint32_t sent) {
    const uint32_t left = GetWord() & ~sent;
    if (left == 0)
        MarkDone();
    else
        StoreLocked(left);
}

void CQuarlenParts::ParamInDevStartStop::Withdraw(int bits) {
    auto lock = LockQueue();
    if (!IsPending()) return;
    const uint32_t left = GetWord() & ~static_cast<uint32_t>(bits);
    // Leaves the attempts as they are when none of the bits is waiting.
    if (left == GetWord()) return;
    if (left == 0)
        MarkDone();
    else
        StoreLocked(left);
}
