// gc and samplers stand side by side: neither includes the other.
#include "samplers/Queue.h"
