/*
 * Computes CRC-32 over memory, text and files, one byte at a time through UpdateCrc32 and a table
 * built at compile time. Each sum starts with all bits set and is complemented at the end; whoever
 * calls UpdateCrc32 directly must do both.
 */
#include "base/Crc32Static.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/Cp1251.h"

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight shifts, one per bit of the index; a bit that falls out as 1 brings in the
        // polynomial.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

void CCrc32Static::UpdateCrc32(uint8_t byte, uint32_t& crc) { crc = (crc >> 8) ^ kTable[(crc ^ byte) & 0xFF]; }

uint32_t CCrc32Static::Crc32OfBytes(const void* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) UpdateCrc32(p[i], crc);
    return ~crc;
}

uint32_t CCrc32Static::StringCrc32(const char* text, uint32_t& crc) {
    crc = 0xFFFFFFFFu;
    // A null text counts as empty and gives ~0xFFFFFFFF = 0.
    if (text)
        for (const char* p = text; *p; ++p) UpdateCrc32(static_cast<uint8_t>(*p), crc);
    crc = ~crc;
    return 0;
}

uint32_t CCrc32Static::StringCrc32(const wxString& text, uint32_t& crc) {
    const std::string bytes = cp1251::Encode(text);
    return StringCrc32(bytes.c_str(), crc);
}

uint32_t CCrc32Static::FileCrc32(const wxString& fileName, uint32_t& crc) {
    crc = 0xFFFFFFFFu;
    const int fd = ::open(fileName.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        crc = ~crc;  // 0: the complement of the untouched start value
        return static_cast<uint32_t>(err);
    }
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any byte came; try again rather than end the sum.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) UpdateCrc32(buf[i], crc);
    }
    ::close(fd);
    crc = ~crc;
    return 0;
}
