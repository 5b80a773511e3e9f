// Lets the GUI handle what is pending: events, idle processing, painting.
#pragma once
#include <chrono>
#include <functional>

#include <wx/app.h>
#include <wx/utils.h>

#include "helpers/Patience.h"

inline void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}

// Pumps until done holds; false only when the program is stuck (kStuckLimit).
inline bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kStuckLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Pump(1);
    }
    return true;
}
