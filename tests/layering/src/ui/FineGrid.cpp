#include "base/Good.h"
#include "ui/Grid.h"
