// The gas chromatograph's line as the receive thread meets it: the bytes
// (after a first byte that chooses the chunk size, 1 to 80) are cut into
// packets and every reply goes to an exchange queue that keeps sending
// frames. Chunking never changes what is decoded; decoded packets and the
// parameters' exchange state stay within their bounds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "gc/PacketAssembler.h"
#include "gc/ParamInDev.h"
#include "gc/ParamQueue.h"

namespace {

using ParamInDev = CQuarlenParts::ParamInDev;

struct Seen {
    int type, sequence, missed;
    uint32_t reply;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Decode(const uint8_t* data, size_t size, size_t chunk, CQuarlenParts::ParamQueue* queue) {
    std::vector<Seen> seen;
    CGcPacketAssembler assembler(
        [&](const CGcPacket& k) {
            FUZZ_CHECK(k.type >= 0 && k.type <= 4);
            FUZZ_CHECK(k.sequence >= -1 && k.sequence <= 255);
            FUZZ_CHECK(k.missed >= 0 && k.missed <= 255);
            FUZZ_CHECK(k.sampleCount == 0 || k.sampleCount == 8 || k.sampleCount == 16);
            for (int i = 0; i < k.sampleCount; ++i) FUZZ_CHECK(std::isfinite(k.samples[i]));
            seen.push_back({k.type, k.sequence, k.missed, k.reply.value});
            if (queue && k.hasReply) {
                queue->MatchReply(k.reply.address, k.reply.word, k.reply.value);
                CGcFrame frame {};
                queue->BuildNextFrame(0, frame);
            }
        },
        nullptr, nullptr);
    for (size_t at = 0; at < size; at += chunk)
        assembler.Feed(data + at, static_cast<int>(std::min(chunk, size - at)));
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 80;
    CQuarlenParts::ParamQueue queue;
    ParamInDev version, method, electrometer;
    version.Bind(&queue, 124, 16381, 200, ParamInDev::ModeRead, ParamInDev::DisplayHex);
    method.Bind(&queue, 124, 200, 100, ParamInDev::ModeReadWriteLoad, ParamInDev::DisplayInt);
    electrometer.Bind(&queue, 4, 1, 50, ParamInDev::ModeReadWrite, ParamInDev::DisplayFloat);
    CGcFrame frame {};
    queue.BuildNextFrame(0, frame);

    const std::vector<Seen> chunked = Decode(data + 1, size - 1, chunk, &queue);
    FUZZ_CHECK(chunked == Decode(data + 1, size - 1, size, nullptr));
    for (const ParamInDev* p : {&version, &method, &electrometer})
        FUZZ_CHECK(p->GetAttempts() >= 0 && p->GetAttempts() <= ParamInDev::kUnsupported);
    (void)queue.GetStatisticsText(5);
    return 0;
}
