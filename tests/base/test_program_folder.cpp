// The program's own files are found from the program file: in the data
// folder of an installed program, in the build folder of a built one, never
// in the folder the program was started from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/ProgramFolder.h"
#include "helpers/TempDir.h"

namespace fs = std::filesystem;

namespace {

TEST(ProgramFolder, InstalledProgramsUseTheirDataFolderBuiltOnesTheirBuildFolder) {
    TempDir dir;
    const fs::path prefix = dir.Path() / "префикс";
    fs::create_directories(prefix / "bin");
    std::ofstream(prefix / "bin" / "talvero") << "";
    const wxString program = wxString::FromUTF8((prefix / "bin" / "talvero").string());

    // Nothing installed beside it: the program is taken for a build's.
    EXPECT_EQ(ProgramFilesFolderOf(program), wxString::FromUTF8(prefix.string()));
    // The install step's layout: <prefix>/share/talvero with the report templates.
    fs::create_directories(prefix / "share" / "talvero" / "Templates");
    EXPECT_EQ(ProgramFilesFolderOf(program), wxString::FromUTF8((prefix / "share" / "talvero").string()));
}

TEST(ProgramFolder, TheRunningProgramsFolderDoesNotDependOnTheCurrentFolder) {
    TempDir elsewhere;
    const fs::path cwd = fs::current_path();
    fs::current_path(elsewhere.Path());
    const wxString program = RunningProgramFile();
    const wxString folder = ProgramFilesFolderOf(program);
    fs::current_path(cwd);
    // The test program lies in <build>/tests, and the build has made its templates.
    EXPECT_EQ(fs::path(program.utf8_string()), fs::canonical("/proc/self/exe"));
    EXPECT_EQ(fs::path(folder.utf8_string()), fs::canonical("/proc/self/exe").parent_path().parent_path());
    EXPECT_TRUE(fs::is_directory(fs::path(folder.utf8_string()) / "install" / "_Templates"));
    EXPECT_EQ(ProgramFilesFolder(), folder);
}

}  // namespace
