/*
 * Rounds microlitres to device tenths: 2.34 gives 23, 100.4 gives 1000.
 */
#include "samplers/ht300/HT300Config.h"

#include <cmath>

int HT310LUserConfig::ToDeviceUnits(double x) const {
    if (x <= 100.0) return static_cast<int>(std::floor(x * 10 + 0.5)) & 0xFFFF;
    return static_cast<int>(std::floor(x + 0.5)) * 10;
}
