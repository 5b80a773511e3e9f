/*
 * Builds a file-name stamp from time, process id and an atomic counter, which tells apart calls
 * made within one second, even on different threads.
 */
#include "base/FileStamp.h"

#include <unistd.h>

#include <atomic>
#include <ctime>

#include "base/NumberFormat.h"

wxString UniqueFileStamp() {
    static std::atomic<unsigned> counter{0};
    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return FormatC("%s-%d-%u", stamp, static_cast<int>(::getpid()), counter.fetch_add(1));
}
