// The watch that fails a window test on a cut text, against windows whose
// labels GTK has or has not laid out yet.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/TextFit.h"

namespace {

// A frame with one static text in a row, as wide as the text asks or fixed
// narrower than it.
wxFrame* ShowLabel(const wxString& text, int fixedWidth = -1) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "TextFit", wxPoint(0, 0), wxSize(500, 120));
    auto* panel = new wxPanel(frame);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(panel, wxID_ANY, text, wxDefaultPosition, wxSize(fixedWidth, -1),
                                   fixedWidth > 0 ? wxST_NO_AUTORESIZE : 0);
    if (fixedWidth > 0) label->SetMinSize(wxSize(fixedWidth, -1));
    row->Add(label, wxSizerFlags().Border(wxALL, 10));
    panel->SetSizer(row);
    frame->Show();
    return frame;
}

// A frame of the given width with a row of a name and a value, the value's
// column taking what the name leaves.
wxFrame* ShowNameAndValue(const wxString& value, int width) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "TextFit", wxPoint(0, 0), wxSize(width, 120));
    auto* panel = new wxPanel(frame);
    auto* grid = new wxFlexGridSizer(2, wxSize(10, 4));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(panel, wxID_ANY, U("Режим:")));
    grid->Add(new wxStaticText(panel, wxID_ANY, value), wxSizerFlags().Expand());
    panel->SetSizer(grid);
    frame->Show();
    return frame;
}

bool LaidOut(wxWindow* label) {
    return gtk_widget_get_allocated_width(label->GetHandle()) == label->GetSize().x && label->GetSize().x > 1;
}

wxFrame* cutFrame = nullptr;

}  // namespace

TEST(TextFitWatch, ReportsALabelItsLayoutMadeNarrowerThanItsText) {
    EXPECT_NONFATAL_FAILURE(
        {
            cutFrame = ShowLabel(U("Ожидание готовности хроматографа"), 30);
            wxWindow* label = cutFrame->GetChildren().front()->GetChildren().front();
            ASSERT_TRUE(PumpUntil([&] { return LaidOut(label); }));
            Pump();
        },
        U("cut in wxFrame \"TextFit\": \"Ожидание готовности хроматографа\": 30 of").utf8_string());
    cutFrame->Destroy();
    Pump(5);
}

TEST(TextFitWatch, ALabelWhoseTextJustGrewIsMeasuredAtTheWidthItsLayoutGave) {
    // A timer changes the text and the window lays itself out: GTK gives the
    // label its new width only at its next layout, after which a script may
    // look. The text fits as the window laid it out.
    wxFrame* frame = ShowLabel("-");
    auto* label = wxStaticCast(frame->GetChildren().front()->GetChildren().front(), wxStaticText);
    ASSERT_TRUE(PumpUntil([&] { return LaidOut(label); }));
    const int before = gtk_widget_get_allocated_width(label->GetHandle());
    label->SetLabel(U("Ожидание дозирования"));
    frame->GetChildren().front()->Layout();
    ASSERT_EQ(gtk_widget_get_allocated_width(label->GetHandle()), before);  // GTK has not caught up
    ASSERT_GT(label->GetSize().x, before);
    EXPECT_EQ(CutTexts(frame), std::vector<std::string>{});

    // A label whose layout keeps it narrow is still reported, however late GTK is.
    label->SetWindowStyle(label->GetWindowStyle() | wxST_NO_AUTORESIZE);
    label->SetLabel(U("Ожидание завершения работы дозатора"));
    label->SetMinSize(label->GetSize());
    frame->GetChildren().front()->Layout();
    const std::vector<std::string> cut = CutTexts(frame);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].rfind(U("\"Ожидание завершения работы дозатора\": ").utf8_string(), 0), 0u) << cut[0];
    // (Hidden before the watch looks at it at its next idle time.)
    frame->Hide();
    frame->Destroy();
    Pump(5);
}

TEST(TextFitWatch, AWindowSmallerThanItsLayoutNeedsIsMeasuredOnceItHasItsSize) {
    // GTK may first lay a window just shown out at a size that it then
    // replaces with the one asked for. Laid out narrower than its sizer
    // needs, the value's column is cut; the watch waits for the size.
    wxFrame* frame = ShowNameAndValue(U("Ожидание готовности хроматографа"), 120);
    wxWindow* value = frame->GetChildren().front()->GetChildren().back();
    ASSERT_TRUE(PumpUntil([&] { return LaidOut(value); }));
    Pump();
    ASSERT_LT(value->GetSize().x, value->GetBestSize().x);  // cut while it stands so
    frame->SetSize(wxSize(500, 120));
    ASSERT_TRUE(PumpUntil([&] { return LaidOut(value) && value->GetSize().x >= value->GetBestSize().x; }));
    Pump();
    frame->Destroy();
    Pump(5);
}
