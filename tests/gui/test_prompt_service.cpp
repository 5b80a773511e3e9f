#include <gtest/gtest.h>

#include <thread>

#include <wx/app.h>

#include "base/StringTable.h"
#include "ui/WxPromptService.h"

// A device thread asking a question while no event loop runs (the program is
// ending) must not wait forever for a box that will never be shown.
TEST(WxPromptService, AThreadGetsTheCautiousAnswerWhenNoEventLoopRuns) {
    CWxPromptService prompts;
    int answer = 0;
    std::thread device([&] { answer = prompts.Show(U("Остановить запись?"), MB_YESNO | MB_ICONQUESTION, wxString()); });
    device.join();
    EXPECT_EQ(answer, IDNO);
    wxTheApp->DeletePendingEvents();  // the box it queued is not wanted any more
}
