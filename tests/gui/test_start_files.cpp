// The files of the command line opened once the main window shows.
#include <gtest/gtest.h>

#include <vector>

#include <wx/frame.h>
#include <wx/utils.h>

#include "app/ui/StartFiles.h"
#include "gui/GuiPump.h"

namespace {

// What the opening saw of each file: its name, whether the window was on
// the screen and the busy pointer up.
struct Seen {
    wxString file;
    bool shown = false;
    bool busy = false;
};

struct StartFilesTest : ::testing::Test {
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "start files", wxDefaultPosition, wxSize(400, 300));
        frame->Show();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        Pump(5);
    }
    // Opens the files; those named "bad" do not open.
    void Open(const std::vector<wxString>& files) {
        OpenFilesOnceShown(
            *frame, files,
            [this](const wxString& file) {
                seen.push_back({file, frame->IsShownOnScreen(), wxIsBusy()});
                return !file.StartsWith("bad");
            },
            [this] { ++failures; });
    }
    wxFrame* frame = nullptr;
    std::vector<Seen> seen;
    int failures = 0;
};

TEST_F(StartFilesTest, OpensEachFileInOrderOnceShownUnderTheBusyPointer) {
    Open({"a.stg", "b.stg", "c.stg"});
    EXPECT_TRUE(seen.empty()) << "the files open from the event loop, after the window shows";
    ASSERT_TRUE(PumpUntil([this] { return seen.size() == 3; }));
    Pump(5);
    ASSERT_EQ(seen.size(), 3u);
    const wxString order[] = {"a.stg", "b.stg", "c.stg"};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].file, order[i]);
        EXPECT_TRUE(seen[i].shown) << seen[i].file;
        EXPECT_TRUE(seen[i].busy) << seen[i].file;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(wxIsBusy()) << "the busy pointer ends with the files";
}

TEST_F(StartFilesTest, AFileThatDoesNotOpenEndsTheStartAndLeavesTheRest) {
    Open({"a.stg", "bad.stg", "c.stg"});
    ASSERT_TRUE(PumpUntil([this] { return failures > 0; }));
    Pump(5);
    EXPECT_EQ(failures, 1);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].file, "bad.stg");
    EXPECT_FALSE(wxIsBusy());
}

TEST_F(StartFilesTest, NothingOpensWhenTheWindowIsGoneFirst) {
    Open({"a.stg"});
    frame->Destroy();
    frame = nullptr;
    Pump(20);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(failures, 0);
}

}  // namespace
