// The headless tests run with their own temporary home (see TestHome.h),
// without desktop programs.
#include "helpers/TestHome.h"

namespace {
const CTestHome testHome(false);
}  // namespace
