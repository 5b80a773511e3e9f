// The device layer's windows include their own folder and the windows below.
#include "devices/Kind.h"
#include "method/ui/Editor.h"
#include "ui/Grid.h"
