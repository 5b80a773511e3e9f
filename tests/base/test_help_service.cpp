#include <gtest/gtest.h>

#include <fstream>

#include "base/HelpService.h"
#include "base/Prompt.h"
#include "helpers/TempDir.h"

namespace {

TEST(HelpService, OpensTopicFilesOfItsFolderOnly) {
    TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Html");
    std::ofstream(dir.Path() / "Html" / "Method.html") << "<html></html>";
    std::ofstream(dir.Path() / "index.html") << "<html></html>";
    CHelpService help;
    help.SetFolder(dir.Str());
    std::vector<wxString> opened;
    help.SetOpener([&](const wxString& file) {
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
    EXPECT_TRUE(prompts.Prompts()[0].text.Contains("License.html"));
}

}  // namespace
