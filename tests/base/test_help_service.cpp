#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/filename.h>

#include "base/HelpService.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "helpers/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(HelpService, OpensTopicFilesOfItsFolderOnly) {
    TempDir dir;
    fs::create_directories(dir.Path() / "Html");
    std::ofstream(dir.Path() / "Html" / "Method.html") << "<html></html>";
    std::ofstream(dir.Path() / "index.html") << "<html></html>";
    CHelpService help;
    help.SetFolder(dir.Str());
    std::vector<wxString> opened;
    help.SetOpener([&](const wxString& file, wxString*) {
        opened.push_back(file);
        return true;
    });
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);

    EXPECT_TRUE(help.ShowTopic("Html/Method.html"));
    EXPECT_TRUE(help.ShowTopic(wxString()));
    EXPECT_FALSE(help.ShowTopic("Html/License.html"));
    EXPECT_FALSE(help.ShowTopic("../Html/Method.html"));
    EXPECT_FALSE(help.ShowTopic("Html/../../etc/passwd"));
    EXPECT_FALSE(help.ShowTopic("/etc/passwd"));
    EXPECT_EQ(opened, (std::vector<wxString>{dir.File("Html/Method.html"), dir.File("index.html")}));
    ASSERT_EQ(prompts.Prompts().size(), 4u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Раздел справки «Html/License.html» не найден: справка программы не "
                                           "установлена."));

    // A viewer that cannot be started: its reason is shown.
    prompts.Clear();
    help.SetOpener([](const wxString&, wxString* error) {
        *error = U("программа не установлена");
        return false;
    });
    EXPECT_FALSE(help.ShowTopic("Html/Method.html"));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_TRUE(prompts.Prompts()[0].text.EndsWith(U("программа не установлена")));
}

TEST(HelpService, TopicsAreFoundWhateverTheCaseTheProgramWritesThemIn) {
    TempDir dir;
    fs::create_directories(dir.Path() / "Html");
    std::ofstream(dir.Path() / "Html" / "Prgwindow.html") << "<html></html>";
    std::ofstream(dir.Path() / "Html" / "Otchet.html") << "<html></html>";
    CHelpService help;
    help.SetFolder(dir.Str());
    const struct {
        const char* topic;
        const char* file;  // empty: not found
    } cases[] = {
        {"Html/Prgwindow.html", "Html/Prgwindow.html"},
        {"Html/prgwindow.html", "Html/Prgwindow.html"},
        {"html/OTCHET.HTML", "Html/Otchet.html"},
        {"Html/Menu.html", ""},
        {"Html/../../prgwindow.html", ""},
    };
    for (const auto& c : cases) {
        const wxString file = help.GetTopicFile(c.topic);
        if (*c.file)
            EXPECT_EQ(file, dir.File(c.file)) << c.topic;
        else
            EXPECT_FALSE(wxFileName::FileExists(file)) << c.topic;
    }
}

TEST(HelpService, F1OnAMenuItemHasAPageForTheProgramsOwnCommandsOnly) {
    const struct {
        int id;
        bool page;
    } cases[] = {{57601, true},  {57604, true},  {57605, false}, {57616, true},  {57631, true}, {57632, false},
                 {32861, true},  {32865, true},  {32866, false}, {57649, true},  {57652, true}, {57668, true},
                 {33160, false}, {33135, false}, {0, false},     {32877, true}};
    for (const auto& c : cases) EXPECT_EQ(CHelpService::HasMenuHelp(c.id), c.page) << c.id;
}

TEST(HelpService, HelpFolderIsFoundWhateverTheCurrentFolder) {
    TempDir install, elsewhere;
    const auto cwd = fs::current_path();
    fs::current_path(elsewhere.Path());
    // Run from the build (no "Help" beside the test program): the source tree's.
    const wxString found = CHelpService::FindFolder();
    EXPECT_EQ(found, wxString(TALVERO_SOURCE_DIR) + "/help");
    EXPECT_EQ(CHelpService().GetFolder(), found);
    // An installation folder named by the settings counts once it has its help.
    EXPECT_EQ(CHelpService::FindFolder(install.Str()), found);
    fs::create_directory(install.Path() / "Help");
    EXPECT_EQ(CHelpService::FindFolder(install.Str()), install.File("Help"));
    fs::current_path(cwd);
    EXPECT_EQ(CHelpService::FindFolder(), found);
}

}  // namespace
