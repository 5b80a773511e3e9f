// The spectrophotometric detector's stream of 39-byte frames as its reader
// hands it over: whole and in pieces (after a first byte that chooses the
// piece size, 1 to 80) it gives the same frames and readbacks; every frame
// taken has its header and both sums right.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "devices/zelto/Zelto.h"

namespace {

class CSeenZelto : public CZelto {
public:
    std::vector<std::array<uint8_t, kFrameSize>> frames;

protected:
    void OnFrame(const uint8_t* frame) override {
        std::array<uint8_t, kFrameSize> f;
        std::copy(frame, frame + kFrameSize, f.begin());
        frames.push_back(f);
        CZelto::OnFrame(frame);
    }
};

uint8_t Sum(const std::array<uint8_t, CZelto::kFrameSize>& f, int from, int to) {
    uint8_t s = 0;
    for (int i = from; i <= to; ++i) s = static_cast<uint8_t>(s + f[static_cast<size_t>(i)]);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 1) return 0;
    CSeenZelto whole, pieces;
    whole.OnReceive(data + 1, static_cast<int>(size - 1));
    InChunks(data + 1, size - 1, ChunkSize(data[0]),
             [&](const uint8_t* piece, size_t n) { pieces.OnReceive(piece, static_cast<int>(n)); });
    FUZZ_CHECK(pieces.frames == whole.frames);
    FUZZ_CHECK(pieces.GetWavelengthReadback() == whole.GetWavelengthReadback());
    FUZZ_CHECK(pieces.GetCoefficientReadback() == whole.GetCoefficientReadback());
    FUZZ_CHECK(pieces.GetWavelength() == whole.GetWavelength() && pieces.GetCoefficient() == whole.GetCoefficient());
    for (const auto& f : whole.frames) {
        FUZZ_CHECK(f[0] == 0xAB && f[1] == 0xAB && f[2] == 0x00);
        FUZZ_CHECK(Sum(f, 0, 8) == f[9] && Sum(f, 10, 37) == f[38]);
    }
    return 0;
}
