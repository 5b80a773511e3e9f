// A method file that reaches up into the devices and into a window: both refused.
#include "base/Good.h"
#include "devices/Kind.h"
#include "method/ui/Editor.h"
