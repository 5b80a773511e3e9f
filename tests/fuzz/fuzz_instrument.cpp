// The instrument block of a method file (tag 1), read with a method file
// version from 5 on (the first byte chooses it). A block that was read is
// written; reading that and writing it again gives the same bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Archive.h"
#include "method/blocks/QuarlenSettings.h"
#include "method/MethodSheet.h"

namespace {

std::vector<uint8_t> Written(CQuarlenSettings& settings) {
    CArchive out;
    settings.Serialize(out, MethodFileVersion);
    return out.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 1) return 0;
    const int version = 5 + data[0] % (MethodFileVersion - 4);
    CQuarlenSettings settings;
    CArchive in(data + 1, size - 1);
    try {
        settings.Serialize(in, version);
    } catch (const CArchiveException&) {
        return 0;
    }
    const std::vector<uint8_t> once = Written(settings);
    CQuarlenSettings again;
    CArchive back(once);
    again.Serialize(back, MethodFileVersion);
    FUZZ_CHECK(back.AtEnd());
    FUZZ_CHECK(Written(again) == once);
    return 0;
}
