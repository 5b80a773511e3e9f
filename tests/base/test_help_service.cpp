#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
