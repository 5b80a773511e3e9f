// Work split into parts run side by side on the processors this process may
// use: a pool of threads made on first use and kept until the program ends.
#pragma once
#include <functional>

namespace parallel {

// How many parts a piece of work is best split into here: the processors
// this process may run on, at most eight (one on a machine with one).
int Parts();

// Runs job(part) for part = 0 .. parts - 1 and returns when every part has
// ended: on the pool's threads and on the caller's, which takes parts too.
// While another call has the pool (from another thread, or a part calling in
// again), the parts run one after the other on the caller's thread. An
// exception thrown by a part is thrown again here once every part has ended.
void For(int parts, const std::function<void(int part)>& job);

}  // namespace parallel
