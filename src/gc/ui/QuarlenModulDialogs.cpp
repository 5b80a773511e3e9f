#include "gc/ui/QuarlenModulDialogs.h"

#include <map>
#include <mutex>

namespace {

std::mutex& OpenersLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, QuarlenModulDialogOpener>& Openers() {
    static std::map<int, QuarlenModulDialogOpener> openers;
    return openers;
}

}  // namespace

void SetQuarlenModulDialog(int type, QuarlenModulDialogOpener opener) {
    std::lock_guard lock(OpenersLock());
    if (opener)
        Openers()[type] = std::move(opener);
    else
        Openers().erase(type);
}

QuarlenModulDialogOpener GetQuarlenModulDialog(int type) {
    std::lock_guard lock(OpenersLock());
    const auto it = Openers().find(type);
    return it == Openers().end() ? QuarlenModulDialogOpener{} : it->second;
}
