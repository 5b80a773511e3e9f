// The windows speak Russian whatever language the desktop has (the test
// program starts the language as the program does): GTK's own file chooser
// and the date pickers of the journal.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include <wx/combo.h>
#include <wx/datectrl.h>
#include <wx/filedlg.h>

#include "base/StringTable.h"
#include "app/ui/AboutDlg.h"
#include "db/ui/AnalysFindDlg.h"
#include "gui/GuiPump.h"
#include "gui/JournalWindows.h"
#include "gui/TextFit.h"
#include "gui/UiScript.h"
#include "views/ui/TextDialogs.h"

namespace {

// The texts shown on the buttons and by the other labels inside a GTK
// widget, shown or not.
void GtkTexts(GtkWidget* widget, std::vector<std::string>& buttons, std::vector<std::string>& labels,
              bool inButton = false) {
    if (GTK_IS_LABEL(widget)) (inButton ? buttons : labels).emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next)
            GtkTexts(GTK_WIDGET(c->data), buttons, labels, inButton || GTK_IS_BUTTON(widget));
        g_list_free(children);
    }
}

bool Has(const std::vector<std::string>& texts, const char* part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += "[" + t + "] ";
    return all;
}

TEST(RussianWindows, GtkFileChooserIsInRussian) {
    std::vector<std::string> buttons, labels;
    wxFileDialog dialog(nullptr, U("Открыть хроматограмму"), wxString(), wxString(), U("Хроматограммы (*.stg)|*.stg"),
                        wxFD_OPEN);
    CUiScript script;
    script.Then([&] { return gtk_widget_get_mapped(dialog.GetHandle()); },
                [&] {
                    GtkTexts(dialog.GetHandle(), buttons, labels);
                    dialog.EndModal(wxID_CANCEL);
                },
                "the file chooser comes up");
    script.Run([&] { dialog.ShowModal(); });
    // Its buttons and its list of places, all from GTK.s Russian catalogue.
    EXPECT_TRUE(Has(buttons, "Отменить")) << Joined(buttons);
    EXPECT_TRUE(Has(buttons, "Открыть")) << Joined(buttons);
    EXPECT_FALSE(Has(buttons, "Cancel")) << Joined(buttons);
    EXPECT_TRUE(Has(labels, "Другие места")) << Joined(labels);
}

using RussianJournalWindows = JournalWindowTest;

TEST_F(RussianJournalWindows, DatePickersShowTheRussianOrder) {
    CAnalysFindDlg find(nullptr);
    CAnalysSearch search = DefaultAnalysSearch();
    search.from = wxDateTime(14, wxDateTime::Dec, 2026);
    search.to = wxDateTime(1, wxDateTime::Feb, 2027);
    find.SetSearch(search);
    find.Show();
    Pump();
    std::vector<wxString> shown;
    for (int id : {CAnalysFindDlg::ID_DATE_FROM, CAnalysFindDlg::ID_DATE_TO})
        for (wxWindow* part : find.FindWindow(id)->GetChildren())
            if (auto* combo = dynamic_cast<wxComboCtrl*>(part)) shown.push_back(combo->GetValue());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "14.12.2026");
    EXPECT_EQ(shown[1], "01.02.2027");
}

// The small dialogs that the other window tests create without showing:
// every text whole, in the running font.
TEST(RussianWindows, SmallDialogsShowTheirTextsWhole) {
    std::vector<wxDialog*> dialogs = {new CInputBox(nullptr), new CCommDlg(nullptr), new CAboutDlg(nullptr)};
    for (wxDialog* dialog : dialogs) {
        dialog->Show();
        Pump();
        EXPECT_EQ(CutTexts(dialog), std::vector<std::string>{}) << dialog->GetTitle().utf8_string();
        dialog->Destroy();
    }
    Pump(5);
}

}  // namespace
