// Entry point of the window tests: starts wxWidgets against the X display
// (xvfb-run in the test command) and runs the tests on the GUI thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <wx/app.h>
#include <wx/init.h>

#include "app/ui/TalveroApp.h"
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
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();  // test discovery needs no display

    wxApp::SetInstance(new CTestApp);
    if (!wxEntryStart(argc, argv)) {
        fprintf(stderr, "cannot start wxWidgets (is DISPLAY set?)\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    ResetNumericLocale();
    const int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
