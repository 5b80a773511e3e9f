// A window outside app/ that reaches into the shell: refused.
#include "app/Shell.h"
