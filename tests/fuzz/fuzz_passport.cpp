// The passport record (the stream "Passport" and the passport templates). A
// record that was read is written; reading that and writing it again gives
// the same bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Archive.h"
#include "chromatogram/Passport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CPassport passport;
    CArchive in(data, size);
    try {
        passport.ReadArchive(in);
    } catch (const CArchiveException&) {
        return 0;
    }
    CArchive once;
    passport.WriteArchive(once);
    CPassport again;
    CArchive back(once.Bytes());
    again.ReadArchive(back);
    CArchive twice;
    again.WriteArchive(twice);
    FUZZ_CHECK(twice.Bytes() == once.Bytes());
    return 0;
}
