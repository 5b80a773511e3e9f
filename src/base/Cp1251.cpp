/*
 * Converts text between Unicode and one-byte code page 1251 and compares it without regard to
 * case. ToUnicode and FromUnicode are the base: encoding to the code page, decoding from it and
 * folding go character by character through them. Case changes map a character to its byte, look
 * that byte up in a 256-entry table and map it back, so a character outside the code page keeps
 * its case. The tables are built at first use and not changed afterwards, the upper-case one being
 * derived from the lower-case one.
 */
#include "base/Cp1251.h"

#include <array>
#include <cstring>

namespace cp1251 {
namespace {

// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F.
constexpr wchar_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// UTF-8 of every character; a lone half of a surrogate pair, which has no
// UTF-8, becomes U+FFFD.
std::string Utf8(const wxString& text) {
    std::string out;
    out.reserve(text.length() * 2);
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        unsigned long c = (*it).GetValue();
        if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The lead byte carries the high bits and each following byte six more: U+0416 splits
            // into 0x10 and 0x16, hence D0 96.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Lower-case byte of each CP1251 byte under the Russian character rules.
std::array<unsigned char, 256> MakeLowerTable() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    for (int i = 'A'; i <= 'Z'; ++i) t[i] = static_cast<unsigned char>(i + 32);
    for (int i = 0xC0; i <= 0xDF; ++i) t[i] = static_cast<unsigned char>(i + 32);
    // Capitals whose small letters lie at no common distance, as {capital, small}; 0xA8 (Ё) goes
    // to 0xB8 (ё).
    const unsigned char pairs[][2] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
                                      {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
                                      {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
                                      {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    for (const auto& p : pairs) t[p[0]] = p[1];
    return t;
}

const std::array<unsigned char, 256>& LowerTable() {
    // A function-local static is built once, even when several threads arrive together, and is
    // ready for whichever caller comes first.
    static const auto table = MakeLowerTable();
    return table;
}

std::array<unsigned char, 256> MakeUpperTable() {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
    const auto& lower = LowerTable();
    // Turns the lower-case table round. No two capitals share a small letter, so no entry is
    // written twice; bytes without a capital keep themselves.
    for (int i = 0; i < 256; ++i)
        if (lower[i] != i) t[lower[i]] = static_cast<unsigned char>(i);
    return t;
}

}  // namespace

wchar_t ToUnicode(unsigned char byte) {
    if (byte < 0x80) return byte;
    // This block is laid out as in Unicode: 0xC6 becomes 0x0410 + 6 = U+0416.
    if (byte >= 0xC0) return static_cast<wchar_t>(0x0410 + (byte - 0xC0));
    return kHigh[byte - 0x80];
}

bool FromUnicode(wchar_t ch, unsigned char& byte) {
    if (ch < 0x80) {
        byte = static_cast<unsigned char>(ch);
        return true;
    }
    if (ch >= 0x0410 && ch <= 0x044F) {
        byte = static_cast<unsigned char>(0xC0 + (ch - 0x0410));
        return true;
    }
    // Whatever is left can only sit in the 64 irregular places. When none matches, byte is not
    // written, so callers must look at the result first.
    for (int i = 0; i < 64; ++i) {
        if (kHigh[i] == ch) {
            byte = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

std::string Encode(const wxString& text) {
    std::string out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        unsigned char b;
        out.push_back(FromUnicode(static_cast<wchar_t>((*it).GetValue()), b) ? static_cast<char>(b) : '?');
    }
    return out;
}

bool EncodeExact(const wxString& text, std::string& out) {
    out.clear();
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        unsigned char b;
        if (!FromUnicode(static_cast<wchar_t>((*it).GetValue()), b)) return false;
        out.push_back(static_cast<char>(b));
    }
    return true;
}

std::string EncodeTextFile(const wxString& text) {
    std::string bytes;
    // A failed attempt leaves a partial result in bytes; it is dropped and the whole text is
    // encoded again as UTF-8.
    if (EncodeExact(text, bytes)) return bytes;
    return kUtf8Mark + Utf8(text);
}

wxString DecodeTextFile(const char* bytes, size_t length) {
    const size_t mark = sizeof kUtf8Mark - 1;
    // The length is tested first so that memcmp does not read beyond a shorter input.
    if (length >= mark && std::memcmp(bytes, kUtf8Mark, mark) == 0)
        return wxString::FromUTF8(bytes + mark, length - mark);
    return Decode(bytes, length);
}

wxString Decode(const char* bytes, size_t length) {
    std::wstring w;
    w.reserve(length);
    for (size_t i = 0; i < length; ++i) w.push_back(ToUnicode(static_cast<unsigned char>(bytes[i])));
    return wxString(w);
}

wxString Decode(const std::string& bytes) { return Decode(bytes.data(), bytes.size()); }

wchar_t FoldChar(wchar_t ch) {
    unsigned char b;
    // U+0416 goes to byte 0xC6, folds to 0xE6 and returns as U+0436; a character without a byte
    // has no entry to look up.
    if (!FromUnicode(ch, b)) return ch;
    return ToUnicode(LowerTable()[b]);
}

wxString FoldCase(const wxString& text) {
    std::wstring w;
    w.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        w.push_back(FoldChar(static_cast<wchar_t>((*it).GetValue())));
    return wxString(w);
}

wxString UpperCase(const wxString& text) {
    static const auto upper = MakeUpperTable();
    std::wstring w;
    w.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        const wchar_t ch = static_cast<wchar_t>((*it).GetValue());
        unsigned char b;
        w.push_back(FromUnicode(ch, b) ? ToUnicode(upper[b]) : ch);
    }
    return wxString(w);
}

// The order follows bytes, not the alphabet: ё folds to 0xB8 and so comes before а at 0xE0.
unsigned long OrderKey(unsigned long ch) {
    // The first 0x500 code points (Latin, Latin-1 and Cyrillic) from a table.
    static const auto table = [] {
        std::array<unsigned short, 0x500> t{};
        for (unsigned long c = 0; c < t.size(); ++c) {
            unsigned char byte;
            const bool inCodePage = FromUnicode(static_cast<wchar_t>(c), byte);
            // Adding 256 puts a character without a byte behind every folded byte: ß, U+00DF, gets
            // 256 + 223 = 479. The largest possible entry, 256 + 0x4FF, still fits an unsigned
            // short.
            t[c] = static_cast<unsigned short>(inCodePage ? LowerTable()[byte] : 256ul + c);
        }
        return t;
    }();
    if (ch < table.size()) return table[ch];
    unsigned char byte;
    // Some characters beyond the table still have a byte, such as № at U+2116, and must sort by
    // it.
    if (ch <= 0xFFFF && FromUnicode(static_cast<wchar_t>(ch), byte)) return LowerTable()[byte];
    return 256ul + ch;
}

int CompareNoCase(const wxString& a, const wxString& b) {
    wxString::const_iterator ia = a.begin(), ib = b.begin();
    for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
        const unsigned long ka = OrderKey((*ia).GetValue());
        const unsigned long kb = OrderKey((*ib).GetValue());
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    if (ia == a.end() && ib == b.end()) return 0;
    // One text is the beginning of the other here, and the shorter goes first.
    return ia == a.end() ? -1 : 1;
}

}  // namespace cp1251
