/*
 * Builds the one shared sheet on the first call; later calls return the same object.
 */
#include "method/CurrentMethod.h"

#include "method/MethodSheet.h"

CMethodSheet& GetCurrentMethod() {
    static CMethodSheet sheet;
    return sheet;
}
