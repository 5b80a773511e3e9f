// The line of the gas chromatograph's autosampler attachment. The packet
// assembler takes a byte at a time (the pieces the stream comes in cannot
// matter): every packet it gives began with the sync byte, fits the buffer
// and has its check right; it gives a packet, a check failure or an
// overflow exactly where a count of the stream from each sync byte finds
// one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "gc/QuarlenRovel.h"

namespace {

using Rovel = CQuarlenParts::DopDevRovel;
using Event = Rovel::PacketAssembler::Event;

// The events of the stream, found apart from the assembler.
std::vector<Event> Expected(const uint8_t* data, size_t size) {
    std::vector<Event> events;
    std::vector<uint8_t> packet;
    for (size_t i = 0; i < size; ++i) {
        if (static_cast<int>(packet.size()) >= Rovel::kMaxPacket) {
            events.push_back(Event::TooLong);
            packet.clear();
            continue;
        }
        if (packet.empty() && data[i] != Rovel::kSync) continue;
        packet.push_back(data[i]);
        if (packet.size() < 2 || packet.size() < static_cast<size_t>(packet[1]) + 3) continue;
        uint8_t x = 0;
        for (size_t k = 1; k + 1 < packet.size(); ++k) x = static_cast<uint8_t>(x ^ packet[k]);
        events.push_back(x == packet.back() ? Event::Packet : Event::BadCheck);
        packet.clear();
    }
    return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    Rovel::PacketAssembler assembler;
    std::vector<Event> events;
    for (size_t i = 0; i < size; ++i) {
        const Event e = assembler.Feed(data[i]);
        if (e == Event::None) continue;
        events.push_back(e);
        if (e != Event::Packet) continue;
        FUZZ_CHECK(assembler.Count() >= 0 && assembler.Count() + 3 <= Rovel::kMaxPacket);
        uint8_t x = static_cast<uint8_t>(assembler.Count());
        for (int k = 0; k < assembler.Count(); ++k) x = static_cast<uint8_t>(x ^ assembler.Data()[k]);
        FUZZ_CHECK(x == data[i]);
    }
    FUZZ_CHECK(events == Expected(data, size));
    return 0;
}
