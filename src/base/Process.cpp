/*
 * Starts programs with posix_spawnp and sees to it that the ended child is reaped. Spawn does the
 * start and turns an error code into a Russian text; SpawnDetached then leaves the waiting to a
 * thread, SpawnWatched to a GLib source that reports a failed end. OpenInViewer picks one of the
 * two by whether a callback is given. OpenInDesktopTextViewer takes another path and lets GIO
 * launch the installed applications in turn until one starts.
 */
#include "base/Process.h"

#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "base/ErrnoText.h"
#include "base/StringTable.h"

extern char** environ;

namespace {

// The Debian package of a program of the system that the program starts at
// run time (scripts/install-deps.sh installs them all); empty for another.
wxString PackageOfProgram(const wxString& program) {
    static const struct {
        const char* program;
        const char* package;
    } kPrograms[] = {
        {"xdg-open", "xdg-utils"},
    };
    for (const auto& p : kPrograms)
        if (program == p.program) return p.package;
    return wxString();
}

// Why a program could not be started, in Russian.
wxString StartError(const wxString& program, int code) {
    const wxString head = U("Не удалось запустить ") + program + ": ";
    if (code == ENOENT) {
        // The lookup compares the whole text, so "xdg-open" gets the package hint and
        // "/usr/bin/xdg-open" the plain "not found" text.
        const wxString package = PackageOfProgram(program);
        if (!package.empty())
            return head + U("программа не установлена.\nОна входит в пакет ") + package +
                   U(": установите его (sudo apt-get install ") + package + ").";
        return head + U("программа не найдена.");
    }
    if (code == EACCES) return head + U("нет права на запуск.");
    return head + ErrnoText(code);
}

// Starts argv[0] with its arguments; false and the reason when it could not.
bool Spawn(const std::vector<wxString>& argv, pid_t* pid, wxString* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = wxString::FromUTF8("Программа не задана.");
        return false;
    }
    std::vector<std::string> args;
    for (const wxString& a : argv) args.emplace_back(static_cast<const char*>(a.fn_str()));
    // The pointers lead into the strings of args, so args must be complete first: growing it later
    // could move the strings and leave the pointers dangling.
    std::vector<char*> ptrs;
    for (std::string& a : args) ptrs.push_back(a.data());
    ptrs.push_back(nullptr);
    // posix_spawnp returns the error code instead of setting errno, so rc goes straight to
    // StartError.
    const int rc = ::posix_spawnp(pid, ptrs[0], nullptr, nullptr, ptrs.data(), environ);
    if (rc != 0) {
        if (error) *error = StartError(argv[0], rc);
        return false;
    }
    return true;
}

// A started program whose end is watched.
struct Watch {
    wxString program;
    ProgramFailed failed;
};

void OnWatchedEnd(GPid pid, gint status, gpointer data) {
    g_spawn_close_pid(pid);
    const auto* watch = static_cast<const Watch*>(data);
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && watch->failed)
        watch->failed(ProgramEndReason(watch->program, status));
}

}  // namespace

bool SpawnDetached(const std::vector<wxString>& argv, wxString* error) {
    pid_t pid = 0;
    if (!Spawn(argv, &pid, error)) return false;
    // The thread sleeps until the child ends and collects its status; without that the child would
    // stay a zombie. It holds only a copy of pid, so nothing of the caller has to outlive it.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

bool SpawnWatched(const std::vector<wxString>& argv, ProgramFailed failed, wxString* error) {
    pid_t pid = 0;
    if (!Spawn(argv, &pid, error)) return false;
    // The child is reaped by the main loop's source, which tells its end
    // there; the source goes with the program's end.
    GMainContext* context = g_main_context_ref_thread_default();
    // The source needs to be the only one waiting for this child: a waitpid for the same pid
    // elsewhere would take the status away from it.
    GSource* source = g_child_watch_source_new(pid);
    // The source owns the Watch and frees it through the delete function when it is destroyed.
    g_source_set_callback(source, G_SOURCE_FUNC(OnWatchedEnd), new Watch{argv[0], std::move(failed)},
                          [](gpointer data) { delete static_cast<Watch*>(data); });
    g_source_attach(source, context);
    g_source_unref(source);
    g_main_context_unref(context);
    return true;
}

wxString ProgramEndReason(const wxString& program, int waitStatus) {
    // Without a slash AfterLast gives the whole text, so a bare name and a full path both reach
    // the xdg-open cases below.
    const wxString name = program.AfterLast('/');
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        return name + U(" прервана сигналом ") + wxString::Format("%d (%s).", signal, strsignal(signal));
    }
    // waitStatus is the packed value from waitpid, not the exit code: on Linux code 3 arrives as
    // 768.
    const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (name == "xdg-open") {
        switch (code) {
        case 1:
            return U("xdg-open не понял команду (код 1).");
        case 2:
            return U("xdg-open не нашёл файл (код 2).");
        case 3:
            return U("на компьютере нет программы, которая открывает файлы этого типа (xdg-open: код 3). "
                     "Установите её, например браузер для страниц HTML.");
        case 4:
            return U("программа, которой xdg-open открывает файлы этого типа, не смогла его открыть "
                     "(xdg-open: код 4).");
        default:
            break;
        }
    }
    return name + U(" завершилась с кодом ") + wxString::Format("%d.", code);
}

bool OpenInViewer(const wxString& file, const std::vector<wxString>& viewer, wxString* error, ProgramFailed failed) {
    if (viewer.empty()) {
        if (error) *error = wxString::FromUTF8("Программа просмотра не задана.");
        return false;
    }
    std::vector<wxString> argv = viewer;
    argv.push_back(file);
    // An empty callback takes the detached way, where a viewer that fails after its start goes
    // unreported.
    return failed ? SpawnWatched(argv, std::move(failed), error) : SpawnDetached(argv, error);
}

bool OpenInDesktopTextViewer(const wxString& file) {
    static const char* const kType = "text/plain";
    std::vector<GAppInfo*> apps;
    if (GAppInfo* preferred = g_app_info_get_default_for_type(kType, FALSE)) apps.push_back(preferred);
    GList* all = g_app_info_get_all_for_type(kType);
    // The default application came with a reference of its own; these are borrowed from the list,
    // so each takes one before the list is freed.
    for (GList* a = all; a; a = a->next) apps.push_back(G_APP_INFO(g_object_ref(a->data)));
    g_list_free_full(all, g_object_unref);

    GFile* target = g_file_new_for_path(file.fn_str());
    GList files = {target, nullptr, nullptr};
    bool opened = false;
    // The loop goes on after a success because the remaining entries still hold references to
    // release.
    for (GAppInfo* app : apps) {
        if (!opened) {
            GError* error = nullptr;
            opened = g_app_info_launch(app, &files, nullptr, &error);
            if (error) g_error_free(error);
        }
        g_object_unref(app);
    }
    g_object_unref(target);
    return opened;
}
