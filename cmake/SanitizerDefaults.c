/* The defaults of the programs of the AddressSanitizer build (TALVERO_ASAN):
 * leaks are not looked for (the window toolkit's libraries keep what they
 * allocated until the process ends), and every finding stops the program
 * with its stack. */
const char* __asan_default_options(void) { return "detect_leaks=0:print_summary=1"; }
const char* __ubsan_default_options(void) { return "halt_on_error=1:print_stacktrace=1"; }
