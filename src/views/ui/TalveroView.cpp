#include "views/ui/TalveroView.h"

wxIMPLEMENT_DYNAMIC_CLASS(CTalveroView, wxView);
