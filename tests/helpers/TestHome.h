// Points the program's settings, data and configuration folders at a
// temporary folder for the whole test process, so that no test reads or
// writes the settings or files of the user who runs it. Removed at exit.
#pragma once
#include <stdlib.h>

#include <filesystem>

#include "helpers/TempDir.h"

class CTestHome {
public:
    CTestHome() {
        setenv("TALVERO_USER_CONFIG", (Path() / "user.conf").c_str(), 1);
        setenv("TALVERO_MACHINE_CONFIG", (Path() / "machine.conf").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Path() / "data").c_str(), 1);
    }
    CTestHome(const CTestHome&) = delete;
    CTestHome& operator=(const CTestHome&) = delete;

    const std::filesystem::path& Path() const { return m_dir.Path(); }

private:
    TempDir m_dir;
};
