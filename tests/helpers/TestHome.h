// Points the program's settings, data and configuration folders at a
// temporary folder for the whole test process, so that no test reads or
// writes the settings or files of the user who runs it. Removed at exit.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

class CTestHome {
public:
    CTestHome() {
        std::string templ = (std::filesystem::temp_directory_path() / "talvero-home-XXXXXX").string();
        if (!mkdtemp(templ.data())) return;
        m_path = templ;
        setenv("TALVERO_USER_CONFIG", (m_path / "user.conf").c_str(), 1);
        setenv("TALVERO_MACHINE_CONFIG", (m_path / "machine.conf").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_path / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_path / "data").c_str(), 1);
    }
    ~CTestHome() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    CTestHome(const CTestHome&) = delete;
    CTestHome& operator=(const CTestHome&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
