#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/Parallel.h"

namespace {

// Runs For with the given number of parts and returns how often each ran.
std::vector<int> Runs(int parts) {
    std::vector<std::atomic<int>> counts(static_cast<size_t>(parts));
    parallel::For(parts, [&](int part) { counts[static_cast<size_t>(part)]++; });
    std::vector<int> out;
    for (const auto& c : counts) out.push_back(c.load());
    return out;
}

}  // namespace

TEST(Parallel, EveryPartRunsOnce) {
    EXPECT_GE(parallel::Parts(), 1);
    EXPECT_LE(parallel::Parts(), 8);
    parallel::For(0, [](int) { FAIL() << "no part to run"; });
    for (int parts : {1, 2, 5, 64, 1000})
        for (int round = 0; round < 20; ++round) EXPECT_EQ(Runs(parts), std::vector<int>(static_cast<size_t>(parts), 1));
}

// An exception of a part reaches the caller once every other part has ended,
// and the pool takes the next call as before.
TEST(Parallel, ExceptionAfterEveryPart) {
    std::atomic<int> ended{0};
    EXPECT_THROW(parallel::For(16,
                               [&](int part) {
                                   if (part == 3) throw std::runtime_error("part 3");
                                   std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                   ended++;
                               }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 15);
    EXPECT_EQ(Runs(7), std::vector<int>(7, 1));

    // The same for parts run on the caller's thread, as those of a call from
    // within a part are.
    std::atomic<int> innerEnded{0};
    parallel::For(2, [&](int) {
        EXPECT_THROW(parallel::For(4,
                                   [&](int part) {
                                       if (part == 0) throw std::runtime_error("part 0");
                                       innerEnded++;
                                   }),
                     std::runtime_error);
    });
    EXPECT_EQ(innerEnded.load(), 6);
}

// A part that splits its own work, and callers on several threads at once:
// every part runs once and no call waits for another for ever.
TEST(Parallel, NestedAndSimultaneousCalls) {
    std::atomic<int> inner{0};
    parallel::For(4, [&](int) { parallel::For(5, [&](int) { inner++; }); });
    EXPECT_EQ(inner.load(), 20);

    std::atomic<int> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) parallel::For(6, [&](int) { total++; });
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(total.load(), 4 * 50 * 6);
}
