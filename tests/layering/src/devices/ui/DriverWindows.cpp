// The device layer's windows reaching the drivers above it: both refused.
#include "gc/ui/Sheet.h"
#include "samplers/ui/Sheet.h"
