#include "app/Shell.h"
#include "views/Model.h"
