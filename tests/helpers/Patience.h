// The one limit on how long a test waits for something that must happen: so
// long that only a program that is really stuck runs out of it, however busy
// the machine. Tests wait on events (or poll for them) up to this limit and
// never on a shorter wall-clock patience; below the CTest limit of a test.
#pragma once
#include <chrono>
#include <thread>

inline constexpr std::chrono::seconds kStuckLimit{120};
inline constexpr int kStuckMs = 120000;  // the same, for interfaces counting milliseconds

// Polls done until it holds; false when the limit passed first.
template <class Done>
bool WaitUntil(Done done, std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    const auto deadline = std::chrono::steady_clock::now() + kStuckLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(poll);
    }
    return true;
}
