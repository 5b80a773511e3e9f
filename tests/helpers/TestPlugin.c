/* A plug-in library for the tests: ShowDlg appends a line to the file named
   by the environment variable TALVERO_TEST_PLUGIN_OUT. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((visibility("default"))) void ShowDlg(void) {
    const char* out = getenv("TALVERO_TEST_PLUGIN_OUT");
    if (!out) return;
    FILE* f = fopen(out, "a");
    if (!f) return;
    fputs("ShowDlg\n", f);
    fclose(f);
}
