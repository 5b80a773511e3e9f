// A ground file that reaches up into the shell: the check must refuse it.
#include "base/Good.h"
#include "app/Shell.h"
#include <wx/string.h>
