// The program's Russian: messages and dates in Russian, numbers with ".".
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <wx/datetime.h>
#include <wx/init.h>
#include <wx/intl.h>

#include "base/Language.h"
#include "base/NumberFormat.h"

TEST(Language, RussianMessagesAndDatesWhileNumbersKeepThePoint) {
    const wxInitializer wx;  // the catalogues are looked up through the application's paths
    ASSERT_TRUE(wx.IsOk());
    const std::string before = std::setlocale(LC_ALL, nullptr);
    {
        CProgramLanguage language;
        const wxArrayString problems = language.Start();
        ASSERT_TRUE(problems.empty()) << problems[0].utf8_string()
                                      << " (scripts/install-deps.sh installs the locale and the catalogues)";
        ASSERT_TRUE(language.IsRussian());
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
        EXPECT_STRNE(std::setlocale(LC_MESSAGES, nullptr), "C");

        // wxWidgets' own texts from its Russian catalogue, dates in the Russian order.
        EXPECT_EQ(wxGetTranslation("Cancel"), wxString::FromUTF8("Отмена"));
        const wxDateTime day(14, wxDateTime::Dec, 2026);
        EXPECT_EQ(day.Format("%x"), "14.12.2026");

        // Every way the program writes or reads a number keeps ".".
        char plain[32];
        std::snprintf(plain, sizeof plain, "%.2f", 1.5);
        EXPECT_STREQ(plain, "1.50");
        EXPECT_EQ(wxString::Format("%.3f", 2.25), "2.250");
        EXPECT_EQ(FormatC("%g", 0.5), "0.5");
        EXPECT_DOUBLE_EQ(std::strtod("3.75", nullptr), 3.75);
        double parsed = 0;
        EXPECT_TRUE(wxString("-1.5e2").ToDouble(&parsed));
        EXPECT_DOUBLE_EQ(parsed, -150.0);
    }
    // Gone with the object: the tests after it get the locale they had.
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

// Without the Russian locale the program goes on in the desktop's language
// and says what is missing (for its work log); numbers keep "." all the same.
TEST(Language, AMissingLocaleIsNamed) {
    const wxInitializer wx;
    ASSERT_TRUE(wx.IsOk());
    const char* old = std::getenv("LOCPATH");
    const std::string saved = old ? old : "";
    setenv("LOCPATH", "/nonexistent-locales", 1);  // the C library finds no locale but "C"
    {
        CProgramLanguage language;
        const wxArrayString problems = language.Start();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_NE(problems[0].Find(wxString::FromUTF8("ru_RU.UTF-8 не установлена")), wxNOT_FOUND) << problems[0].utf8_string();
        EXPECT_FALSE(language.IsRussian());
        EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    }
    if (old)
        setenv("LOCPATH", saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
}
