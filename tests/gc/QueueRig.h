// An exchange queue writing into a test log, with the module's side of the
// line scripted: the next frame, an answer as a module gives it (a write is
// echoed, a read answered with a value), status packets without a reply,
// and the words sent until nothing is pending.
#pragma once
#include <bit>
#include <optional>
#include <vector>

#include "gc/ParamInDev.h"
#include "gc/ParamQueue.h"
#include "helpers/TestLog.h"

class CQueueRig {
public:
    using ParamInDev = CQuarlenParts::ParamInDev;
    using ParamQueue = CQuarlenParts::ParamQueue;

    CQueueRig() { log.log.Start(); }

    static uint8_t Address(const CGcFrame& f) { return f[2] & 0x7F; }
    static uint16_t Number(const CGcFrame& f) { return static_cast<uint16_t>(f[3] | ((f[4] & 0x7F) << 8)); }
    static bool IsWrite(const CGcFrame& f) { return (f[4] & 0x80) != 0; }
    static uint32_t Value(const CGcFrame& f) {
        return static_cast<uint32_t>(f[5]) | (static_cast<uint32_t>(f[6]) << 8) | (static_cast<uint32_t>(f[7]) << 16) |
               (static_cast<uint32_t>(f[8]) << 24);
    }
    static uint32_t W(float x) { return std::bit_cast<uint32_t>(x); }

    std::optional<CGcFrame> Next(int device = 0) {
        CGcFrame f {};
        if (!queue.BuildNextFrame(device, f)) return std::nullopt;
        return f;
    }
    // The module's answer: a write echoed, a read answered with readValue.
    bool Answer(const CGcFrame& f, uint32_t readValue = 0) {
        return queue.MatchReply(Address(f), Number(f), IsWrite(f) ? Value(f) : readValue);
    }
    bool Error(const CGcFrame& f, int32_t code) {
        return queue.MatchReply(Address(f), static_cast<uint16_t>(Number(f) | 0x4000), static_cast<uint32_t>(code));
    }
    // Status packets that carry no reply.
    void Silence(int packets) {
        for (int i = 0; i < packets; ++i) queue.MatchReply(0, 0, 0);
    }
    // Frames answered until nothing is pending: the words sent.
    std::vector<uint32_t> SendAll(uint32_t readValue = 0) {
        std::vector<uint32_t> words;
        for (int guard = 0; guard < 100; ++guard) {
            const std::optional<CGcFrame> f = Next();
            if (!f) break;
            words.push_back(Value(*f));
            Answer(*f, readValue);
        }
        return words;
    }

    TempDir dir;
    CTestLog log{dir};
    ParamQueue queue{&log.log};
};
