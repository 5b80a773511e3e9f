/*
 * Generates the entry point that creates and runs the application object.
 */
#include "app/ui/TalveroApp.h"

wxIMPLEMENT_APP(CTalveroApp);
