/*
 * Hands out the version numbers compiled into the library, 0 where the build defines none.
 */
#include "calclib/MensorVersion.h"

#ifndef MENSOR_VERSION_MAJOR
#define MENSOR_VERSION_MAJOR 0
#endif
#ifndef MENSOR_VERSION_MINOR
#define MENSOR_VERSION_MINOR 0
#endif

extern "C" void MensorGetVersion(int* major, int* minor) {
    // Either pointer may be null to skip that number.
    if (major) *major = MENSOR_VERSION_MAJOR;
    if (minor) *minor = MENSOR_VERSION_MINOR;
}
