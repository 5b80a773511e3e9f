/*
 * Keeps the installed runner in a function-local static, which is built at first use, so
 * installing one does not depend on initialisation order between source files.
 */
#include "gc/QuarlenPlugAndPlayHook.h"

#include <utility>

namespace {

QuarlenPlugAndPlayRunner& Runner() {
    static QuarlenPlugAndPlayRunner runner;
    return runner;
}

}  // namespace

QuarlenPlugAndPlayRunner SetQuarlenPlugAndPlayRunner(QuarlenPlugAndPlayRunner runner) {
    return std::exchange(Runner(), std::move(runner));
}

const QuarlenPlugAndPlayRunner& GetQuarlenPlugAndPlayRunner() { return Runner(); }
