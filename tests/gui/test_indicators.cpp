// The level bar and the three-zone gauge drawn into bitmaps, and the comment
// dialog's length limit.
#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "views/ui/ColorRect.h"
#include "views/ui/TextDialogs.h"
#include "views/ui/WxDcCanvas.h"

namespace {

class IndicatorTest : public testing::Test {
protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "Indicators"); }
    void TearDown() override {
        frame->Destroy();
        Pump(5);
    }
    template <class Control>
    static wxImage Render(const Control& control, const wxSize& size) {
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            control.Draw(dc, size);
        }
        return bitmap.ConvertToImage();
    }
    static wxColour Pixel(const wxImage& image, int x, int y) {
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    // The leftmost and rightmost columns with a black (or nearly black, at the
    // edges of letters) pixel in rows [top, height).
    static std::pair<int, int> BlackColumns(const wxImage& image, int top) {
        int first = -1, last = -1;
        for (int x = 0; x < image.GetWidth(); ++x)
            for (int y = top; y < image.GetHeight(); ++y)
                if (image.GetRed(x, y) < 60 && image.GetGreen(x, y) < 60 && image.GetBlue(x, y) < 60) {
                    if (first < 0) first = x;
                    last = x;
                }
        return {first, last};
    }

    wxFrame* frame = nullptr;
};

}  // namespace

TEST_F(IndicatorTest, LevelBarChangesColourAtItsBoundary) {
    CColorRect bar(frame, wxID_ANY);
    bar.SetRange(0, 100);
    bar.SetValue(30);
    const wxImage image = Render(bar, wxSize(100, 20));
    // Line 70 (column 29) is the first bright one, line 69 (column 30) the last dark one.
    EXPECT_EQ(Pixel(image, 29, 10), ToWxColour(CColorRectScale::LineColour(70, 100, false)));
    EXPECT_EQ(Pixel(image, 30, 10), ToWxColour(CColorRectScale::LineColour(69, 100, true)));
    EXPECT_EQ(Pixel(image, 0, 0), wxColour(255, 3, 0));
    EXPECT_EQ(Pixel(image, 99, 19), wxColour(127, 127, 0));

    bar.SetRange(100, 100);  // nothing to scale: the background alone
    const wxImage empty = Render(bar, wxSize(100, 20));
    EXPECT_EQ(Pixel(empty, 50, 10), bar.GetBackgroundColour());
}

TEST_F(IndicatorTest, GaugeDrawsZonesPointerAndAClampedText) {
    CThreeColorRect gauge(frame, wxID_ANY);
    const wxSize size(200, 30);
    wxImage image = Render(gauge, size);
    const int row = 8;  // below the pointer, above the text
    EXPECT_EQ(Pixel(image, 9, row), ToWxColour(CThreeColorScale::kRed));
    EXPECT_EQ(Pixel(image, 10, row), ToWxColour(CThreeColorScale::kYellow));
    EXPECT_EQ(Pixel(image, 20, row), ToWxColour(CThreeColorScale::kGreen));
    EXPECT_EQ(Pixel(image, 179, row), ToWxColour(CThreeColorScale::kGreen));
    EXPECT_EQ(Pixel(image, 180, row), ToWxColour(CThreeColorScale::kYellow));
    EXPECT_EQ(Pixel(image, 190, row), ToWxColour(CThreeColorScale::kRed));
    EXPECT_EQ(Pixel(image, 100, 1), *wxBLACK);  // the pointer at 50
    EXPECT_EQ(Pixel(image, 100, 7), ToWxColour(CThreeColorScale::kGreen));
    const auto [left, right] = BlackColumns(image, 10);
    EXPECT_GT(left, 85);  // "50" centred under the pointer
    EXPECT_LT(right, 115);

    // At the ends of the scale the text stays inside the control.
    gauge.SetValue(0, 0);
    image = Render(gauge, size);
    EXPECT_EQ(Pixel(image, 0, 1), *wxBLACK);
    const auto [left0, right0] = BlackColumns(image, 10);
    EXPECT_GE(left0, 1);
    EXPECT_LE(left0, 4);
    gauge.SetValue(100, 0);
    image = Render(gauge, size);
    const auto [left100, right100] = BlackColumns(image, 10);
    EXPECT_LE(right100, 199);
    EXPECT_GE(right100, 194);

    // An error replaces the value: "err:3" is wider than "100".
    gauge.SetValue(100, 3);
    image = Render(gauge, size);
    const auto [leftErr, rightErr] = BlackColumns(image, 10);
    EXPECT_LT(leftErr, left100);
    EXPECT_LE(rightErr, 199);

    gauge.SetScale(5, 5, 5, 5, 5, 5, 1.0f);  // nothing to scale: the background alone
    image = Render(gauge, size);
    EXPECT_EQ(Pixel(image, 100, 1), gauge.GetBackgroundColour());
    EXPECT_EQ(BlackColumns(image, 0).first, -1);
}

TEST_F(IndicatorTest, CommentDialogRefusesThe257thCharacter) {
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    CCommDlg dlg(frame);
    dlg.m_strText = wxString('a', 250);
    wxUIActionSimulator sim;
    dlg.CallAfter([&] {
        Pump();
        wxTextCtrl* edit = dlg.GetEdit();
        EXPECT_EQ(edit->GetValue(), dlg.m_strText);
        edit->SetFocus();
        edit->SetInsertionPointEnd();
        Pump();
        sim.Text("bcdefgh");  // six fit
        Pump();
        EXPECT_EQ(edit->GetValue(), wxString('a', 250) + "bcdefg");
        // A paste in the middle keeps what fits.
        edit->SetInsertionPoint(10);
        edit->WriteText("XYZ");
        Pump();
        EXPECT_EQ(edit->GetValue().length(), CCommDlg::kMaxLength);

        // OK checks again: a text past the limit (set behind the edit's back) stays.
        edit->ChangeValue(wxString('z', 300));
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        ok.SetEventObject(dlg.FindWindow(wxID_OK));
        dlg.ProcessWindowEvent(ok);
        EXPECT_TRUE(dlg.IsModal());
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].text, U("Введите не более 256 символов."));
        edit->ChangeValue(U("Комментарий"));
        dlg.ProcessWindowEvent(ok);
    });
    EXPECT_EQ(dlg.ShowModal(), wxID_OK);
    EXPECT_EQ(dlg.m_strText, U("Комментарий"));
}
