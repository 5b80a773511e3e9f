// Points the program's settings, data, state and configuration folders at a
// temporary folder for the whole test process, so that no test reads or
// writes the settings or files of the user who runs it. Removed at exit.
// The trash that files deleted by the program go to lies in its data folder.
#pragma once
#include <stdlib.h>

#include <filesystem>

#include <glib.h>

#include "helpers/TempDir.h"

class CTestHome {
public:
    // withDesktopPrograms false: the system's data folders are an empty one,
    // so that no desktop program (a text viewer) is found for a file.
    explicit CTestHome(bool withDesktopPrograms = true) {
        setenv("TALVERO_USER_CONFIG", (Path() / "user.conf").c_str(), 1);
        setenv("TALVERO_MACHINE_CONFIG", (Path() / "machine.conf").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Path() / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Path() / "data").c_str(), 1);
        setenv("XDG_STATE_HOME", (Path() / "state").c_str(), 1);
        if (!withDesktopPrograms) {
            std::filesystem::create_directory(Path() / "system-data");
            setenv("XDG_DATA_DIRS", (Path() / "system-data").c_str(), 1);
        }
        // GLib reads these folders once per process and keeps what it read
        // (the trash, the desktop programs, the temporary folder where GTK's
        // printing spools a job): it reads them now, so that a test that
        // changes the variables for a while cannot leave GLib with its values
        // (a folder since removed) for the tests after it.
        g_get_home_dir();
        g_get_tmp_dir();
        g_get_user_config_dir();
        g_get_user_data_dir();
        g_get_system_data_dirs();
    }
    CTestHome(const CTestHome&) = delete;
    CTestHome& operator=(const CTestHome&) = delete;

    const std::filesystem::path& Path() const { return m_dir.Path(); }

private:
    TempDir m_dir;
};
