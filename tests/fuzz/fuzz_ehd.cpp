// The electrochemical detector's stream as its reader hands it over: one
// detector takes the stream (after a first byte that chooses the piece
// size, 1 to 80) in pieces, another a byte at a time; after every piece
// both hold the same readbacks, signal and temperatures. The readbacks are
// the detector's 6-bit fields and 12-bit words, the temperatures within
// their scale.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "devices/ehd/EHD.h"

namespace {

constexpr int kParams[] = {CEHD::ParWorkingVoltage, CEHD::ParCleaningVoltage, CEHD::ParRestorationVoltage,
                           CEHD::ParDetectorTemp,   CEHD::ParCleaningTime,    CEHD::ParRestorationTime,
                           CEHD::ParDelayTime,      CEHD::ParMode,            CEHD::ParRange,
                           CEHD::ParAnalysis,       CEHD::ParDetectorThermostat, CEHD::ParColumnThermostat,
                           CEHD::ParColumnTemp};

struct Seen {
    std::vector<int> readbacks;
    double signal, detector, column;
    int state;
    bool operator==(const Seen& o) const {
        return readbacks == o.readbacks && std::memcmp(&signal, &o.signal, sizeof signal) == 0 &&
               detector == o.detector && column == o.column && state == o.state;
    }
};

Seen Look(const CEHD& d) {
    Seen s{{}, d.GetLastSignal(), d.GetDetectorTemperature(), d.GetColumnTemperature(), d.GetState()};
    for (const int p : kParams) s.readbacks.push_back(d.GetReadback(p));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 1) return 0;
    CEHD pieces, bytes;
    pieces.SetInvert(data[0] & 0x80);
    bytes.SetInvert(data[0] & 0x80);
    InChunks(data + 1, size - 1, ChunkSize(data[0]), [&](const uint8_t* piece, size_t n) {
        pieces.OnReceive(piece, static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) bytes.OnReceive(piece + i, 1);
        const Seen seen = Look(pieces);
        FUZZ_CHECK(seen == Look(bytes));
        for (size_t k = 0; k < seen.readbacks.size(); ++k) FUZZ_CHECK(seen.readbacks[k] >= -1 && seen.readbacks[k] < 4096);
        FUZZ_CHECK(std::isfinite(seen.signal) && std::fabs(seen.signal) <= 80000.0);
        FUZZ_CHECK(seen.detector >= 0.0 && seen.detector <= 100.0 && seen.column >= 0.0 && seen.column <= 100.0);
    });
    return 0;
}
