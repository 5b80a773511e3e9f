// The headless tests run with their own temporary home (see TestHome.h).
#include "helpers/TestHome.h"

namespace {
const CTestHome testHome;
}  // namespace
