// The recovery file of a run, as the program reads one left over at its
// start. The first byte chooses what the rest is: (even) the file itself,
// or (odd) the bytes of its head, which get a right check and one block of
// points around them, so that the passport's reader behind the check is
// reached. A file read is as good cut anywhere after its head: the cut one
// reads with a first part of the points, a file cut in its head not at all.
// What was read, written as a new recovery file, reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Archive.h"
#include "base/Crc32Static.h"
#include "chromatogram/RecoveryFile.h"

namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// The head's bytes with a right check, and three points in one block.
std::vector<uint8_t> AroundHead(const uint8_t* head, size_t size) {
    std::vector<uint8_t> file{'T', 'L', 'V', 'R', 'C', 'V', '0', '1'};
    PutU32(file, static_cast<uint32_t>(size));
    file.insert(file.end(), head, head + size);
    PutU32(file, CCrc32Static::Crc32OfBytes(head, size));
    std::vector<uint8_t> block{'P', 'N', 'T', 'S'};
    PutU32(block, 0);
    PutU32(block, 3);
    const float points[3] = {1.0f, -2.5f, 1e30f};
    const auto* raw = reinterpret_cast<const uint8_t*>(points);
    block.insert(block.end(), raw, raw + sizeof points);
    PutU32(block, CCrc32Static::Crc32OfBytes(block.data() + 4, block.size() - 4));
    file.insert(file.end(), block.begin(), block.end());
    return file;
}

std::vector<uint8_t> PassportBytes(const CPassport& passport) {
    CArchive ar;
    passport.WriteArchive(ar);
    return ar.TakeBytes();
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first n points of both, bit for bit.
bool SamePoints(const std::vector<float>& a, const std::vector<float>& b, size_t n) {
    return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(float)) == 0;
}

// Where the files go: a folder in memory where there is one (a recovery
// file is flushed to disk when it is made, a file rewritten when closed).
wxString WriteFolder() {
    static const wxString folder = [] {
        std::error_code ec;
        if (std::filesystem::is_directory("/dev/shm", ec)) {
            std::string path = "/dev/shm/talvero-fuzz-XXXXXX";
            if (mkdtemp(path.data())) {
                static const std::string made = path;
                std::atexit([] { std::filesystem::remove_all(made); });
                return wxString::FromUTF8(path);
            }
        }
        static const TempDir disk;
        return disk.Str();
    }();
    return folder;
}

// The bytes as a file of that name in the folder; its path.
wxString AsFile(const char* name, const std::vector<uint8_t>& bytes, size_t size) {
    const wxString path = WriteFolder() + "/" + name;
    std::ofstream out(path.utf8_string(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (!out.good()) std::abort();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSetUp();
    if (size < 2) return 0;
    const std::vector<uint8_t> file =
        data[0] % 2 ? AroundHead(data + 1, size - 1) : std::vector<uint8_t>(data + 1, data + size);
    CRecoveredRun run;
    const bool read = ReadRecoveryFile(AsFile("run.tlvrcv", file, file.size()), run);

    // Cut at a place the input chooses.
    const size_t cut = (static_cast<size_t>(data[1]) * 131 + size) % file.size();
    CRecoveredRun part;
    const bool partRead = ReadRecoveryFile(AsFile("cut.tlvrcv", file, cut), part);
    const size_t headEnd = file.size() >= 12 ? 16 + static_cast<size_t>(GetU32(&file[8])) : file.size() + 1;
    FUZZ_CHECK(partRead == (read && cut >= headEnd));
    if (partRead) {
        FUZZ_CHECK(part.points.size() <= run.points.size());
        FUZZ_CHECK(SamePoints(part.points, run.points, part.points.size()));
        FUZZ_CHECK(PassportBytes(part.passport) == PassportBytes(run.passport));
    }
    if (!read) return 0;

    CRecoveryFile again;
    FUZZ_CHECK(again.Create(WriteFolder(), run.passport, run.method, run.step, run.origin));
    FUZZ_CHECK(again.Append(run.points.data(), static_cast<int>(run.points.size()), false));
    CRecoveredRun back;
    const bool backRead = ReadRecoveryFile(again.GetPath(), back);
    again.Remove();
    FUZZ_CHECK(backRead);
    FUZZ_CHECK(PassportBytes(back.passport) == PassportBytes(run.passport));
    FUZZ_CHECK(back.method == run.method && SameBits(back.step, run.step) && SameBits(back.origin, run.origin));
    FUZZ_CHECK(back.points.size() == run.points.size());
    FUZZ_CHECK(SamePoints(back.points, run.points, run.points.size()));
    return 0;
}
