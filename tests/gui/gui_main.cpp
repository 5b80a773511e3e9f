// Entry point of the window tests: starts wxWidgets against the X display
// (xvfb-run in the test command) and runs the tests on the GUI thread.
#include <gtest/gtest.h>

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>

#include "app/ui/TalveroApp.h"
#include "base/Language.h"
#include "gui/LatinWords.h"
#include "gui/TextFit.h"
#include "helpers/TestHome.h"

wxIMPLEMENT_APP_NO_MAIN(CTalveroApp);

namespace {

// The application object without the program's start-up: the tests create
// the windows they need themselves.
class CTestApp : public CTalveroApp {
public:
    bool OnInit() override {
        ResetNumericLocale();
        return true;
    }
};

// The line that starts the report of a test program that did not end after
// its tests; scripts/test.sh shows such reports after the runs.
constexpr const char kExitHangHeader[] = "TALVERO: the test program did not end";

void WriteStderr(const char* text) {
    for (size_t left = strlen(text); left > 0;) {
        const ssize_t n = write(2, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Writes the stack of the thread it runs on (the threads of a stuck exit are
// asked for theirs with a signal).
void WriteOwnStack(int) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    char head[64];
    snprintf(head, sizeof head, "-- thread %ld:\n", static_cast<long>(syscall(SYS_gettid)));
    WriteStderr(head);
    backtrace_symbols_fd(frames, count, 2);
}

// The first line of a small file of /proc into text (no allocation: the
// thread that hangs may hold the allocator's lock).
void ReadFirstLine(const char* path, char* text, size_t size) {
    text[0] = 0;
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return;
    const ssize_t n = read(fd, text, size - 1);
    close(fd);
    text[n > 0 ? n : 0] = 0;
    if (char* end = strchr(text, '\n')) *end = 0;
}

// Ending a test program takes well under a second (windows, the toolkit, the
// X connection, static objects). One still running two minutes after its
// tests reports where each of its threads waits, then ends with the tests'
// verdict: the tests have run and given it, and the report shows in the test
// log without the run sitting out the whole time limit.
void WatchTheExit(int verdict) {
    void* warmUp[1];
    backtrace(warmUp, 1);  // loads the unwinder now, not in a signal handler
    signal(SIGUSR2, WriteOwnStack);
    std::thread([verdict] {
        std::this_thread::sleep_for(std::chrono::minutes(2));
        WriteStderr(kExitHangHeader);
        WriteStderr(" two minutes after its tests; its threads:\n");
        const long self = syscall(SYS_gettid);
        const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY);
        alignas(8) char entries[4096];
        for (long n; tasks >= 0 && (n = syscall(SYS_getdents64, tasks, entries, sizeof entries)) > 0;) {
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
                at += entry->d_reclen;
                const long tid = atol(entry->d_name);
                if (tid <= 0 || tid == self) continue;
                char path[64], name[64], wchan[128], call[256], line[600];
                snprintf(path, sizeof path, "/proc/self/task/%ld/comm", tid);
                ReadFirstLine(path, name, sizeof name);
                snprintf(path, sizeof path, "/proc/self/task/%ld/wchan", tid);
                ReadFirstLine(path, wchan, sizeof wchan);
                snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", tid);
                ReadFirstLine(path, call, sizeof call);
                snprintf(line, sizeof line, "-- thread %ld \"%s\" waits in %s, system call %s\n", tid, name, wchan,
                         call);
                WriteStderr(line);
                syscall(SYS_tgkill, getpid(), tid, SIGUSR2);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        }
        if (tasks >= 0) close(tasks);
        _exit(verdict);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    static const CTestHome home;  // outlives the objects that save at exit
    // GTK lists only its "Print to File" printer here: no test waits for a
    // print server, and none has a default printer.
    const std::filesystem::path gtkConfig = home.Path() / "config" / "gtk-3.0";
    std::filesystem::create_directories(gtkConfig);
    std::ofstream(gtkConfig / "settings.ini") << "[Settings]\ngtk-print-backends=file\n";
    // GTK's windows keep their settings in memory, not in a desktop's settings service.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // test discovery needs no display

    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start wxWidgets (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    int rc = 0;
    {
        // The windows speak Russian as in the program, and none of them may
        // cut a text of its own.
        CProgramLanguage language;
        for (const wxString& problem : language.Start()) fprintf(stderr, "%s\n", problem.utf8_str().data());
        ResetNumericLocale();
        CTextFitWatch watch;
        CLatinWordWatch latin;
        rc = RUN_ALL_TESTS();
        WatchTheExit(rc);
    }
    wxEntryCleanup();
    return rc;
}
