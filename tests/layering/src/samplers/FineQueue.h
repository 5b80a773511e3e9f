#pragma once
#include "devices/Kind.h"
