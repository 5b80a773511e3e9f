// The simulator behind a port of the program's port table, in fast time:
// each packet slot moves the test's clock on by its interval.
#pragma once
#include <functional>
#include <utility>

#include "base/SettingsStore.h"
#include "devices/PortNames.h"
#include "helpers/gcsim/GcSimulator.h"

namespace gcsim {

inline bool PlaceOnPort(CSettingsStore& store, int port, CGcSimulator& sim, std::function<void(uint64_t)> advance) {
    CRegKey key;
    if (!key.Create(store, CPortNames::kPortsKey)) return false;
    RegWriteString(key, CPortNames::PortName(port), wxString::FromUTF8(sim.Path().c_str()));
    sim.SetFastTime(std::move(advance), 1);
    return true;
}

}  // namespace gcsim
