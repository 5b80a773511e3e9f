// Lets the GUI handle what is pending: events, idle processing, painting.
#pragma once
#include <wx/app.h>
#include <wx/utils.h>

inline void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
}
