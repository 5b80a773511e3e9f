// Precompiled header of the GUI library.
#pragma once
#include "pch_core.h"
#include <wx/wx.h>
