#include "base/ProgramFolder.h"

#include <filesystem>
#include <system_error>

#include <wx/filename.h>

namespace {

wxString FromFs(const std::filesystem::path& path) { return wxString(path.c_str(), *wxConvFileName); }

}  // namespace

wxString RunningProgramFile() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? wxString() : FromFs(program);
}

wxString ProgramFilesFolderOf(const wxString& programFile) {
    const std::filesystem::path folder = std::filesystem::path(programFile.fn_str().data()).parent_path();
    // The installed layout: the data folder beside the program's folder as
    // the install step laid it out (TALVERO_DATA_FROM_BIN, "../share/talvero"
    // for the usual layout); it holds the report templates.
    const std::filesystem::path installed = (folder / TALVERO_DATA_FROM_BIN).lexically_normal();
    std::error_code error;
    if (std::filesystem::is_directory(installed / "Templates", error)) return FromFs(installed);
    // The build: the folder above bin/ (or tests/).
    return FromFs(folder.parent_path());
}

wxString ProgramFilesFolder() {
    static const wxString folder = ProgramFilesFolderOf(RunningProgramFile());
    return folder;
}
