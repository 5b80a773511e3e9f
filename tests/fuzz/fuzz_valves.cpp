// The dosing-valve controller's reply lines. The line assembler takes a
// byte at a time (the pieces the stream comes in cannot matter): every line
// it gives ended at its CR within the longest reply, every drop is a full
// buffer without one, and together they are the stream up to its last CR
// or drop. What a line says, for one valve and for several, is a position
// its letter names and an address its digit names, or none.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "samplers/valves/KranValco.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    kran::CReplyLines lines;
    std::string seen;     // the lines with their CRs and the drops, in order
    size_t consumed = 0;  // bytes of the stream they account for
    for (size_t i = 0; i < size; ++i) {
        const kran::CReplyLines::Event e = lines.Feed(data[i]);
        if (e == kran::CReplyLines::Event::None) continue;
        const std::string bytes(reinterpret_cast<const char*>(lines.Data()), lines.Size());
        if (e == kran::CReplyLines::Event::Line) {
            FUZZ_CHECK(lines.Size() < kran::kReplySize && data[i] == '\r');
            FUZZ_CHECK(bytes.find('\r') == std::string::npos);
            seen += bytes + '\r';
            for (const bool several : {false, true}) {
                const kran::Reply r = kran::ReadReplyLine(lines.Data(), lines.Size(), several);
                const size_t letterAt = several ? 15 : 13;
                FUZZ_CHECK(r.position == (lines.Size() > letterAt ? lines.Data()[letterAt] - 'A' : -1));
                if (!several) FUZZ_CHECK(r.address == 0);
                if (several) FUZZ_CHECK(r.address == (lines.Size() > 0 ? lines.Data()[0] - '0' : -1));
            }
        } else {
            FUZZ_CHECK(lines.Size() == kran::kReplySize && bytes.find('\r') == std::string::npos);
            seen += bytes;
        }
        consumed = i + 1;
    }
    FUZZ_CHECK(seen == std::string(reinterpret_cast<const char*>(data), consumed));
    return 0;
}
