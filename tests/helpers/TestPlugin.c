/* A plug-in library for the tests: ShowDlg appends a line to the file named
   by the environment variable TALVERO_TEST_PLUGIN_OUT. Built with
   TALVERO_WITHOUT_SHOWDLG it exports another function instead. */
#include <stdio.h>
#include <stdlib.h>

#ifdef TALVERO_WITHOUT_SHOWDLG
__attribute__((visibility("default"))) void ShowDialog(void) {}
#else
__attribute__((visibility("default"))) void ShowDlg(void) {
    const char* out = getenv("TALVERO_TEST_PLUGIN_OUT");
    if (!out) return;
    FILE* f = fopen(out, "a");
    if (!f) return;
    fputs("ShowDlg\n", f);
    fclose(f);
}
#endif
