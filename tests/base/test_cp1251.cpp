#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/Cp1251.h"

TEST(Cp1251, EveryByteRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    const wxString text = cp1251::Decode(all);
    ASSERT_EQ(text.length(), 256u);
    EXPECT_EQ(cp1251::Encode(text), all);
    // The unassigned code 0x98 maps to U+0098 and back.
    EXPECT_EQ(cp1251::ToUnicode(0x98), wchar_t(0x98));
}

TEST(Cp1251, MatchesPythonCodec) {
    // Independent reference: Python's cp1251 codec for every assigned byte.
    FILE* p = popen(TALVERO_PYTHON " -c \"import sys; sys.stdout.write(','.join("
                    "str(ord(bytes([i]).decode('cp1251'))) if i != 0x98 else '152' for i in range(256)))\"",
                    "r");
    ASSERT_NE(p, nullptr);
    char buf[4096] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    ASSERT_GT(n, 0u);
    std::string s(buf, n);
    size_t pos = 0;
    for (int i = 0; i < 256; ++i) {
        const size_t comma = s.find(',', pos);
        const unsigned long code = std::stoul(s.substr(pos, comma - pos));
        EXPECT_EQ(static_cast<unsigned long>(cp1251::ToUnicode(static_cast<unsigned char>(i))), code) << i;
        pos = comma + 1;
    }
}

TEST(Cp1251, CharactersOutsideBecomeQuestionMarks) {
    EXPECT_EQ(cp1251::Encode(wxString::FromUTF8("a€ж☃")), std::string("a\x88\xE6?"));
}

// A text file stays code page 1251 while every character has a byte there;
// one that holds another goes whole into UTF-8 after its byte-order mark.
// Either reads back whole.
TEST(Cp1251, TextFilesKeepEveryCharacter) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    const Case cases[] = {
        {"Метан\r\n", "\xCC\xE5\xF2\xE0\xED\r\n"},
        {"", ""},
        {"α-пинен", "\xEF\xBB\xBF\xCE\xB1-\xD0\xBF\xD0\xB8\xD0\xBD\xD0\xB5\xD0\xBD"},
        {"Müller 𝛼", "\xEF\xBB\xBFM\xC3\xBCller \xF0\x9D\x9B\xBC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const wxString text = wxString::FromUTF8(c.text);
        const std::string bytes = cp1251::EncodeTextFile(text);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(cp1251::DecodeTextFile(bytes.data(), bytes.size()), text);
    }
    // A half of a surrogate pair has no UTF-8: it goes out as U+FFFD.
    const wxString lone = wxString(L"\u03B1") + wxUniChar(0xD800);
    EXPECT_EQ(cp1251::EncodeTextFile(lone), "\xEF\xBB\xBF\xCE\xB1\xEF\xBF\xBD");
}

TEST(Cp1251, RussianCaseFolding) {
    const wxString upper = wxString::FromUTF8("ЁЛКА");
    const wxString lower = wxString::FromUTF8("ёлка");
    EXPECT_TRUE(cp1251::EqualsNoCase(upper, lower));
    EXPECT_EQ(cp1251::FoldCase(upper), lower);
    EXPECT_EQ(cp1251::UpperCase(lower), upper);
    EXPECT_FALSE(cp1251::EqualsNoCase(wxString::FromUTF8("елка"), lower));  // е is not ё
    EXPECT_TRUE(cp1251::EqualsNoCase(wxString::FromUTF8("Metan ЇЄІЎҐ"), wxString::FromUTF8("METAN їєіўґ")));
    EXPECT_LT(cp1251::CompareNoCase(wxString::FromUTF8("азот"), wxString::FromUTF8("Бутан")), 0);
    EXPECT_LT(cp1251::CompareNoCase(wxString::FromUTF8("Бут"), wxString::FromUTF8("бутан")), 0);
    EXPECT_GT(cp1251::CompareNoCase(wxString::FromUTF8("метан"), wxString::FromUTF8("Methane")), 0);
}
