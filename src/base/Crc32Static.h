// Standard CRC-32 (reflected polynomial 0xEDB88320, as zlib and ZIP use it) of
// a text or a file.
#pragma once
#include <cstdint>
#include <wx/string.h>

class CCrc32Static {
public:
    virtual ~CCrc32Static() = default;

    // crc = CRC-32 of the text's bytes up to its terminating zero; returns 0.
    static uint32_t StringCrc32(const char* text, uint32_t& crc);
    // The same for a name held as wxString: its code-page-1251 bytes.
    static uint32_t StringCrc32(const wxString& text, uint32_t& crc);
    // crc = CRC-32 of the file's bytes; returns 0, or the system's error code
    // (errno) when the file cannot be opened, with crc 0. A read that fails
    // midway ends the sum like the end of the file.
    static uint32_t FileCrc32(const wxString& fileName, uint32_t& crc);
    // One step: crc = (crc >> 8) ^ table[(crc ^ byte) & 0xFF].
    static void UpdateCrc32(uint8_t byte, uint32_t& crc);
    static uint32_t Crc32OfBytes(const void* data, size_t size);
};
