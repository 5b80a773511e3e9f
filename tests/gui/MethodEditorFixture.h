// The method editor in real windows over a temporary methods folder and
// journal, with scripted message boxes and a scripted save-as chooser.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "base/FileUtil.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "db/ui/ParamsDlg.h"
#include "db/ui/SmartList.h"
#include "gui/JournalWindows.h"
#include "method/MethodSheet.h"
#include "method/ui/MethodSheetDlg.h"
#include "ui/GridCtrl.h"

template <typename T>
T* CtrlOf(wxWindow* window, int id) {
    auto* control = dynamic_cast<T*>(window->FindWindow(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

inline wxString TextOf(wxWindow* window, int id) { return CtrlOf<wxTextCtrl>(window, id)->GetValue(); }
inline bool CheckedOf(wxWindow* window, int id) { return CtrlOf<wxCheckBox>(window, id)->GetValue(); }
inline bool RadioOf(wxWindow* window, int id) { return CtrlOf<wxRadioButton>(window, id)->GetValue(); }
inline bool EnabledOf(wxWindow* window, int id) { return window->FindWindow(id)->IsEnabled(); }

// What a user's change of a control does: the control changes, then tells its owner.
inline void Notify(wxWindow* control, wxEventType type, int value = 1) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->GetEventHandler()->ProcessEvent(event);
}
inline void Toggle(wxWindow* window, int id) {
    auto* check = CtrlOf<wxCheckBox>(window, id);
    check->SetValue(!check->GetValue());
    Notify(check, wxEVT_CHECKBOX, check->GetValue());
}
inline void ChooseRadio(wxWindow* window, int id) {
    auto* radio = CtrlOf<wxRadioButton>(window, id);
    radio->SetValue(true);
    Notify(radio, wxEVT_RADIOBUTTON);
}
inline void ChooseItem(wxWindow* window, int id, int item) {
    auto* choice = CtrlOf<wxChoice>(window, id);
    choice->SetSelection(item);
    Notify(choice, wxEVT_CHOICE, item);
}
inline void Type(wxWindow* window, int id, const wxString& text) { CtrlOf<wxTextCtrl>(window, id)->ChangeValue(text); }

// A key as the window gets it before any control.
inline void PressKey(wxWindow* target, int key, int modifiers = wxMOD_NONE) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.SetControlDown((modifiers & wxMOD_CONTROL) != 0);
    event.SetEventObject(target);
    event.ResumePropagation(wxEVENT_PROPAGATE_MAX);
    target->GetEventHandler()->ProcessEvent(event);
}

// Types text into a cell of the grid and ends the edit with Enter; false
// when the grid did not open its editor there.
inline bool EditCell(CGridCtrl* grid, int row, int col, const wxString& text) {
    CGridCtrlEditCell* editor = grid->EditCell(row, col);
    if (!editor) return false;
    editor->ChangeValue(text);
    PressKey(editor, WXK_RETURN);
    Pump(3);
    return true;
}

class MethodEditorTest : public JournalWindowTest {
protected:
    void SetUp() override {
        JournalWindowTest::SetUp();
        ProgrammSetup& o = GetProgrammSetup();
        m_savedPath = o.GetMethodPath();
        m_savedLevel = o.GetAccessLevel();
        m_savedInts = {o.GetCheckViewNoMethod(), o.GetAutoGenerateMethod()};
        std::filesystem::create_directories(m_dir.Path() / "methods");
        o.SetMethodPath(m_dir.File("methods"));
        o.SetAccessLevel(2);
        o.SetCheckViewNoMethod(1);
        o.SetAutoGenerateMethod(0);
        m_prompts.SetFallback([](unsigned style) { return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK; });
        CMethodSheetDlg::SetSaveAsChooser([this](wxWindow*, const wxString& folder, const wxString& proposed, wxString& path) {
            m_asked.push_back({folder, proposed});
            if (m_saveAsPaths.empty()) return false;
            path = m_saveAsPaths.front();
            m_saveAsPaths.erase(m_saveAsPaths.begin());
            return !path.empty();
        });
    }
    void TearDown() override {
        CMethodSheetDlg::SetSaveAsChooser({});
        ProgrammSetup& o = GetProgrammSetup();
        o.SetMethodPath(m_savedPath);
        o.SetAccessLevel(m_savedLevel);
        o.SetCheckViewNoMethod(m_savedInts[0]);
        o.SetAutoGenerateMethod(m_savedInts[1]);
        JournalWindowTest::TearDown();
    }

    std::filesystem::path MethodFile(const wxString& name) const {
        return m_dir.Path() / "methods" / (name.utf8_string() + ".mtd");
    }
    std::vector<uint8_t> Bytes(const wxString& name) const {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadFileBytes(wxString::FromUTF8(MethodFile(name).string()), bytes)) << name;
        return bytes;
    }
    // The files of the methods folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(m_dir.Path() / "methods"))
            names.push_back(e.path().filename().string());
        return names;
    }
    // Shows a page of the editor; the page.
    template <class Page = CMethodPage>
    static Page* Show(CMethodSheetDlg& dlg, int index) {
        dlg.GetBookCtrl()->SetSelection(static_cast<size_t>(index));
        Pump(3);
        return dynamic_cast<Page*>(dlg.GetPage(static_cast<size_t>(index)));
    }
    // The editor shown modally over the sheet while script runs; its result.
    int Edit(CMethodSheet& sheet, std::function<void(CMethodSheetDlg&)> script, int page = 0) {
        CMethodSheetDlg dlg(nullptr, sheet, page);
        return RunModal(dlg, [&] {
            Pump(3);
            script(dlg);
        });
    }

    // The answers of the save-as chooser in turn (an empty path cancels),
    // and what it was asked: the folder and the proposed name.
    std::vector<wxString> m_saveAsPaths;
    std::vector<std::pair<wxString, wxString>> m_asked;

private:
    wxString m_savedPath;
    int m_savedLevel = 0;
    std::vector<int> m_savedInts;
};
