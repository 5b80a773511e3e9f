// The archive encoding shared by every stream and file of the program: the
// peak table and passport streams, passport templates, method files, unit
// tables and instrument blocks.
//
// Little-endian; int/DWORD 4 bytes, WORD 2, BYTE 1, float/double IEEE. A text is
// its length followed by its bytes in code page 1251 without terminator: the
// length is one byte below 255, else 0xFF and a 16-bit length below 0xFFFE,
// else 0xFF 0xFFFF and a 32-bit length. A text with a character that code page
// 1251 lacks ("α-пинен", "ü") is written whole in the 16-bit-character form:
// 0xFF 0xFFFE, its length in 16-bit units in the same forms, and UTF-16LE;
// readers accept both. A date-time is the marker 0x8000000A and an
// int64 count of seconds since 1970 (UTC); a reader that finds another first
// word takes that word as a signed 32-bit count.
//
// The loading side is bounds-checked: a truncated value, or a count or length
// larger than the bytes left, throws CArchiveException and never allocates more
// than the stream holds.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/string.h>

class CArchiveException : public std::runtime_error {
public:
    enum Cause { endOfFile, badCount, badString, badSchema, badData };
    CArchiveException(Cause cause, const std::string& what) : std::runtime_error(what), m_cause(cause) {}
    Cause GetCause() const { return m_cause; }
    // The text the user sees for any damaged file or stream.
    static wxString UserText();

private:
    Cause m_cause;
};

class CArchive {
public:
    enum Mode { store, load };
    static constexpr uint32_t kTimeMarker = 0x8000000A;

    // A storing archive that collects its bytes in memory.
    CArchive();
    // A loading archive over a copy of the given bytes.
    explicit CArchive(std::vector<uint8_t> bytes);
    CArchive(const void* data, size_t size);

    bool IsStoring() const { return m_mode == store; }
    bool IsLoading() const { return m_mode == load; }

    // Storing side: the bytes written so far.
    const std::vector<uint8_t>& Bytes() const { return m_buf; }
    std::vector<uint8_t> TakeBytes() { return std::move(m_buf); }

    // Loading side: position and bytes left.
    size_t Position() const { return m_pos; }
    size_t Remaining() const { return m_buf.size() - m_pos; }
    bool AtEnd() const { return m_pos >= m_buf.size(); }

    // Raw values.
    void WriteByte(uint8_t v) { WriteRaw(&v, 1); }
    void WriteWord(uint16_t v);
    void WriteDword(uint32_t v);
    void WriteInt(int32_t v) { WriteDword(static_cast<uint32_t>(v)); }
    void WriteInt64(int64_t v);
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteRaw(const void* data, size_t size);

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDword();
    int32_t ReadInt() { return static_cast<int32_t>(ReadDword()); }
    int64_t ReadInt64();
    float ReadFloat();
    double ReadDouble();
    void ReadRaw(void* data, size_t size);
    std::vector<uint8_t> ReadBytes(size_t size);
    void Skip(size_t size);

    // Texts: wxString inside; in the archive CP1251, or the 16-bit form for
    // a text with a character that CP1251 lacks.
    void WriteString(const wxString& text);
    wxString ReadString();

    // Date-times in the archive's own form (marker + int64 seconds).
    void WriteTime(int64_t secondsSince1970);
    int64_t ReadTime();

    // Element counts of the framework's arrays: a WORD, or 0xFFFF and a DWORD.
    void WriteCount(uint32_t count);
    uint32_t ReadCount();

    // A count read as int32 and checked: 0 <= count and count * elementSize <=
    // bytes left (elementSize is the least number of bytes one element takes).
    int32_t ReadCheckedCount(size_t elementSize);
    // Throws badCount unless count * elementSize bytes are left.
    void CheckAvailable(uint64_t count, size_t elementSize = 1) const;

    // Stream-style operators in the manner of the framework's archive.
    CArchive& operator<<(uint8_t v) { WriteByte(v); return *this; }
    CArchive& operator<<(uint16_t v) { WriteWord(v); return *this; }
    CArchive& operator<<(uint32_t v) { WriteDword(v); return *this; }
    CArchive& operator<<(int32_t v) { WriteInt(v); return *this; }
    CArchive& operator<<(int64_t v) { WriteInt64(v); return *this; }
    CArchive& operator<<(float v) { WriteFloat(v); return *this; }
    CArchive& operator<<(double v) { WriteDouble(v); return *this; }
    CArchive& operator<<(const wxString& v) { WriteString(v); return *this; }
    CArchive& operator>>(uint8_t& v) { v = ReadByte(); return *this; }
    CArchive& operator>>(uint16_t& v) { v = ReadWord(); return *this; }
    CArchive& operator>>(uint32_t& v) { v = ReadDword(); return *this; }
    CArchive& operator>>(int32_t& v) { v = ReadInt(); return *this; }
    CArchive& operator>>(int64_t& v) { v = ReadInt64(); return *this; }
    CArchive& operator>>(float& v) { v = ReadFloat(); return *this; }
    CArchive& operator>>(double& v) { v = ReadDouble(); return *this; }
    CArchive& operator>>(wxString& v) { v = ReadString(); return *this; }

private:
    void Need(size_t size) const;
    void WriteStringLength(size_t length);
    uint64_t ReadStringLength(bool& wide);

    Mode m_mode;
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
};
