// The help pages shipped with the program (help/ of the source tree, which
// the install step copies): every topic the program can ask for has its
// page, and every link and picture of every page leads to something that is
// there, with the case of its letters as written (the desktop's browser
// reads the pages from a case-sensitive file system).
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "base/HelpService.h"
#include "helpers/TempDir.h"

namespace fs = std::filesystem;

namespace {

const fs::path kHelp = fs::path(TALVERO_SOURCE_DIR) / "help";

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The topics the program's code names: every "Html/....html" in its sources.
std::set<std::string> TopicsInCode() {
    std::set<std::string> topics{CHelpService::kDefaultTopic};
    const std::regex topic(R"re("(Html/[^"]+\.html)")re");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(TALVERO_SOURCE_DIR) / "src")) {
        const std::string ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const std::string text = ReadAll(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), topic), end; it != end; ++it) topics.insert((*it)[1]);
    }
    return topics;
}

struct Reference {
    std::string attribute;  // href or src
    std::string target;
};

// The links, pictures and style sheets of a page, written in double quotes;
// any other form is a problem of its own.
std::vector<Reference> ReferencesOf(const std::string& text, const std::string& name,
                                    std::vector<std::string>& problems) {
    std::vector<Reference> refs;
    const std::regex quoted(R"re(\b(href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it)
        refs.push_back({(*it)[1], (*it)[2]});
    const std::regex bare(R"re(\b(href|src)\s*=\s*[^"\s])re", std::regex::icase);
    for (std::sregex_iterator it(text.begin(), text.end(), bare), end; it != end; ++it)
        problems.push_back(name + ": unquoted " + it->str());
    return refs;
}

bool External(const std::string& target) {
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 || target.rfind("mailto:", 0) == 0;
}

// What is wrong with the pages of a help folder: references that lead
// nowhere, outside the folder, to a file in another case or to a missing
// anchor, and pages the contents (index.html) does not lead to.
std::vector<std::string> CheckHelpFolder(const fs::path& folder) {
    std::vector<std::string> problems;
    std::map<fs::path, std::vector<Reference>> pages;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".html")
            pages[entry.path()] = ReferencesOf(ReadAll(entry.path()),
                                               entry.path().lexically_relative(folder).string(), problems);
    const fs::path contents = folder / "index.html";
    if (!pages.count(contents)) problems.push_back("no index.html");

    // A reference's file, or empty when it leads nowhere (reported).
    const auto resolve = [&](const fs::path& page, const std::string& target) -> fs::path {
        const std::string name = page.lexically_relative(folder).string() + ": " + target;
        const size_t hash = target.find('#');
        const std::string file = target.substr(0, hash);
        const fs::path resolved = file.empty() ? page : (page.parent_path() / file).lexically_normal();
        const fs::path inside = resolved.lexically_relative(folder);
        if (target.empty() || inside.empty() || *inside.begin() == "..") {
            problems.push_back(name + " leads outside the help");
            return {};
        }
        // is_regular_file matches the case of every letter on this file system.
        if (!fs::is_regular_file(resolved)) {
            problems.push_back(name + " does not exist");
            return {};
        }
        if (hash != std::string::npos &&
            ReadAll(resolved).find("id=\"" + target.substr(hash + 1) + "\"") == std::string::npos)
            problems.push_back(name + " has no such anchor");
        return resolved;
    };
    std::set<fs::path> reached{contents};
    std::vector<fs::path> queue{contents};
    for (const auto& [page, refs] : pages)
        for (const Reference& ref : refs)
            if (!External(ref.target)) resolve(page, ref.target);
    while (!queue.empty()) {
        const fs::path page = queue.back();
        queue.pop_back();
        for (const Reference& ref : pages[page]) {
            if (ref.attribute != "href" || External(ref.target)) continue;
            const fs::path target = (page.parent_path() / ref.target.substr(0, ref.target.find('#'))).lexically_normal();
            if (pages.count(target) && reached.insert(target).second) queue.push_back(target);
        }
    }
    for (const auto& [page, refs] : pages)
        if (!reached.count(page)) problems.push_back(page.lexically_relative(folder).string() + " is not reached from the contents");
    return problems;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(HelpPages, EveryTopicTheProgramAsksForHasItsPage) {
    const std::set<std::string> topics = TopicsInCode();
    // The main window, its menus, the method, the passport, the report, the
    // open dialog and the licence at least: the scan itself works.
    for (const char* known : {"Html/Prgwindow.html", "Html/Menu.html", "Html/Method.html", "Html/Passport.html",
                              "Html/otchet.html", "Html/Opencrm.html", "Html/License.html"})
        EXPECT_TRUE(topics.count(known)) << known;
    CHelpService help;
    help.SetFolder(kHelp.string());
    for (const std::string& topic : topics) {
        const wxString file = help.GetTopicFile(wxString::FromUTF8(topic));
        EXPECT_TRUE(fs::is_regular_file(file.utf8_string())) << topic << " -> " << file;
    }
}

TEST(HelpPages, EveryLinkAndPictureResolvesAndEveryPageIsReachableFromTheContents) {
    const std::vector<std::string> problems = CheckHelpFolder(kHelp);
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

TEST(HelpPages, TheCheckReportsEachKindOfFault) {
    TempDir dir;
    fs::create_directories(dir.Path() / "Html" / "images");
    std::ofstream(dir.Path() / "Html" / "images" / "Shot.png") << "png";
    std::ofstream(dir.Path() / "index.html") << "<a href=\"Html/Page.html\">page</a><a href=\"../outside.html\">out</a>";
    std::ofstream(dir.Path() / "Html" / "Page.html")
        << "<p id=\"here\"></p><a href=\"#here\">fine</a><a href=\"Missing.html\">x</a>"
           "<img src=\"images/shot.png\"><a href=\"Page.html#nowhere\">y</a><a href=Bare.html>z</a>";
    std::ofstream(dir.Path() / "Html" / "Orphan.html") << "<a href=\"../index.html\">back</a>";
    std::vector<std::string> problems = CheckHelpFolder(dir.Path());
    std::sort(problems.begin(), problems.end());
    EXPECT_EQ(Lines(problems), "Html/Orphan.html is not reached from the contents\n"
                               "Html/Page.html: Missing.html does not exist\n"
                               "Html/Page.html: Page.html#nowhere has no such anchor\n"
                               "Html/Page.html: images/shot.png does not exist\n"
                               "Html/Page.html: unquoted href=B\n"
                               "index.html: ../outside.html leads outside the help\n");
}

}  // namespace
