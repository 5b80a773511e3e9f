// The fluorimeter's stream of 4-byte readings as its reader hands it over.
// The readings' assembler takes a byte at a time: every reading it gives
// began with a marked byte and lies within the full scale, and the readings
// are those a count of the stream's bytes from each marked start finds.
// The driver itself takes the stream whole and in pieces (after a first
// byte that chooses the piece size, 1 to 80) without a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "devices/fluorat/Fluorat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 1) return 0;
    CFluorat::CReadings readings;
    std::vector<uint32_t> taken, expected;
    for (size_t i = 1; i < size; ++i) {
        uint32_t value = 0;
        if (readings.Feed(data[i], value)) {
            FUZZ_CHECK(value <= CFluorat::kFullScale);
            const double scaled = CFluorat::Scale(value);
            FUZZ_CHECK(scaled >= 0.0 && scaled <= 1000.0);
            taken.push_back(value);
        }
    }
    for (size_t i = 1; i + 3 < size;) {
        if (!(data[i] & 0x80)) {
            ++i;
            continue;
        }
        expected.push_back(CFluorat::DecodeFrame(data + i));
        i += 4;
    }
    FUZZ_CHECK(taken == expected);

    CFluorat whole, pieces;
    whole.OnReceive(data + 1, static_cast<int>(size - 1));
    InChunks(data + 1, size - 1, ChunkSize(data[0]),
             [&](const uint8_t* piece, size_t n) { pieces.OnReceive(piece, static_cast<int>(n)); });
    return 0;
}
