// An "Extensions" folder for plug-in tests: described programs (shell
// scripts that write the arguments they got into a file) and libraries.
#pragma once
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "helpers/TempDir.h"
#include "helpers/TestLog.h"

class CPluginFolder {
public:
    explicit CPluginFolder(const TempDir& dir) : m_folder(dir.Path() / "Extensions") {
        std::filesystem::create_directories(m_folder);
    }

    std::filesystem::path Path() const { return m_folder; }
    wxString Str() const { return wxString::FromUTF8(m_folder.string()) + "/"; }

    // A script that writes its argument count and each argument on a line
    // into output (the file appears complete at once).
    void AddProgram(const std::string& name, const std::filesystem::path& output) const {
        const std::filesystem::path file = m_folder / name;
        std::ofstream(file) << "#!/bin/sh\n"
                            << "out='" << output.string() << "'\n"
                            << "{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
                            << "mv \"$out.tmp\" \"$out\"\n";
        ::chmod(file.c_str(), 0755);
    }
    void Describe(const std::string& name, const std::string& descriptor) const {
        std::ofstream(m_folder / (name + ".info")) << descriptor;
    }
    void CopyLibrary(const std::string& from, const std::string& name) const {
        std::filesystem::copy_file(from, m_folder / name);
    }

    // Waits up to five seconds for a file to appear; its text, or "" when it did not.
    static std::string WaitForFile(const std::filesystem::path& file) { return ::WaitForFile(file); }

private:
    std::filesystem::path m_folder;
};
