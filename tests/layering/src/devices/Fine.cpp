// Includes down the order, of its own folder and of a library: all allowed.
#include "base/Good.h"
#include "chromatogram/Store.h"
#include "devices/Kind.h"
#include "method/Blocks.h"
#include "pugixml.hpp"
