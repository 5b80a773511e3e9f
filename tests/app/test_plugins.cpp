/*
 * Checks how a plugin manager lists the programs and libraries of a folder and runs them by
 * command id. Apart from the version check, each test builds a temporary folder, puts description
 * text beside its entries and scans it; the scan gives out the ids, so it has to come before a
 * run. A run may first ask a save callback for the path of the current document, then starts a
 * program through the launcher or calls ShowDlg inside a library. One test starts a real program
 * and reads what it wrote, while the later ones swap the launcher for a counter or recorder.
 */
#include <gtest/gtest.h>

#include "app/Plugins.h"
#include "base/Cp1251.h"
#include "base/Logger.h"
#include "base/StringTable.h"
#include "helpers/EnvScope.h"
#include "helpers/PluginFolder.h"

namespace {


// The cases fit a rule that drops the last two parts, with commas and dots both separating: four
// parts leave two, "1.2.3" leaves only "1", and two or fewer leave an empty string.
TEST(Plugins, ShortVersionKeepsTheFirstTwoParts) {
    const struct {
        const char* version;
        const char* expected;
    } cases[] = {
        {"1, 2, 3, 4", "1.2"}, {"10,20,30,40", "10.20"}, {"1.2.3", "1"}, {"1, 2", ""}, {"7", ""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CPluginManager::ShortVersion(c.version), c.expected) << c.version;
}

TEST(Plugins, ScanListsDescribedProgramsInNameOrderWithIdsFrom50000) {
    TempDir dir;
    CPluginFolder ext(dir);
    // Added before a-tool, so that creation order can't pass for name order.
    ext.AddProgram("b-tool", dir.Path() / "b.out");
    ext.Describe("b-tool", "FileDescription=Tool\nFileVersion=1, 2, 3, 4\n");
    ext.AddProgram("a-tool", dir.Path() / "a.out");
    ext.Describe("a-tool", "FileDescription=Отчёт в Excel\r\nFileVersion=2, 0\r\nComments=SAVE_SINGLE\r\n");
    ext.AddProgram("undescribed", dir.Path() / "u.out");
    // Described but without execute permission, so it must stay off the list, as must a program
    // without a description and a description without a file.
    std::ofstream(ext.Path() / "readme.txt") << "not a program";
    ext.Describe("readme.txt", "FileDescription=Text\nFileVersion=1, 0, 0, 0\n");
    ext.Describe("missing", "FileDescription=Gone\n");

    CPluginManager plugins;
    plugins.ScanTools(ext.Str());
    const std::vector<CPlugin>& list = plugins.GetPlugins();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].m_strFileName, "a-tool");
    EXPECT_EQ(list[0].m_strMenuText, U("Отчёт в Excel "));  // a two-part version leaves nothing
    EXPECT_EQ(list[0].m_strComments, "SAVE_SINGLE");
    EXPECT_EQ(list[0].m_nCommandId, 50000);
    EXPECT_EQ(list[1].m_strMenuText, "Tool 1.2");
    EXPECT_EQ(list[1].m_nCommandId, 50001);
    EXPECT_EQ(list[1].m_strPath, ext.Str() + "b-tool");
    EXPECT_TRUE(list[1].m_strComments.empty());
}

TEST(Plugins, SaveSingleProgramGetsTheSavedPathAsOneArgument) {
    TempDir dir;
    CPluginFolder ext(dir);
    const auto out = dir.Path() / "args.out";
    ext.AddProgram("tool", out);
    ext.Describe("tool", "FileDescription=Tool\nFileVersion=1, 2, 3, 4\nComments=SAVE_SINGLE\n");
    CPluginManager plugins;
    plugins.ScanTools(ext.Str());
    // Spaces, both kinds of quotes, $( ) and a semicolon would split or alter the path if a shell
    // ever parsed it.
    const wxString saved = U("/data/проба \"12\" 'b' $(x) ; x.stg");
    int saves = 0;
    plugins.SetSaveActive([&](wxString& path) {
        ++saves;
        path = saved;
        return CPluginManager::Saved;
    });
    plugins.RunPlugin(50000);
    EXPECT_EQ(saves, 1);
    // The program runs as a separate process, so its output has to be waited for; the leading 1 is
    // the argument count.
    EXPECT_EQ(CPluginFolder::WaitForFile(out), "1\n" + std::string(saved.utf8_str().data()) + "\n");
}

