/*
 * Keeps the registered dialog openers: a map by type code and one slot each for the zone and
 * discrete input dialogs. One mutex guards all three, and the getters hand out copies, so an
 * opener runs without the lock held.
 */
#include "gc/ui/QuarlenModulDialogs.h"

#include <map>
#include <mutex>

namespace {

// A static local is made at its first use, so openers may be registered during the start-up of
// other source files, whatever their order.
std::mutex& OpenersLock() {
    static std::mutex lock;
    return lock;
}

std::map<int, QuarlenModulDialogOpener>& Openers() {
    static std::map<int, QuarlenModulDialogOpener> openers;
    return openers;
}

QuarlenZoneDialogOpener& ZoneOpener() {
    static QuarlenZoneDialogOpener opener;
    return opener;
}

QuarlenDiscreteInputDialogOpener& DiscreteInputOpener() {
    static QuarlenDiscreteInputDialogOpener opener;
    return opener;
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
    // The copy is made before the lock is released, so a later removal does not affect the
    // caller's opener.
    return it == Openers().end() ? QuarlenModulDialogOpener{} : it->second;
}

void SetQuarlenZoneDialog(QuarlenZoneDialogOpener opener) {
    std::lock_guard lock(OpenersLock());
    ZoneOpener() = std::move(opener);
}

QuarlenZoneDialogOpener GetQuarlenZoneDialog() {
    std::lock_guard lock(OpenersLock());
    return ZoneOpener();
}

void SetQuarlenDiscreteInputDialog(QuarlenDiscreteInputDialogOpener opener) {
    std::lock_guard lock(OpenersLock());
    DiscreteInputOpener() = std::move(opener);
}

QuarlenDiscreteInputDialogOpener GetQuarlenDiscreteInputDialog() {
    std::lock_guard lock(OpenersLock());
    return DiscreteInputOpener();
}
