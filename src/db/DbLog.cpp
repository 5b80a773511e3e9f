/*
 * Passes log lines to one replaceable sink guarded by a mutex.
 */
#include "db/DbLog.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
std::function<void(const wxString&)> g_sink;

}  // namespace

void DbLog(const wxString& line) {
    std::function<void(const wxString&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Copied so the sink runs unlocked and can call back here without deadlock.
        sink = g_sink;
    }
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.utf8_str().data());
}

void SetDbLogSink(std::function<void(const wxString&)> sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // A DbLog call already in progress may still run the old sink.
    g_sink = std::move(sink);
}
