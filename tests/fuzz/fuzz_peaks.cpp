// The peak table stream "Table", read onto a signal with two peaks. A table
// that was read is written and must read back with the same peaks.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Archive.h"
#include "chromatogram/PeeksTable.h"
#include "helpers/SyntheticSignal.h"

namespace {

CLattice& Signal() {
    static CLattice signal = [] {
        SyntheticSignal g;
        g.samples = 500;
        g.offset = 1.0;
        g.peaks = {{1.0, 20.0, 0.05}, {3.0, 10.0, 0.08}};
        return g.Make();
    }();
    return signal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CPeeksTable table;
    table.SetSignal(&Signal());
    try {
        table.LoadFromStream(std::vector<uint8_t>(data, data + size));
    } catch (const CArchiveException&) {
        return 0;
    }
    const std::vector<uint8_t> written = table.SaveToStream();
    CPeeksTable again;
    again.SetSignal(&Signal());
    again.LoadFromStream(written);
    FUZZ_CHECK(again.GetCount() == table.GetCount());
    return 0;
}
