#include "app/Shell.h"
#include "base/Good.h"
