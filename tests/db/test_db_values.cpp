// Values between the program and the engine: the order of names without
// regard to case, date-times as text, texts bound and read back. Each is
// checked against the plain way of the library (wxString, wxDateTime) that
// the journal's rows were written and read with so far.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <time.h>

#include <string>
#include <vector>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "db/DaoDatabase.h"
#include "helpers/EnvScope.h"

namespace {

// An in-memory database with the program's collation.
class CMemoryDb {
public:
    CMemoryDb() {
        sqlite3_open(":memory:", &m_db);
        RegisterNoCaseCollation(m_db);
    }
    ~CMemoryDb() { sqlite3_close(m_db); }
    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// The order of two byte strings as the collation had it: ASCII compared in
// place up to the first other byte, then both texts through wxString.
int ReferenceOrder(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ca = a[i], cb = b[i];
        if (ca >= 0x80 || cb >= 0x80)
            return cp1251::CompareNoCase(wxString::FromUTF8(a.data(), a.size()), wxString::FromUTF8(b.data(), b.size()));
        const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) return la < lb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += FormatCStd("%02X", c);
    return out;
}

}  // namespace

// The collation orders every pair of texts as before: Russian and other
// letters in both cases, characters outside code page 1251, a zero byte, and
// texts that are not UTF-8 (which read as empty), also where the difference
// lies before the damaged part.
TEST(DbValues, CollationOrdersAsWxStringsDo) {
    using namespace std::string_literals;
    const std::vector<std::string> texts = {
        ""s, "a"s, "A"s, "ab"s, "aB"s, "Ab"s, "b"s, "Метан"s, "МЕТАН"s, "метан"s, "Метан2"s, "метаН 1"s, "Ёлка"s,
        "ёлка"s, "елка"s, "Їжак"s, "їжак"s, "Ґ"s, "ґ"s, "Ў"s, "ў"s, "№5"s, "–"s, "€"s, "😀"s, "Σ"s, "σ"s, "À"s, "à"s,
        "a\0b"s, "Мет\0ан"s, "\xC0\xAF"s, "\xE0\x80\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s, "\xD0"s,
        "Ме\x80"s, "Ме\xD1"s, "\xFF"s, "aa\xFF"s, "ab\xD0\x9F\xFF"s, "\xEF\xBF\xBF"s, "Пункт 7"s, "ПУНКТ 7"s,
        "пункт 17"s};
    CMemoryDb db;
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db.Handle(),
                                 "SELECT CASE WHEN ?1 < ?2 COLLATE RUNOCASE THEN -1 WHEN ?1 = ?2 COLLATE RUNOCASE THEN 0 "
                                 "ELSE 1 END",
                                 -1, &st, nullptr),
              SQLITE_OK);
    for (const std::string& a : texts)
        for (const std::string& b : texts) {
            sqlite3_reset(st);
            sqlite3_bind_text(st, 1, a.data(), static_cast<int>(a.size()), SQLITE_STATIC);
            sqlite3_bind_text(st, 2, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(st, 0), ReferenceOrder(a, b)) << Hex(a) << " " << Hex(b);
        }
    sqlite3_finalize(st);
}

// Texts go to the engine as wxString::utf8_str() makes them and come back as
// wxString::FromUTF8 reads them, characters outside UTF-8 and bytes that are
// not UTF-8 included.
TEST(DbValues, TextsBoundAndReadAsWxStringsDo) {
    CMemoryDb db;
    wxString surrogate = "a";
    surrogate += wxUniChar(0xD800);
    const std::vector<wxString> texts = {"", "abc", wxString::FromUTF8("Пункт отбора №5 – ёлка"), wxString::FromUTF8("😀Σ€"),
                                         wxString("a\0b", 3), surrogate};
    CDbStatement hex(db.Handle(), CSqlQuery{"SELECT hex(?), ?", std::vector<CDbValue>(2)});
    for (const wxString& t : texts) {
        hex.Bind({CDbValue{t}, CDbValue{t}});
        ASSERT_TRUE(hex.Step());
        const wxScopedCharBuffer expected = t.utf8_str();
        EXPECT_EQ(std::get<wxString>(hex.Column(0)).utf8_string(), Hex(std::string(expected.data(), expected.length())));
        EXPECT_EQ(std::get<wxString>(hex.Column(1)), wxString::FromUTF8(expected.data(), expected.length()));
    }
    for (const char* bytes : {"C0AF", "E080AF", "EDA080", "F4908080", "D0", "4D45FF", "00D09F"}) {
        CDbStatement read(db.Handle(), CSqlQuery{wxString::Format("SELECT CAST(x'%s' AS TEXT)", bytes), {}});
        ASSERT_TRUE(read.Step());
        std::string raw;
        for (size_t i = 0; bytes[i]; i += 2) raw.push_back(static_cast<char>(std::stoi(std::string(bytes + i, 2), nullptr, 16)));
        EXPECT_EQ(std::get<wxString>(read.Column(0)), wxString::FromUTF8(raw.data(), raw.size())) << bytes;
    }
}

// Dates read from rows give the times wxDateTime gives, in time zones with
// changes of the clock at 2:00, at midnight, at 24:00, by half an hour and
// back from 0:30 (midnight shown twice), on the days of the changes and
// around them; written dates are the text of the local time.
TEST(DbValues, DatesReadAsWxDateTimeReadsThem) {
    for (const char* tz : {"UTC0", "MSK-3MSD,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0", "<-03>3<-02>,M10.3.0/0,M2.3.0/0",
                           "<+03>-3<+04>,M3.5.0/24,M10.5.0/24", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
                           "<+01>-1<+02>,M3.5.0,M10.5.0/0:30"}) {
        CTimeZoneScope zone(tz);
        CDbDayTimes days;
        int checked = 0;
        for (int year : {2010, 2024})
            for (int month = 1; month <= 12; ++month)
                for (int day = 1; day <= wxDateTime::GetNumberOfDays(wxDateTime::Month(month - 1), year); ++day)
                    for (const char* time : {"00:00:00", "00:30:00", "01:30:00", "02:00:00", "02:30:00", "03:30:00",
                                             "12:00:00", "23:00:00", "23:30:00", "23:59:59"}) {
                        const wxString text = FormatC("%04d-%02d-%02d %s", year, month, day, time);
                        const wxDateTime plain = DbParseDate(text), cached = DbParseDate(text, &days);
                        ASSERT_EQ(plain.IsValid(), cached.IsValid()) << tz << " " << text;
                        ASSERT_EQ(plain.GetValue(), cached.GetValue()) << tz << " " << text;
                        const wxDateTime::Tm tm = plain.GetTm();
                        ASSERT_EQ(DbDateText(plain), FormatC("%04d-%02d-%02d %02d:%02d:%02d", tm.year, tm.mon + 1, tm.mday,
                                                             tm.hour, tm.min, tm.sec));
                        ++checked;
                    }
        EXPECT_EQ(checked, 7310) << tz;
    }
    EXPECT_EQ(DbParseDate("2024-02-30 10:00:00").IsValid(), false);
    EXPECT_EQ(DbDateText(wxDateTime(1, wxDateTime::Jan, 12345)), "12345-01-01 00:00:00");
}
