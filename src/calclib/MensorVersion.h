// The version of the quantitation library, read from the loaded library.
#pragma once
#include "calclib/CalcLib.h"

extern "C" MENSOR_API void MensorGetVersion(int* major, int* minor);
