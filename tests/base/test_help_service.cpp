#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <wx/filename.h>

#include "base/HelpService.h"
#include "base/Process.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "helpers/Patience.h"
#include "helpers/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Help over the test's "Help" folder whose pages a shell script of that name
// in the test's folder opens.
void OpenWithViewer(CHelpService& help, const TempDir& dir, const char* name, const std::string& script) {
    const wxString viewer = dir.File(name);
    std::ofstream(viewer.fn_str().data()) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(viewer.fn_str().data(), fs::perms::owner_all);
    help.SetFolder(dir.File("Help"));
    help.SetOpener([viewer](const wxString& file, wxString* error, ProgramFailed failed) {
        return OpenInViewer(file, {viewer}, error, std::move(failed));
    });
}

TEST(HelpService, OpensTopicFilesOfItsFolderOnly) {
    TempDir dir;
    fs::create_directories(dir.Path() / "Html");
    std::ofstream(dir.Path() / "Html" / "Method.html") << "<html></html>";
    std::ofstream(dir.Path() / "index.html") << "<html></html>";
    CHelpService help;
    help.SetFolder(dir.Str());
    std::vector<wxString> opened;
    help.SetOpener([&](const wxString& file, wxString*, ProgramFailed) {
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
    help.SetOpener([](const wxString&, wxString* error, ProgramFailed) {
        *error = U("программа не установлена");
        return false;
    });
    EXPECT_FALSE(help.ShowTopic("Html/Method.html"));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_TRUE(prompts.Prompts()[0].text.EndsWith(U("программа не установлена")));
}

// Runs the main loop until done holds or the stuck limit passed; false then.
template <class Done>
bool RunMainLoopUntil(Done done) {
    bool late = false;
    const guint limit = g_timeout_add(kStuckMs, [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }, &late);
    while (!done() && !late) g_main_context_iteration(nullptr, TRUE);
    if (!late) g_source_remove(limit);
    return done();
}

TEST(HelpService, AViewerThatStartsAndThenFailsIsToldWithThePagesFile) {
    // The desktop's opener as it ends where no browser is installed: it
    // starts, finds no program for the page and ends with status 3; other
    // viewers end with a status of their own, or are killed.
    TempDir dir;
    fs::create_directories(dir.Path() / "Help" / "Html");
    std::ofstream(dir.Path() / "Help" / "index.html") << "<html></html>";
    std::ofstream(dir.Path() / "Help" / "Html" / "Method.html") << "<html></html>";
    const struct {
        const char* viewer;
        const char* script;
        const char* reason;  // the end of the message
    } cases[] = {
        {"xdg-open", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
         "на компьютере нет программы, которая открывает файлы этого типа (xdg-open: код 3). Установите её, "
         "например браузер для страниц HTML."},
        {"xdg-open", "exit 4", "не смогла его открыть (xdg-open: код 4)."},
        {"viewer", "exit 5", "viewer завершилась с кодом 5."},
        {"viewer", "kill -9 $$", "viewer прервана сигналом 9 (Killed)."},
    };
    for (const auto& c : cases) {
        CHelpService help;
        OpenWithViewer(help, dir, c.viewer, c.script);
        CScriptedPrompt prompts;
        CPromptScope scope(&prompts);

        EXPECT_TRUE(help.ShowTopic(wxString())) << c.script;  // it started: nothing to say yet
        EXPECT_TRUE(prompts.Prompts().empty()) << c.script;
        ASSERT_TRUE(RunMainLoopUntil([&] { return !prompts.Prompts().empty(); })) << c.script;
        const wxString& text = prompts.Prompts()[0].text;
        EXPECT_TRUE(text.StartsWith(U("Не удалось открыть раздел справки «index.html» (файл ") +
                                    dir.File("Help/index.html") + "): "))
            << text;
        EXPECT_TRUE(text.EndsWith(U(c.reason))) << text;
    }

    // A viewer that shows the page says nothing. (Its end is known by a
    // program watched after it, which ends once the viewer's hold on a pipe
    // is gone; the main loop tells ends in the order the programs started.)
    const std::string pipe = dir.File("viewer-ended").utf8_string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CHelpService help;
    OpenWithViewer(help, dir, "shows", "exec 3>'" + pipe + "'\nexit 0");
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    EXPECT_TRUE(help.ShowTopic("Html/Method.html"));
    bool viewerEnded = false;
    ASSERT_TRUE(SpawnWatched({"/bin/sh", "-c", "cat \"$0\" >/dev/null; exit 1", wxString::FromUTF8(pipe)},
                             [&](const wxString&) { viewerEnded = true; }));
    ASSERT_TRUE(RunMainLoopUntil([&] { return viewerEnded; }));
    EXPECT_TRUE(prompts.Prompts().empty());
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