TEST(Plugins, FailedSaveStartsNothingAndNoDocumentPassesNoArgument) {
    TempDir dir;
    CPluginFolder ext(dir);
    ext.AddProgram("tool", dir.Path() / "unused");
    ext.Describe("tool", "FileDescription=Tool\nFileVersion=1, 2, 3, 4\nComments=SAVE_SINGLE\n");
    CPluginManager plugins;
    plugins.ScanTools(ext.Str());
    std::vector<std::vector<wxString>> started;
    plugins.SetLauncher([&](const std::vector<wxString>& argv) {
        started.push_back(argv);
        return true;
    });
    plugins.SetSaveActive([](wxString&) { return CPluginManager::SaveFailed; });
    plugins.RunPlugin(50000);
    EXPECT_TRUE(started.empty());
    plugins.SetSaveActive([](wxString&) { return CPluginManager::NoActiveDocument; });
    plugins.RunPlugin(50000);
    plugins.RunPlugin(50001);  // no such tool
    // Of three runs only the one without an active document starts the tool, and its argv holds
    // the program path alone.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], std::vector<wxString>{ext.Str() + "tool"});
}

TEST(Plugins, LibraryWithShowDlgIsCalledAndNeverStarted) {
    TempDir dir;
    CPluginFolder ext(dir);
    ext.CopyLibrary(TALVERO_TEST_PLUGIN, "dialog.so");
    ext.Describe("dialog.so", "FileDescription=Dialog\nFileVersion=3, 1, 0, 0\n");
    const auto out = dir.Path() / "showdlg.out";
    CEnvScope env("TALVERO_TEST_PLUGIN_OUT", out.c_str());
    CPluginManager plugins;
    plugins.ScanTools(ext.Str());
    int launches = 0;
    plugins.SetLauncher([&](const std::vector<wxString>&) { return ++launches, true; });
    ASSERT_EQ(plugins.GetPlugins().size(), 1u);
    EXPECT_EQ(plugins.GetPlugins()[0].m_strMenuText, "Dialog 3.1");
    plugins.RunPlugin(50000);
    plugins.RunPlugin(50000);
    // Read without waiting, because ShowDlg runs within RunPlugin; two runs leave two lines.
    EXPECT_EQ(ReadText(out), "ShowDlg\nShowDlg\n");
    EXPECT_EQ(launches, 0);
}

TEST(Plugins, LibraryWithoutShowDlgIsSkippedWithAWorkLogLine) {
    TempDir dir;
    CPluginFolder ext(dir);
    ext.CopyLibrary(TALVERO_TEST_PLUGIN_PLAIN, "plain.so");
    // SAVE_SINGLE is set so that a save would be counted if it came before the check for ShowDlg.
    ext.Describe("plain.so", "FileDescription=Plain\nFileVersion=1, 0, 0, 0\nComments=SAVE_SINGLE\n");
    CPluginManager plugins;
    plugins.ScanTools(ext.Str());
    int launches = 0, saves = 0;
    plugins.SetLauncher([&](const std::vector<wxString>&) { return ++launches, true; });
    plugins.SetSaveActive([&](wxString&) { return ++saves, CPluginManager::Saved; });
    // The scan lists the library all the same; the missing function only matters when it is run.
    ASSERT_EQ(plugins.GetPlugins().size(), 1u);
    GetLogger().Start();
    // The log may already hold text, so its size in bytes is noted and cut off before decoding
    // from CP1251.
    const size_t start = ReadText(GetLogger().GetPath()).size();
    plugins.RunPlugin(50000);
    const std::string log = cp1251::Decode(ReadText(GetLogger().GetPath()).substr(start)).utf8_string();
    GetLogger().Stop();
    EXPECT_EQ(launches, 0);
    EXPECT_EQ(saves, 0);  // nothing to hand the chromatogram to
    EXPECT_NE(log.find("plain.so не запущено: библиотека не содержит функции ShowDlg"), std::string::npos) << log;
}

TEST(Plugins, LibraryThatCannotBeLoadedDoesNothing) {
    TempDir dir;
    CPluginFolder ext(dir);
    std::ofstream(ext.Path() / "broken.so") << "not a library";
    ext.Describe("broken.so", "FileDescription=Broken\nFileVersion=1, 0, 0, 0\n");
    CPluginManager plugins;
    plugins.ScanTools(ext.Str());
    int launches = 0;
    plugins.SetLauncher([&](const std::vector<wxString>&) { return ++launches, true; });
    ASSERT_EQ(plugins.GetPlugins().size(), 1u);
    plugins.RunPlugin(50000);
    // A library that fails to load must not be started as a program instead.
    EXPECT_EQ(launches, 0);
}

}  // namespace
