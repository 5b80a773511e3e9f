#include "base/Good.h"
#include "reports/Report.h"
