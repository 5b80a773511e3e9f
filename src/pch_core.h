// Precompiled header of the core library: standard headers and wxBase only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>
#include <wx/string.h>
#include <wx/datetime.h>
#include <wx/filename.h>
