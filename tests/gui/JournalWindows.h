// The journal windows over a new journal in a temporary folder, opened as the
// program's database, with scripted message boxes. Helpers act on the windows
// as the user would: click a button, choose a list item, and answer a modal
// window that the code under test brings up.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "base/Prompt.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "db/ui/AnalysGridDlg.h"
#include "gui/GuiPump.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"

class JournalWindowTest : public testing::Test {
protected:
    void SetUp() override {
        m_path = m_dir.File("Talvero.db");
        OpenJournal(GetSharedDatabase(), m_path);
    }
    void TearDown() override {
        if (g_pAnalysGridDlg) g_pAnalysGridDlg->Destroy();
        Pump(5);
        GetSharedDatabase().Close();
    }

    static void Sql(const wxString& sql, std::vector<CDbValue> params = {}) {
        GetSharedDatabase().Execute(CSqlQuery{sql, std::move(params)});
    }
    static int64_t LastKey() { return GetSharedDatabase().GetLastInsertId(); }
    // Runs the sqlite3 tool on the journal; its output.
    std::string Sqlite(const std::string& sql) const {
        std::string out;
        EXPECT_EQ(RunProcess({"sqlite3", m_path.utf8_string(), sql}, &out), 0) << sql;
        return out;
    }
    std::vector<wxString> PromptTexts() const { return m_prompts.Texts(); }

    TempDir m_dir;
    wxString m_path;
    CScriptedPrompt m_prompts;
    CPromptScope m_promptScope{&m_prompts};
};

// Presses a button of the window.
inline void Click(wxWindow* window, int id) {
    wxWindow* button = window->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// Chooses an item of a combo box from its list.
inline void Choose(wxComboBox* combo, int item) {
    combo->SetSelection(item);
    wxCommandEvent event(wxEVT_COMBOBOX, combo->GetId());
    event.SetEventObject(combo);
    event.SetInt(item);
    combo->GetEventHandler()->ProcessEvent(event);
}

// Runs the script in the modal loop of the dialog and returns what ShowModal
// returned. A dialog the script leaves open ends with wxID_ABORT.
template <class Dlg>
int RunModal(Dlg& dialog, std::function<void()> script) {
    dialog.CallAfter([&dialog, script] {
        script();
        if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
    });
    return dialog.ShowModal();
}

// Acts on every modal dialog of class T that comes up while it lives; a
// dialog the action leaves open ends with wxID_ABORT.
template <class T>
class CWhenModal {
public:
    explicit CWhenModal(std::function<void(T&)> action) : m_action(std::move(action)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        m_timer.Start(20);
    }
    ~CWhenModal() { m_timer.Stop(); }
    int Runs() const { return m_nRuns; }

private:
    void Poll() {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<T*>(window);
            if (!dialog || !dialog->IsModal()) continue;
            m_timer.Stop();
            ++m_nRuns;
            m_action(*dialog);
            if (dialog->IsModal()) dialog->EndModal(wxID_ABORT);
            m_timer.Start(20);
            return;
        }
    }

    std::function<void(T&)> m_action;
    wxTimer m_timer;
    int m_nRuns = 0;
};
