// Number validators with ranges in a real dialog.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "ui/NumberValidators.h"

namespace {

// Fills a dialog with four text fields, each tied through a validator to a member of the fixture,
// and checks which texts pass, which message a refusal gives and when the bound values change.
// Text goes in with ChangeValue, Validate judges it against the range, and TransferDataFromWindow
// writes it to the members. Refusal texts are read back from the scripted prompt.
class NumberValidatorsTest : public testing::Test {
protected:
    void SetUp() override {
        dlg = new wxDialog(nullptr, wxID_ANY, "Numbers");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        count = Add(sizer, CIntTextValidator<int>(&countValue).SetRange(1, 10));
        volume = Add(sizer, CTextFormatValidator<double>(&volumeValue, "%.2f").SetRange(0.5, 99.5));
        factor = Add(sizer, CTextAtofValidator<float>(&factorValue).SetRange(1.0f, 5.0f));
        field = Add(sizer, CFieldTextFormatValidator<double>(&fieldValue, "%.1f").SetRange(0, 1));
        sizer->Add(new wxButton(dlg, wxID_OK));
        dlg->SetSizerAndFit(sizer);
        // The first test never shows the dialog, so without this call its fields would still be
        // empty when it expects "3" and "1.25".
        dlg->TransferDataToWindow();
    }
    void TearDown() override {
        // wxWidgets deletes a destroyed dialog later, from the event loop. The pump gives it that
        // chance while the members its validators point to still exist.
        dlg->Destroy();
        Pump(5);
    }
    // The control keeps its own clone of the validator, so the temporaries passed in SetUp may
    // die; the pointer to the bound member lives on in the clone.
    wxTextCtrl* Add(wxSizer* sizer, const wxValidator& validator) {
        auto* text = new wxTextCtrl(dlg, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, validator);
        sizer->Add(text);
        return text;
    }
    wxString LastPrompt() const { return prompts.Prompts().empty() ? wxString() : prompts.Prompts().back().text; }

    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    wxDialog* dlg = nullptr;
    wxTextCtrl *count = nullptr, *volume = nullptr, *factor = nullptr, *field = nullptr;
    int countValue = 3;
    double volumeValue = 1.25;
    float factorValue = 2;
    std::optional<double> fieldValue;
};

}  // namespace

TEST_F(NumberValidatorsTest, OutOfRangeAndNonIntegersAreRefusedAndNothingChanges) {
    EXPECT_EQ(count->GetValue(), "3");
    EXPECT_EQ(volume->GetValue(), "1.25");
    // The ranges include their ends: for 1 to 10, " 10 " passes with its blanks and 11 does not.
    // 99999999999 does not fit an int and gets the whole-number message, not the range one.
    struct Case {
        wxTextCtrl** control;
        const char* text;
        const char* message;  // empty: accepted
    } cases[] = {
        {&count, "abc", "Введите целое число."},
        {&count, "2.5", "Введите целое число."},
        {&count, "99999999999", "Введите целое число."},
        {&count, "11", "Введите число от 1 до 10."},
        {&count, " 10 ", ""},
        {&volume, "100", "Введите число от 0.5 до 99.5."},
        {&volume, "x", "Введите число."},
        {&factor, "abc", "Введите число от 1 до 5."},  // read as 0
        {&factor, "", ""},                              // an empty edit keeps the value
        {&field, "", ""},                               // a null field is always allowed
        {&field, "1.5", "Введите число от 0 до 1."},
    };
    for (const Case& c : cases) {
        // Puts the members' values back into all fields, so a text refused in the previous case
        // cannot fail this one.
        dlg->TransferDataToWindow();
        prompts.Clear();
        (*c.control)->ChangeValue(c.text);
        const bool ok = dlg->Validate();
        EXPECT_EQ(ok, *c.message == '\0') << c.text;
        EXPECT_EQ(LastPrompt(), U(c.message)) << c.text;
        // Accepted texts are validated but not transferred, so countValue is still 3 after " 10 "
        // passes.
        if (!ok) {
            EXPECT_FALSE(dlg->TransferDataFromWindow()) << c.text;
            EXPECT_EQ(countValue, 3);
            EXPECT_DOUBLE_EQ(volumeValue, 1.25);
            EXPECT_FLOAT_EQ(factorValue, 2.0f);
        }
    }
    dlg->TransferDataToWindow();
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_EQ(countValue, 3);
    EXPECT_FALSE(fieldValue.has_value());

    count->ChangeValue("7");
    ASSERT_TRUE(dlg->Validate() && dlg->TransferDataFromWindow());
    EXPECT_EQ(countValue, 7);
}

TEST_F(NumberValidatorsTest, DialogStaysOpenOnARefusedValue) {
    // Sent to the button, the event travels up to the dialog, whose own OK handling validates,
    // transfers and closes.
    auto clickOk = [this] {
        wxCommandEvent e(wxEVT_BUTTON, wxID_OK);
        e.SetEventObject(dlg->FindWindow(wxID_OK));
        dlg->FindWindow(wxID_OK)->HandleWindowEvent(e);
    };
    bool stillOpen = false;
    // Queued before ShowModal, so it runs inside the modal loop; the accepted "4" is what ends
    // that loop.
    dlg->CallAfter([&] {
        count->ChangeValue("0");
        clickOk();
        stillOpen = dlg->IsModal();
        EXPECT_EQ(LastPrompt(), U("Введите число от 1 до 10."));
        count->ChangeValue("4");
        clickOk();
    });
    EXPECT_EQ(dlg->ShowModal(), wxID_OK);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(countValue, 4);
}
