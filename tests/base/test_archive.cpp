#include <gtest/gtest.h>

#include "base/Archive.h"
#include "base/Cp1251.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

wxString Repeat(wxString piece, size_t n) {
    wxString s;
    for (size_t i = 0; i < n; ++i) s += piece;
    return s;
}

}  // namespace

TEST(Archive, NumbersAreLittleEndian) {
    CArchive ar;
    ar << uint8_t(0x12) << uint16_t(0x3456) << uint32_t(0x789ABCDE) << int32_t(-2) << 1.5f << -2.25;
    const auto& b = ar.Bytes();
    const std::vector<uint8_t> expected = Bytes({0x12, 0x56, 0x34, 0xDE, 0xBC, 0x9A, 0x78, 0xFE, 0xFF, 0xFF, 0xFF,
                                                 0x00, 0x00, 0xC0, 0x3F,  // 1.5f
                                                 0, 0, 0, 0, 0, 0, 0x02, 0xC0});  // -2.25
    EXPECT_EQ(b, expected);

    CArchive in(b);
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    int32_t i32;
    float f;
    double d;
    in >> u8 >> u16 >> u32 >> i32 >> f >> d;
    EXPECT_EQ(u8, 0x12);
    EXPECT_EQ(u16, 0x3456);
    EXPECT_EQ(u32, 0x789ABCDEu);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.25);
    EXPECT_TRUE(in.AtEnd());
}

// Each length form of a text, with the exact bytes of its length prefix.
TEST(Archive, TextLengthForms) {
    struct Case {
        size_t length;
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Russian letters make sure the body is CP1251, one byte per character.
        const wxString text = Repeat(wxString::FromUTF8("Ж"), c.length);
        CArchive ar;
        ar << text;
        const auto& b = ar.Bytes();
        ASSERT_EQ(b.size(), c.prefix.size() + c.length);
        EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), b.begin()));
        if (c.length) {
            EXPECT_EQ(b.back(), 0xC6);  // Ж in CP1251
        }
        CArchive in(b);
        wxString back;
        in >> back;
        EXPECT_EQ(back, text);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(Archive, ReadsSixteenBitCharacterForm) {
    // 0xFF 0xFFFE marks 16-bit characters; then the length (3) and UTF-16LE.
    CArchive in(Bytes({0xFF, 0xFE, 0xFF, 0x03, 0x1F, 0x04, 0x40, 0x04, 0x21, 0x00, 0x07}));
    EXPECT_EQ(in.ReadString(), wxString::FromUTF8("Пр!"));
    EXPECT_EQ(in.ReadByte(), 7);
}

// A text with a character that code page 1251 lacks goes whole into the
// 16-bit form (length in 16-bit units, in the same forms), a character beyond
// them as its surrogate pair; it reads back whole.
TEST(Archive, TextsTheCodePageLacksGoInSixteenBitForm) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;  // empty: only the prefix is checked
        std::vector<uint8_t> prefix;
    };
    const Case cases[] = {
        {"α-пин", Bytes({0xFF, 0xFE, 0xFF, 5, 0xB1, 0x03, 0x2D, 0x00, 0x3F, 0x04, 0x38, 0x04, 0x3D, 0x04}), {}},
        {"ü", Bytes({0xFF, 0xFE, 0xFF, 1, 0xFC, 0x00}), {}},
        {"Ж𝛼", Bytes({0xFF, 0xFE, 0xFF, 3, 0x16, 0x04, 0x35, 0xD8, 0xFC, 0xDE}), {}},
        {nullptr, {}, Bytes({0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01, 0xB2, 0x03})},  // 300 × β
    };
    for (const Case& c : cases) {
        const wxString text = c.text ? wxString::FromUTF8(c.text) : Repeat(wxString::FromUTF8("β"), 300);
        SCOPED_TRACE(text.utf8_string());
        CArchive ar;
        ar << text << uint8_t(7);
        if (!c.bytes.empty()) {
            std::vector<uint8_t> expected = c.bytes;
            expected.push_back(7);
            EXPECT_EQ(ar.Bytes(), expected);
        } else {
            EXPECT_TRUE(std::equal(c.prefix.begin(), c.prefix.end(), ar.Bytes().begin()));
            EXPECT_EQ(ar.Bytes().size(), c.prefix.size() - 2 + 2 * text.length() + 1);
        }
        CArchive in(ar.Bytes());
        EXPECT_EQ(in.ReadString(), text);
        EXPECT_EQ(in.ReadByte(), 7);
    }
}

TEST(Archive, DateTimeForms) {
    CArchive ar;
    ar.WriteTime(1700000000LL);
    EXPECT_EQ(ar.Bytes(), Bytes({0x0A, 0x00, 0x00, 0x80, 0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0}));
    CArchive in(ar.Bytes());
    EXPECT_EQ(in.ReadTime(), 1700000000LL);

    // Another first word is a plain signed 32-bit count of seconds.
    CArchive old(Bytes({0x00, 0xF1, 0x53, 0x65}));
    EXPECT_EQ(old.ReadTime(), 1700000000LL);
    CArchive negative(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(negative.ReadTime(), -1);
}

TEST(Archive, DamagedStreamsAreRejected) {
    // A truncated value.
    {
        CArchive in(Bytes({0x01, 0x02, 0x03}));
        EXPECT_THROW(in.ReadDword(), CArchiveException);
    }
    // A text claiming 4 GB in a 10-byte stream: rejected before allocating.
    {
        CArchive in(Bytes({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'}));
        try {
            in.ReadString();
            FAIL() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.GetCause(), CArchiveException::badCount);
        }
    }
    // A wide text whose byte count exceeds the stream.
    {
        CArchive in(Bytes({0xFF, 0xFE, 0xFF, 0x05, 'a', 0}));
        EXPECT_THROW(in.ReadString(), CArchiveException);
    }
    // Counts of elements checked against what is left.
    {
        CArchive in(Bytes({0x10, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_THROW(in.ReadCheckedCount(8), CArchiveException);
    }
    {
        CArchive in(Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
        EXPECT_THROW(in.ReadCheckedCount(1), CArchiveException);
    }
    {
        CArchive in(Bytes({0x02, 0x00, 0x00, 0x00, 1, 2}));
        EXPECT_EQ(in.ReadCheckedCount(1), 2);
    }
}

TEST(Archive, CountForms) {
    CArchive ar;
    ar.WriteCount(3);
    ar.WriteCount(0x12345);
    EXPECT_EQ(ar.Bytes(), Bytes({0x03, 0x00, 0xFF, 0xFF, 0x45, 0x23, 0x01, 0x00}));
    CArchive in(ar.Bytes());
    EXPECT_EQ(in.ReadCount(), 3u);
    EXPECT_EQ(in.ReadCount(), 0x12345u);
}
