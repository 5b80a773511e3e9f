// The archive reader: every kind of read in any order over any bytes. A text
// read and written again reads back to the same bytes.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "base/Archive.h"

namespace {

// Gives the archive's own encoding of a text, the form in which two texts are compared.
std::vector<uint8_t> Written(const wxString& text) {
    CArchive out;
    out.WriteString(text);
    return out.TakeBytes();
}

}  // namespace

// The input is its own script: a byte modulo 11 picks the next read, so 14 picks case 3, and the
// read takes its data from the bytes after it. Each pass uses up at least that byte, so the loop
// ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    CArchive ar(data, size);
    try {
        while (!ar.AtEnd()) {
            switch (ar.ReadByte() % 11) {
                case 0: {
                    const std::vector<uint8_t> once = Written(ar.ReadString());
                    CArchive back(once);
                    FUZZ_CHECK(Written(back.ReadString()) == once);
                    FUZZ_CHECK(back.AtEnd());
                    break;
                }
                case 1: ar.ReadTime(); break;
                case 2: ar.ReadCount(); break;
                // Adding 1 keeps the argument between 1 and 256, never zero.
                case 3: ar.ReadCheckedCount(ar.ReadByte() + 1u); break;
                case 4: ar.ReadBytes(ar.ReadWord()); break;
                case 5: ar.Skip(ar.ReadByte()); break;
                case 6: ar.ReadDouble(); break;
                case 7: ar.ReadFloat(); break;
                case 8: ar.ReadInt64(); break;
                case 9: ar.ReadWord(); break;
                default: ar.ReadDword(); break;
            }
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}
