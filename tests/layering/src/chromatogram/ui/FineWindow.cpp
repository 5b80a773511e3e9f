// A window may include any folder but app/.
#include "devices/Kind.h"
#include "samplers/Queue.h"
#include "ui/Grid.h"
