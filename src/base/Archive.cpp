/*
 * Encodes values into a byte buffer and decodes them from one, the mode being fixed by the
 * constructor. All writes end in WriteRaw, which appends to m_buf; reads test the bytes left
 * through Need or CheckAvailable before they move m_pos. Numbers are split into bytes by shifts,
 * so the result does not depend on the machine's byte order. Values carry no type tags, so a
 * reader must ask for them in the order and types in which they were written.
 */
#include "base/Archive.h"

#include <cstring>

#include "base/Cp1251.h"
#include "base/StringTable.h"

wxString CArchiveException::UserText() { return LoadStr(IDS_FILE_DAMAGED); }

CArchive::CArchive() : m_mode(store) {}

CArchive::CArchive(std::vector<uint8_t> bytes) : m_mode(load), m_buf(std::move(bytes)) {}

CArchive::CArchive(const void* data, size_t size)
    : m_mode(load), m_buf(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

void CArchive::WriteRaw(const void* data, size_t size) {
    if (m_mode != store) throw CArchiveException(CArchiveException::badSchema, "archive is not storing");
    const auto* p = static_cast<const uint8_t*>(data);
    m_buf.insert(m_buf.end(), p, p + size);
}

void CArchive::WriteWord(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    WriteRaw(b, 2);
}

void CArchive::WriteDword(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    WriteRaw(b, 4);
}

void CArchive::WriteInt64(int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    WriteDword(static_cast<uint32_t>(u));
    WriteDword(static_cast<uint32_t>(u >> 32));
}

void CArchive::WriteFloat(float v) {
    uint32_t u;
    // Copying the bit pattern keeps the value exact; a cast would convert it to an integer.
    std::memcpy(&u, &v, 4);
    WriteDword(u);
}

void CArchive::WriteDouble(double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    WriteInt64(static_cast<int64_t>(u));
}

// Comparing with the bytes left, instead of adding size to m_pos, cannot overflow. Callers test
// before they move, so a failed test leaves the position where it was.
void CArchive::Need(size_t size) const {
    if (m_mode != load) throw CArchiveException(CArchiveException::badSchema, "archive is not loading");
    if (size > Remaining()) throw CArchiveException(CArchiveException::endOfFile, "unexpected end of archive");
}

void CArchive::ReadRaw(void* data, size_t size) {
    Need(size);
    // An empty buffer may have a null data pointer, which memcpy must not get even for zero bytes.
    if (size) std::memcpy(data, m_buf.data() + m_pos, size);
    m_pos += size;
}

std::vector<uint8_t> CArchive::ReadBytes(size_t size) {
    Need(size);
    std::vector<uint8_t> out(m_buf.begin() + static_cast<std::ptrdiff_t>(m_pos),
                             m_buf.begin() + static_cast<std::ptrdiff_t>(m_pos + size));
    m_pos += size;
    return out;
}

void CArchive::Skip(size_t size) {
    Need(size);
    m_pos += size;
}

uint8_t CArchive::ReadByte() {
    Need(1);
    return m_buf[m_pos++];
}

uint16_t CArchive::ReadWord() {
    Need(2);
    const uint16_t v = static_cast<uint16_t>(m_buf[m_pos] | (m_buf[m_pos + 1] << 8));
    m_pos += 2;
    return v;
}

uint32_t CArchive::ReadDword() {
    Need(4);
    const uint32_t v = static_cast<uint32_t>(m_buf[m_pos]) | (static_cast<uint32_t>(m_buf[m_pos + 1]) << 8) |
                       (static_cast<uint32_t>(m_buf[m_pos + 2]) << 16) |
                       (static_cast<uint32_t>(m_buf[m_pos + 3]) << 24);
    m_pos += 4;
    return v;
}

int64_t CArchive::ReadInt64() {
    // Tested for the whole value, so a cut one does not leave the position after its first half.
    Need(8);
    // Two statements fix the order of the reads, low half first; within one expression it would be
    // unspecified.
    const uint64_t lo = ReadDword();
    const uint64_t hi = ReadDword();
    return static_cast<int64_t>(lo | (hi << 32));
}

float CArchive::ReadFloat() {
    const uint32_t u = ReadDword();
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

double CArchive::ReadDouble() {
    const auto u = static_cast<uint64_t>(ReadInt64());
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// 254 is written as FE, 255 as FF FF 00. 65534 already takes the 32-bit form, FF FF FF FE FF 00
// 00, because 0xFFFE in the 16-bit place marks wide text.
void CArchive::WriteStringLength(size_t n) {
    if (n < 0xFF) {
        WriteByte(static_cast<uint8_t>(n));
    } else if (n < 0xFFFE) {
        WriteByte(0xFF);
        WriteWord(static_cast<uint16_t>(n));
    } else {
        // 0xFFFFFFFF is excluded too, since ReadStringLength takes it as the sign of a 64-bit
        // length.
        if (n > 0xFFFFFFFEu) throw CArchiveException(CArchiveException::badString, "text too long for the archive");
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDword(static_cast<uint32_t>(n));
    }
}

void CArchive::WriteString(const wxString& text) {
    std::string bytes;
    if (cp1251::EncodeExact(text, bytes)) {
        WriteStringLength(bytes.size());
        WriteRaw(bytes.data(), bytes.size());
        return;
    }
    // A character the code page lacks: the whole text in 16-bit characters,
    // one beyond them as its surrogate pair.
    std::vector<uint8_t> units;
    units.reserve(text.length() * 2);
    const auto put = [&units](uint32_t unit) {
        units.push_back(static_cast<uint8_t>(unit));
        units.push_back(static_cast<uint8_t>(unit >> 8));
    };
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const uint32_t ch = (*it).GetValue();
        if (ch < 0x10000) {
            put(ch);
        } else {
            // U+1F600 less 0x10000 is 0xF600: its upper bits give D83D and its low ten bits DE00.
            put(0xD800 + ((ch - 0x10000) >> 10));
            put(0xDC00 + ((ch - 0x10000) & 0x3FF));
        }
    }
    WriteByte(0xFF);
    WriteWord(0xFFFE);
    // The length counts 16-bit units, so a surrogate pair counts as two.
    WriteStringLength(units.size() / 2);
    WriteRaw(units.data(), units.size());
}

// The caller must pass wide as false. It turns true at the marker, and a second marker throws, so
// the recursion goes one level deep at most.
uint64_t CArchive::ReadStringLength(bool& wide) {
    const uint8_t b = ReadByte();
    if (b < 0xFF) return b;
    const uint16_t w = ReadWord();
    if (w == 0xFFFE) {
        // 16-bit characters follow, with their own length in the same forms.
        if (wide) throw CArchiveException(CArchiveException::badString, "repeated wide-text marker");
        wide = true;
        return ReadStringLength(wide);
    }
    if (w < 0xFFFF) return w;
    const uint32_t d = ReadDword();
    if (d < 0xFFFFFFFFu) return d;
    // WriteStringLength does not produce this form. A negative value becomes a huge unsigned one,
    // which CheckAvailable then rejects.
    return static_cast<uint64_t>(ReadInt64());
}

wxString CArchive::ReadString() {
    bool wide = false;
    const uint64_t length = ReadStringLength(wide);
    if (!wide) {
        // The check must precede the narrowing to size_t and the move of m_pos, as the length
        // comes straight from the data.
        CheckAvailable(length, 1);
        const char* p = reinterpret_cast<const char*>(m_buf.data() + m_pos);
        m_pos += static_cast<size_t>(length);
        return cp1251::Decode(p, static_cast<size_t>(length));
    }
    CheckAvailable(length, 2);
    std::wstring w;
    w.reserve(static_cast<size_t>(length));
    for (uint64_t i = 0; i < length; ++i) {
        uint32_t ch = ReadWord();
        // Surrogate pairs of the 16-bit form become one character.
        if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < length) {
            // The next unit is looked at without moving on; i + 1 < length ensures that its two
            // bytes were covered by the check above. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. A surrogate without its partner is kept as it is.
            const uint16_t lo = static_cast<uint16_t>(m_buf[m_pos] | (m_buf[m_pos + 1] << 8));
            if (lo >= 0xDC00 && lo < 0xE000) {
                m_pos += 2;
                ++i;
                ch = 0x10000 + ((ch - 0xD800) << 10) + (lo - 0xDC00);
            }
        }
        w.push_back(static_cast<wchar_t>(ch));
    }
    return wxString(w);
}

void CArchive::WriteTime(int64_t seconds) {
    WriteDword(kTimeMarker);
    WriteInt64(seconds);
}

int64_t CArchive::ReadTime() {
    const uint32_t first = ReadDword();
    if (first == kTimeMarker) return ReadInt64();
    // The cast extends the sign, so 0xFFFFFFFF is -1, one second before 1970.
    return static_cast<int32_t>(first);
}

void CArchive::WriteCount(uint32_t count) {
    // 65534 still fits the short form; 65535 is the escape value and is followed by the full
    // count.
    if (count < 0xFFFF) {
        WriteWord(static_cast<uint16_t>(count));
    } else {
        WriteWord(0xFFFF);
        WriteDword(count);
    }
}

uint32_t CArchive::ReadCount() {
    const uint16_t w = ReadWord();
    if (w != 0xFFFF) return w;
    return ReadDword();
}

void CArchive::CheckAvailable(uint64_t count, size_t elementSize) const {
    if (m_mode != load) throw CArchiveException(CArchiveException::badSchema, "archive is not loading");
    const uint64_t left = Remaining();
    if (elementSize == 0) elementSize = 1;
    // Dividing avoids the overflow that count * elementSize could have. With 10 bytes left and
    // elements of 4, a count of 2 passes and 3 throws. A size of 0 was raised to 1, which also
    // keeps the divisor valid.
    if (count > left / elementSize)
        throw CArchiveException(CArchiveException::badCount, "count larger than the bytes left");
}

int32_t CArchive::ReadCheckedCount(size_t elementSize) {
    const int32_t count = ReadInt();
    // Must come before the cast, which would turn a negative count into a huge one.
    if (count < 0) throw CArchiveException(CArchiveException::badCount, "negative count");
    CheckAvailable(static_cast<uint64_t>(count), elementSize);
    return count;
}
