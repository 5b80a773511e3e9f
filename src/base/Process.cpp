#include "base/Process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

extern char** environ;

bool SpawnDetached(const std::vector<wxString>& argv, wxString* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = wxString::FromUTF8("Программа не задана.");
        return false;
    }
    std::vector<std::string> args;
    for (const wxString& a : argv) args.emplace_back(static_cast<const char*>(a.fn_str()));
    std::vector<char*> ptrs;
    for (std::string& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, ptrs[0], nullptr, nullptr, ptrs.data(), environ);
    if (rc != 0) {
        if (error)
            *error = wxString::FromUTF8("Не удалось запустить ") + argv[0] + ": " + wxString::FromUTF8(std::strerror(rc));
        return false;
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool OpenInViewer(const wxString& file, const std::vector<wxString>& viewer, wxString* error) {
    if (viewer.empty()) {
        if (error) *error = wxString::FromUTF8("Программа просмотра не задана.");
        return false;
    }
    std::vector<wxString> argv = viewer;
    argv.push_back(file);
    return SpawnDetached(argv, error);
}
