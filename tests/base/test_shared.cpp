/*
 * Checks three small shared services: texts looked up by number, the mapping of command numbers
 * into the range wxWidgets accepts, and message boxes answered by a script instead of a user.
 */
#include <gtest/gtest.h>

#include "base/CommandIds.h"
#include "base/Prompt.h"
#include "base/StringTable.h"

TEST(StringTable, TextsByNumber) {
    EXPECT_EQ(LoadStr(57344), wxString::FromUTF8("Талверо"));
    EXPECT_EQ(LoadStr(209), wxString::FromUTF8("-нет-"));
    EXPECT_EQ(LoadStr(224), wxString::FromUTF8("Для завершения работы с программой необходимо остановить запись."));
    EXPECT_TRUE(LoadStr(1).empty());
    EXPECT_EQ(FormatMessageStr(193, "a.stg"), wxString::FromUTF8("Удалить a.stg ?"));
    EXPECT_EQ(LoadStr(129).Left(2), "\n\n");
}

TEST(CommandIds, MappingIsReversibleAndFitsWx) {
    // Numbers such as 40000 and 57600 lie above 32767, so they must be moved into the range and
    // still come back unchanged.
    for (int logical : {33105, 40000, 40419, 50000, 51000, 57600, int(cmd::ID_APP_ABOUT), int(cmd::ID_VIEW_STATUS_BAR)}) {
        const int wx = cmd::ToWx(logical);
        EXPECT_GE(wx, 6000) << logical;
        EXPECT_LE(wx, 32767) << logical;
        EXPECT_EQ(cmd::FromWxCommand(wx), logical);
    }
    EXPECT_EQ(cmd::ToWx(2874), 2874);  // dialog controls unchanged
}

TEST(Prompt, ServiceAddsWarningIconAndAnswersFromScript) {
    CScriptedPrompt script;
    CPromptScope scope(&script);
    script.Queue(IDYES);
    EXPECT_EQ(TalveroMessageBox("Удалить?", MB_YESNO), IDYES);
    // The one queued answer is used up by now, so the script falls back to OK here and to Cancel
    // for the next box.
    EXPECT_EQ(TalveroMessageBox(224), IDOK);
    EXPECT_EQ(TalveroMessageBox("x", MB_OKCANCEL | MB_ICONERROR), IDCANCEL);
    ASSERT_EQ(script.Prompts().size(), 3u);
    // The warning icon is added only where the caller gave none; the error icon of the third
    // prompt stays alone.
    EXPECT_EQ(script.Prompts()[0].style, unsigned(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(script.Prompts()[1].text, LoadStr(224));
    EXPECT_EQ(script.Prompts()[2].style, unsigned(MB_OKCANCEL | MB_ICONERROR));
}
