// Entry point of the window tests: starts wxWidgets against the X display
// (xvfb-run in the test command) and runs the tests on the GUI thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/init.h>

#include "app/ui/TalveroApp.h"
#include "base/Language.h"
#include "gui/TextFit.h"
#include "helpers/TestHome.h"

wxIMPLEMENT_APP_NO_MAIN(CTalveroApp);

namespace {

// The application object without the program's start-up: the tests create
// the windows they need themselves.
class CTestApp : public CTalveroApp {
public:
    bool OnInit() override {
        ResetNumericLocale();
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    static const CTestHome home;  // outlives the objects that save at exit
    // GTK lists only its "Print to File" printer here: no test waits for a
    // print server, and none has a default printer.
    const std::filesystem::path gtkConfig = home.Path() / "config" / "gtk-3.0";
    std::filesystem::create_directories(gtkConfig);
    std::ofstream(gtkConfig / "settings.ini") << "[Settings]\ngtk-print-backends=file\n";
    // GTK's windows keep their settings in memory, not in a desktop's settings service.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // test discovery needs no display

    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start wxWidgets (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    int rc = 0;
    {
        // The windows speak Russian as in the program, and none of them may
        // cut a text of its own.
        CProgramLanguage language;
        for (const wxString& problem : language.Start()) fprintf(stderr, "%s\n", problem.utf8_str().data());
        ResetNumericLocale();
        CTextFitWatch watch;
        rc = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return rc;
}
