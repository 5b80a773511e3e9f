#include "gc/ParamInDevStartStop.h"

void CQuarlenParts::ParamInDevStartStop::SetInt(int bits) {
    auto lock = LockQueue();
    const uint32_t word = static_cast<uint32_t>(bits);
    StoreLocked(IsPending() ? GetWord() | word : word);
}
