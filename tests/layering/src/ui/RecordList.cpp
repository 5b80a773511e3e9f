// A shared widget over the journal: the shared widgets stand on the ground alone.
#include "base/Good.h"
#include "db/Recordset.h"
