// The options sheet in a real window over options on temporary hives, with
// fake devices, scripted message boxes and a scripted folder chooser; the
// access-level dialog alone.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "app/ui/DlgLevelPassword.h"
#include "app/ui/ProgrammSetupSheet.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/UiScript.h"
#include "helpers/CodeWordScan.h"
#include "helpers/FakeDevices.h"
#include "helpers/TempDir.h"
#include "ui/DirDialog.h"

namespace fs = std::filesystem;

namespace {

// The values serve as page indices in the sheet's book control, from View = 0 to Other = 4, so
// their order must stay that of the tabs. The caption test checks that order against the titles.
enum Page { View, Alarm, Auto, Path, Other };

using Getter = int (ProgrammSetup::*)() const;
using Setter = void (ProgrammSetup::*)(int);

// Searches under the given page, not the whole sheet, because ids repeat between pages: 2342 is
// one check box on Alarm and another on Auto, and 2288 occurs on View, Path and Other. A missing
// control, or one of another type, records a failure with its id and yields null; the test itself
// is not stopped here.
template <typename T>
T* Ctrl(wxWindow* page, int id) {
    auto* control = dynamic_cast<T*>(page->FindWindow(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// Delivers a command event as if the control had raised it. The handlers run before this returns,
// so a test can check their effect on the next line. The event's integer is 1 even when a box has
// just been cleared, so a handler has to read the new state from the control, not from the event.
void Send(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(1);
    control->HandleWindowEvent(event);
}

// What a click does: the control changes, then tells its owner.
void Toggle(wxCheckBox* check) {
    // In wxWidgets SetValue raises no event of its own, so without the Send below the box would
    // change while the page's handlers heard nothing of it.
    check->SetValue(!check->GetValue());
    Send(check, wxEVT_CHECKBOX);
}
// Setting a radio button also clears the others of its group, and again without an event; the Send
// is what makes the sheet react, for instance by asking for a code word.
void Choose(wxRadioButton* radio) {
    radio->SetValue(true);
    Send(radio, wxEVT_RADIOBUTTON);
}
void Press(wxWindow* button) { Send(button, wxEVT_BUTTON); }

// Fixture for the sheet. The order of the members matters: the stores need the folder, the options
// need both stores, and the prompt scope needs the script, and C++ destroys them in reverse. The
// sheet gets the options and the devices by reference, so it has to go before them, which TearDown
// sees to.
class OptionsSheetTest : public testing::Test {
protected:
    void SetUp() override {
        // Answers the message boxes for which a test has queued nothing: Yes to a yes/no question,
        // OK to the rest. A test that does not care about a question therefore goes on as if the
        // user had agreed.
        prompts.SetFallback([](unsigned style) { return (style & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK; });
        devices.AddDevice(DeviceDemo);
        owner = new wxFrame(nullptr, wxID_ANY, "Owner");
        owner->Show();
        Pump(5);
    }
    void TearDown() override {
        // The chooser is kept outside the fixture and may hold references to locals of a test that
        // has ended, so it is reset before another test can call it.
        CDirDialog::SetChooser({});
        // A test that destroys its sheet and opens no other must set the pointer to null, or it
        // would be destroyed a second time here. wxWidgets deletes a top-level window later, from
        // its event loop, so the pump below gives that a chance while the options and devices
        // still exist.
        if (sheet) sheet->Destroy();
        owner->Destroy();
        Pump(5);
    }

    void Open() {
        sheet = new CProgrammSetupSheet(owner, *setup, devices);
        sheet->Show();
        Pump();
    }
    // Selects a page and returns it. A page copies its options when it is first shown, and one
    // that was never shown writes nothing on OK, so a test has to come through here, or ShowAll,
    // before it uses the controls of a page other than View.
    wxWindow* Show(Page page) {
        sheet->GetBookCtrl()->SetSelection(page);
        Pump(5);
        return sheet->GetBookCtrl()->GetPage(page);
    }
    // A click of the mouse on the tab of a page, as the user does it.
    void ClickTab(Page page) {
        wxUIActionSimulator mouse;
        // The move is pumped before the click, so that the pointer's new place has been handled
        // and the click lands on the tab.
        mouse.MouseMove(TabPoint(sheet->GetBookCtrl(), page));
        Pump(5);
        mouse.MouseClick();
        Pump();
    }
    // Visits the four pages that Open does not show and ends on View, where the sheet starts.
    // After it each page holds its copy of the options and takes part in OK.
    void ShowAll() {
        for (Page page : {Alarm, Auto, Path, Other, View}) Show(page);
    }
    void Ok() { Press(sheet->FindWindow(wxID_OK)); }
    // Closing hides the sheet and does not delete it, so after Ok() a test can still read its
    // return code and its controls.
    bool Closed() const { return !sheet->IsShown(); }
    // The position of a button in kLevelButtons is its level. The result is -1 when no button is
    // set.
    int CheckedLevel() {
        for (size_t level = 0; level < CProgrammSetupOther::kLevelButtons.size(); ++level)
            if (Ctrl<wxRadioButton>(sheet->GetOtherPage(), CProgrammSetupOther::kLevelButtons[level])->GetValue())
                return static_cast<int>(level);
        return -1;
    }
    // Clicks a level button; a code-word dialog that opens is ended with
    // answer. The level of that dialog, -1 when none opened.
    int ClickLevel(int level, int answer = wxID_CANCEL) {
        int asked = -1;
        // Queued before the click, because Choose does not return while a modal dialog is open.
        // The dialog's own loop then runs this function, which notes the level and ends the
        // dialog. When none opens, the Pump below runs it instead, it finds nothing and asked
        // stays -1. That Pump also has to come before the return, since the function refers to
        // locals.
        wxTheApp->CallAfter([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<DlgLevelPassword*>(w); dialog && dialog->IsModal()) {
                    asked = dialog->GetLevel();
                    dialog->EndModal(answer);
                }
        });
        Choose(Ctrl<wxRadioButton>(sheet->GetOtherPage(), CProgrammSetupOther::kLevelButtons[static_cast<size_t>(level)]));
        Pump(5);
        return asked;
    }
    // Counts the access-level warnings since the script was last cleared. The count is cumulative:
    // a value that stays at 1 after another click means that the click brought no new warning.
    size_t Warnings() const {
        size_t n = 0;
        for (const auto& p : prompts.Prompts()) n += p.text == CAccessLevelChooser::WarningText();
        return n;
    }
    // Makes the folder in the temporary directory and returns its full path. A folder that already
    // exists is no error, so a test may ask for the same name twice.
    wxString Folder(const char* name) {
        fs::create_directories(dir.Path() / name);
        return dir.File(name);
    }

    TempDir dir;
    CSettingsStore user{dir.File("user.conf"), true};
    CSettingsStore machine{dir.File("machine.conf"), false};
    std::unique_ptr<ProgrammSetup> setup = std::make_unique<ProgrammSetup>(user, machine);
    CFakeManager devices{&user};
    CScriptedPrompt prompts;
    CPromptScope scope{&prompts};
    wxFrame* owner = nullptr;
    CProgrammSetupSheet* sheet = nullptr;
};

// A check box and the option it stands for, 0 or 1. The page belongs to the key, as an id alone
// may name two boxes.
struct Switch {
    Page page;
    int id;
    Getter get;
    Setter set;
};

// A row's index decides its starting value in the write-back test: even rows start off, odd rows
// on. Moving or inserting a row flips the values of those after it, which matters for boxes that
// affect each other, such as 2341 and 2342 on Auto.
const Switch kSwitches[] = {
    {View, 2888, &ProgrammSetup::GetSavePeak, &ProgrammSetup::SetSavePeak},
    {View, 2387, &ProgrammSetup::GetNameNumber, &ProgrammSetup::SetNameNumber},
    {View, 2289, &ProgrammSetup::GetNameName, &ProgrammSetup::SetNameName},
    {View, 2291, &ProgrammSetup::GetNameTime, &ProgrammSetup::SetNameTime},
    {View, 2293, &ProgrammSetup::GetNameIndex, &ProgrammSetup::SetNameIndex},
    {View, 2450, &ProgrammSetup::GetPeekWindow, &ProgrammSetup::SetPeekWindow},
    {View, 2448, &ProgrammSetup::GetViewGroup, &ProgrammSetup::SetViewGroup},
    {View, 2449, &ProgrammSetup::GetNoViewGroupCalib, &ProgrammSetup::SetNoViewGroupCalib},
    {Alarm, 2340, &ProgrammSetup::GetConfirmDisconnect, &ProgrammSetup::SetConfirmDisconnect},
    {Alarm, 2342, &ProgrammSetup::GetDisconect2, &ProgrammSetup::SetDisconect2},
    {Auto, 2390, &ProgrammSetup::GetCheckOpenPassport, &ProgrammSetup::SetCheckOpenPassport},
    {Auto, 2341, &ProgrammSetup::GetAutoSave, &ProgrammSetup::SetAutoSave},
    {Auto, 2342, &ProgrammSetup::GetAutoClose, &ProgrammSetup::SetAutoClose},
    {Auto, 2343, &ProgrammSetup::GetCheckViewReport, &ProgrammSetup::SetCheckViewReport},
    {Auto, 2344, &ProgrammSetup::GetDrawRiscRep, &ProgrammSetup::SetDrawRiscRep},
    {Auto, 2392, &ProgrammSetup::GetCheckViewAutoMark, &ProgrammSetup::SetCheckViewAutoMark},
    {Auto, 2393, &ProgrammSetup::GetCheckViewNoMethod, &ProgrammSetup::SetCheckViewNoMethod},
    {Auto, 2394, &ProgrammSetup::GetAutoGenerateMethod, &ProgrammSetup::SetAutoGenerateMethod},
    {Auto, 2395, &ProgrammSetup::GetLoadDevSettings, &ProgrammSetup::SetLoadDevSettings},
    {Path, 2457, &ProgrammSetup::GetCheckSaveCopy, &ProgrammSetup::SetCheckSaveCopy},
    {Path, 2458, &ProgrammSetup::GetCheckSaveDb, &ProgrammSetup::SetCheckSaveDb},
};

// A group of radio buttons that sets one option. The position of an id in the list is the option's
// value, so the ids stand in order of value and not of number.
struct RadioGroup {
    Page page;
    std::vector<int> ids;
    Getter get;
    Setter set;
};

// In the first group 2380 stands for 0, 2379 for 1 and 2290 for 2. The last group holds the access
// levels 0 to 5, so 2293 is level 5.
const RadioGroup kRadioGroups[] = {
    {View, {2380, 2379, 2290}, &ProgrammSetup::GetFloatType, &ProgrammSetup::SetFloatType},
    {View, {2100, 2288}, &ProgrammSetup::GetNormSec, &ProgrammSetup::SetNormSec},
    {View, {2287, 2046}, &ProgrammSetup::GetMarkPeek, &ProgrammSetup::SetMarkPeek},
    {View, {2389, 2292}, &ProgrammSetup::GetDirection, &ProgrammSetup::SetDirection},
    {Other, {2378, 2288}, &ProgrammSetup::GetDriftageCompensation, &ProgrammSetup::SetDriftageCompensation},
    {Other, {2287, 2289, 2290, 2291, 2292, 2293}, &ProgrammSetup::GetAccessLevel, &ProgrammSetup::SetAccessLevel},
};

struct Places {
    int id;
    Getter get;
    Setter set;
};

const Places kPlaces[] = {
    {2431, &ProgrammSetup::GetNumZnakovT, &ProgrammSetup::SetNumZnakovT},
    {2428, &ProgrammSetup::GetNumZnakovC, &ProgrammSetup::SetNumZnakovC},
    {2429, &ProgrammSetup::GetNumZnakovH, &ProgrammSetup::SetNumZnakovH},
    {2430, &ProgrammSetup::GetNumZnakovS, &ProgrammSetup::SetNumZnakovS},
};

// An edit box with a folder path. It has accessor types of its own because Getter and Setter are
// for options held as int.
struct FolderEdit {
    int id;
    wxString (ProgrammSetup::*get)() const;
    void (ProgrammSetup::*set)(const wxString&);
};

const FolderEdit kFolders[] = {
    {2459, &ProgrammSetup::GetPathSaveCopy, &ProgrammSetup::SetPathSaveCopy},
    {2214, &ProgrammSetup::GetPathSaveDb, &ProgrammSetup::SetPathSaveDb},
    {2215, &ProgrammSetup::GetMethodPath, &ProgrammSetup::SetMethodPath},
    {2216, &ProgrammSetup::GetOpenPath, &ProgrammSetup::SetOpenPath},
};

}  // namespace

TEST_F(OptionsSheetTest, SheetHasItsCaptionFivePagesInOrderAndNoApply) {
    Open();
    EXPECT_EQ(sheet->GetTitle(), U("Опции"));
    const char* captions[] = {"Отображение и Просмотр", "Предупреждения", "Автоматизация", "Пути", "Другое..."};
    ASSERT_EQ(sheet->GetBookCtrl()->GetPageCount(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(sheet->GetBookCtrl()->GetPageText(i), U(captions[i]));
    // OK and Cancel only.
    std::set<wxString> buttons;
    // GetChildren gives direct children only, so the buttons on the pages, such as those for
    // browsing, are not counted. An Apply button beside OK would show as a third label in the set.
    for (wxWindow* child : sheet->GetChildren())
        if (auto* button = dynamic_cast<wxButton*>(child)) buttons.insert(button->GetLabel());
    EXPECT_EQ(buttons, (std::set<wxString>{"OK", U("Отмена")}));
    // The template box offers the three templates; the legend names every placeholder.
    auto* templates = Ctrl<wxComboBox>(Show(Path), 2874);
    EXPECT_EQ(templates->GetCount(), 3u);
    EXPECT_EQ(templates->GetString(1), "{year}{month}{day}-{hour}{minute}{second}-{method}");
}

// Gives each option a known value, checks that its control shows it, changes the control and
// checks the option after OK. The switches are flipped from a mix of on and off, so both
// directions are tested.
TEST_F(OptionsSheetTest, EveryControlShowsItsOptionAndOkWritesTheChangesBack) {
    for (size_t i = 0; i < std::size(kSwitches); ++i) ((*setup).*kSwitches[i].set)(static_cast<int>(i % 2));
    setup->UseSound = 1;
    for (const RadioGroup& g : kRadioGroups) ((*setup).*g.set)(static_cast<int>(g.ids.size()) - 1);
    for (size_t i = 0; i < std::size(kPlaces); ++i) ((*setup).*kPlaces[i].set)(static_cast<int>(i) + 1);
    // The folders all have different names, so an edit box wired to the wrong option would show or
    // store a path that does not match.
    const wxString before[] = {Folder("copy1"), Folder("db1"), Folder("mtd1"), Folder("open1")};
    const wxString after[] = {Folder("copy2"), Folder("db2"), Folder("mtd2"), Folder("open2")};
    for (size_t i = 0; i < std::size(kFolders); ++i) ((*setup).*kFolders[i].set)(before[i]);
    setup->SetSaveFolderType(3);
    setup->SetFilenameTemplate("{sample}-{count}");
    setup->SetSpecialVersion(1);
    Open();
    ShowAll();
    prompts.Clear();

    wxBookCtrlBase* book = sheet->GetBookCtrl();
    for (size_t i = 0; i < std::size(kSwitches); ++i) {
        auto* check = Ctrl<wxCheckBox>(book->GetPage(kSwitches[i].page), kSwitches[i].id);
        EXPECT_EQ(check->GetValue(), i % 2 == 1) << kSwitches[i].id;
        check->SetValue(!check->GetValue());
    }
    auto* sound = Ctrl<wxCheckBox>(book->GetPage(Other), 2467);
    EXPECT_TRUE(sound->GetValue());
    sound->SetValue(false);
    for (const RadioGroup& g : kRadioGroups) {
        EXPECT_TRUE(Ctrl<wxRadioButton>(book->GetPage(g.page), g.ids.back())->GetValue()) << g.ids.back();
        // Set directly and not through Choose, so no event is sent. For the access level this goes
        // from 5 to 0 without the handling that a click on a level button brings; this test is
        // about the copying alone.
        Ctrl<wxRadioButton>(book->GetPage(g.page), g.ids.front())->SetValue(true);
    }
    for (size_t i = 0; i < std::size(kPlaces); ++i) {
        auto* edit = Ctrl<wxTextCtrl>(book->GetPage(View), kPlaces[i].id);
        EXPECT_EQ(edit->GetValue(), wxString::Format("%d", static_cast<int>(i) + 1));
        // The numbers go from 1 to 4 up to 11 to 14, which stays within the 0 to 15 that the page
        // accepts. A larger step would keep the sheet open at OK.
        edit->ChangeValue(wxString::Format("%d", static_cast<int>(i) + 11));
    }
    for (size_t i = 0; i < std::size(kFolders); ++i) {
        auto* edit = Ctrl<wxTextCtrl>(book->GetPage(Path), kFolders[i].id);
        EXPECT_EQ(edit->GetValue(), before[i]);
        edit->ChangeValue(after[i]);
    }
    auto* scheme = Ctrl<wxChoice>(book->GetPage(Path), 2232);
    // The selected index is itself the stored value: 3 was set above, and choosing entry 4 must
    // store 4.
    EXPECT_EQ(scheme->GetSelection(), 3);
    EXPECT_EQ(scheme->GetString(4), U("Год"));
    scheme->SetSelection(4);
    auto* pattern = Ctrl<wxComboBox>(book->GetPage(Path), 2874);
    EXPECT_EQ(pattern->GetValue(), "{sample}-{count}");
    pattern->SetValue("{year}_{place}");
    auto* edition = Ctrl<wxChoice>(book->GetPage(Other), 2821);
    EXPECT_EQ(edition->GetSelection(), 1);
    edition->SetSelection(2);

    // By now automatic saving (row 11) has gone from on to off and automatic closing (row 12) from
    // off to on, the pair that the sheet asks about. The fixture's fallback answers Yes; with No,
    // automatic closing would be stored as 0 and the check of the switches below would fail.
    Ok();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(sheet->GetReturnCode(), wxID_OK);
    for (size_t i = 0; i < std::size(kSwitches); ++i)
        EXPECT_EQ(((*setup).*kSwitches[i].get)(), static_cast<int>(i % 2 == 0)) << kSwitches[i].id;
    EXPECT_EQ(setup->GetUseSound(), 0);
    for (const RadioGroup& g : kRadioGroups) EXPECT_EQ(((*setup).*g.get)(), 0) << g.ids.front();
    for (size_t i = 0; i < std::size(kPlaces); ++i) EXPECT_EQ(((*setup).*kPlaces[i].get)(), static_cast<int>(i) + 11);
    for (size_t i = 0; i < std::size(kFolders); ++i) EXPECT_EQ(((*setup).*kFolders[i].get)(), after[i]);
    EXPECT_EQ(setup->GetSaveFolderType(), 4);
    EXPECT_EQ(setup->GetFilenameTemplate(), "{year}_{place}");
    EXPECT_EQ(setup->GetSpecialVersion(), 2);
}

TEST_F(OptionsSheetTest, CancelLeavesEveryOptionAsItWas) {
    // Saving first gives a stored text to compare with. The test saves again after Cancel and
    // compares the whole file, so a change to any stored option shows, even one that has no check
    // of its own.
    setup->Save();
    const std::string stored = ReadAnyText(dir.File("user.conf")).utf8_string();
    Open();
    ShowAll();
    // Toggle sends the events too, so the handlers that run while the user edits must also leave
    // the options alone.
    for (const Switch& s : kSwitches) Toggle(Ctrl<wxCheckBox>(sheet->GetBookCtrl()->GetPage(s.page), s.id));
    Ctrl<wxTextCtrl>(Show(View), 2428)->ChangeValue("9");
    Ctrl<wxTextCtrl>(Show(Path), 2216)->ChangeValue(Folder("elsewhere"));
    Ctrl<wxSlider>(Show(Other), 2340)->SetValue(0);
    Press(sheet->FindWindow(wxID_CANCEL));
    Pump(5);
    EXPECT_TRUE(Closed());
    setup->Save();
    EXPECT_EQ(ReadAnyText(dir.File("user.conf")).utf8_string(), stored);
}

TEST_F(OptionsSheetTest, OnlyPagesShownWriteBackWhatTheyCopiedWhenFirstShown) {
    setup->SetNumZnakovC(4);
    Open();  // the View page is shown
    // Changes to the options while the sheet is open: the View page keeps its
    // copy; the Auto page, never shown, writes nothing.
    setup->SetNumZnakovC(7);
    setup->SetAutoSave(1);
    setup->SetAccessLevel(4);
    Ok();
    EXPECT_TRUE(Closed());
    // View took its copy, 4, when the sheet opened, so OK puts 4 back over the later 7. Auto and
    // Other were never shown, and the values set meanwhile, 1 and 4, survive.
    EXPECT_EQ(setup->GetNumZnakovC(), 4);
    EXPECT_EQ(setup->GetAutoSave(), 1);
    EXPECT_EQ(setup->GetAccessLevel(), 4);
}

TEST_F(OptionsSheetTest, DependentControlsFollowAtOnceAndAreStillWrittenBack) {
    // Each row names a check box that enables or greys out other controls. In the Auto row the
    // link is inverted: ticking 2393 disables 2394. In the Path row the followers are an edit box
    // and its button, with no switch of their own, so the leader's accessors fill the follower
    // columns and the path is checked instead.
    const struct {
        Page page;
        int leader;
        bool enabledWhenChecked;
        std::vector<int> followers;
        Setter leaderSet;
        Setter followerSet;
        Getter followerGet;
    } links[] = {
        {View, 2448, true, {2449}, &ProgrammSetup::SetViewGroup, &ProgrammSetup::SetNoViewGroupCalib,
         &ProgrammSetup::GetNoViewGroupCalib},
        {Auto, 2393, false, {2394}, &ProgrammSetup::SetCheckViewNoMethod, &ProgrammSetup::SetAutoGenerateMethod,
         &ProgrammSetup::GetAutoGenerateMethod},
        {Path, 2457, true, {2459, 2288}, &ProgrammSetup::SetCheckSaveCopy, &ProgrammSetup::SetCheckSaveCopy,
         &ProgrammSetup::GetCheckSaveCopy},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.leader);
        // The followers start enabled; the click greys them out.
        ((*setup).*link.leaderSet)(link.enabledWhenChecked ? 1 : 0);
        ((*setup).*link.followerSet)(1);
        setup->SetPathSaveCopy(Folder("copies"));
        Open();
        wxWindow* page = Show(link.page);
        for (int id : link.followers) EXPECT_TRUE(page->FindWindow(id)->IsEnabled()) << id;
        Toggle(Ctrl<wxCheckBox>(page, link.leader));
        for (int id : link.followers) EXPECT_FALSE(page->FindWindow(id)->IsEnabled()) << id;
        if (link.page == Path) {
            // A greyed-out edit box still takes text from code. The new path must reach the option
            // although the box is disabled when OK is pressed.
            Ctrl<wxTextCtrl>(page, 2459)->ChangeValue(Folder("other copies"));
        } else {
            ((*setup).*link.followerSet)(0);  // the page's ticked copy goes back
        }
        Ok();
        if (link.page == Path)
            EXPECT_EQ(setup->GetPathSaveCopy(), dir.File("other copies"));
        else
            EXPECT_EQ(((*setup).*link.followerGet)(), 1);
        // The next row needs a sheet that copies the options afresh, and the null pointer keeps
        // TearDown from destroying this one again if this was the last row.
        sheet->Destroy();
        sheet = nullptr;
    }
}

// Runs once for each answer. Both options start at 0, so the toggle leaves automatic closing on
// with automatic saving off, and OK has to ask.
TEST_F(OptionsSheetTest, AutomaticClosingWithoutSavingIsAskedAbout) {
    for (int answer : {IDNO, IDYES}) {
        setup->SetAutoSave(0);
        setup->SetAutoClose(0);
        Open();
        wxWindow* page = Show(Auto);
        auto* close = Ctrl<wxCheckBox>(page, 2342);
        Toggle(close);
        prompts.Clear();
        prompts.Queue(answer);
        Ok();
        ASSERT_EQ(prompts.Prompts().size(), 1u);
        EXPECT_EQ(prompts.Prompts()[0].text,
                  U("Вы действительно хотите автоматически закрывать хроматограммы без сохранения результатов?"));
        EXPECT_EQ(prompts.Prompts()[0].style, MB_YESNO | MB_ICONWARNING);
        // The box stays ticked whatever the answer; No only changes what is stored. With IDNO the
        // box shows a tick while the option is 0.
        EXPECT_TRUE(close->GetValue());
        EXPECT_EQ(setup->GetAutoClose(), answer == IDYES ? 1 : 0);
        sheet->Destroy();
        sheet = nullptr;
    }
}

TEST_F(OptionsSheetTest, SliderTopIsTheMostProcessorLoad) {
    setup->SetProcessor(3);
    Open();
    auto* slider = Ctrl<wxSlider>(Show(Other), 2340);
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 7);
    // The slider runs against the stored number: position = 7 - value. The stored 3 shows as 4,
    // and below, position 0 stores 7 and position 7 stores 0.
    EXPECT_EQ(slider->GetValue(), 4);
    for (const auto& [position, processor] : {std::pair{0, 7}, std::pair{7, 0}}) {
        // The first round uses the sheet already open from the checks above; the second finds the
        // pointer null and opens a new one.
        if (!sheet) {
            Open();
            slider = Ctrl<wxSlider>(Show(Other), 2340);
        }
        slider->SetValue(position);
        Ok();
        EXPECT_EQ(setup->GetProcessor(), processor);
        sheet->Destroy();
        sheet = nullptr;
    }
}

TEST_F(OptionsSheetTest, BrowseButtonsOpenThePickerAndTheChromatogramFolderMustBeWritable) {
    struct Asked {
        wxString title, start;
    };
    std::vector<Asked> asked;
    wxString answer;
    // Stands in for the folder picker: it notes the title and starting folder it was given and
    // returns the current answer as the user's choice. It holds answer by reference, so assigning
    // to that variable changes what the next press picks.
    CDirDialog::SetChooser([&](wxWindow*, const wxString& title, const wxString& start, wxString& chosen) {
        asked.push_back({title, start});
        chosen = answer;
        return true;
    });
    // The edit box and button for copies are enabled only while box 2457 is ticked, so the option
    // is set before the sheet opens.
    setup->SetCheckSaveCopy(1);
    setup->SetOpenPath(Folder("start"));
    Open();
    wxWindow* page = Show(Path);
    auto* edit = Ctrl<wxTextCtrl>(page, 2216);

    const struct {
        int button, edit;
        const char* title;
    } browsers[] = {
        {2288, 2459, "Сохранять копии в папку"},
        {2289, 2214, "Сохранять в базу данных в папку"},
        {2290, 2215, "Файлы методов в папке"},
        {2291, 2216, "Хроматограммы в папке"},
    };
    answer = Folder("chosen");
    for (const auto& b : browsers) {
        asked.clear();
        // Read before the press, since the press replaces the text. The picker must start from
        // what the box shows at that moment.
        const wxString start = Ctrl<wxTextCtrl>(page, b.edit)->GetValue();
        Press(page->FindWindow(b.button));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, U(b.title));
        EXPECT_EQ(asked[0].start, start);
        EXPECT_EQ(Ctrl<wxTextCtrl>(page, b.edit)->GetValue(), answer);
    }

    // A writable folder is taken; its files stay as they were and no probe file is left.
    std::ofstream(dir.Path() / "chosen" / "myfile.dat") << "keep me";
    // The loop left the chosen folder in the box already. Another path is put there first, so that
    // the check below proves the button filled it again.
    edit->ChangeValue(Folder("start"));
    Press(page->FindWindow(2291));
    EXPECT_EQ(edit->GetValue(), answer);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.Path() / "chosen")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"myfile.dat"});
    EXPECT_EQ(ReadAnyText(dir.File("chosen/myfile.dat")), "keep me");
    EXPECT_TRUE(prompts.Prompts().empty());

    // The rest needs a folder that refuses writing, and file permissions do not hold root back.
    // What was checked above still counts.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    // A read-only folder chosen with the button is refused; typed, it is taken.
    const wxString locked = Folder("locked");
    fs::permissions(dir.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    answer = locked;
    Press(page->FindWindow(2291));
    ASSERT_EQ(prompts.Prompts().size(), 1u);
    EXPECT_EQ(prompts.Prompts()[0].text, U("Невозможно запись в эту папку."));
    EXPECT_EQ(prompts.Prompts()[0].style & MB_TYPEMASK, MB_OK);
    // The refused choice leaves the path from the last accepted one in place.
    EXPECT_EQ(edit->GetValue(), dir.File("chosen"));
    edit->ChangeValue(locked);
    Ok();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(setup->GetOpenPath(), locked);
}

TEST_F(OptionsSheetTest, DecimalPlacesTakeZeroToFifteen) {
    Open();
    auto* edit = Ctrl<wxTextCtrl>(Show(View), 2428);
    // 16 is the first number above the range. Both leaving the page and OK check it, which makes
    // the two prompts counted below, and the option keeps the 3 it had before the sheet opened.
    edit->ChangeValue("16");
    ClickTab(Alarm);  // a refused value keeps its page
    EXPECT_EQ(sheet->GetBookCtrl()->GetSelection(), View);
    Ok();
    EXPECT_FALSE(Closed());
    ASSERT_EQ(prompts.Prompts().size(), 2u);
    for (const auto& prompt : prompts.Prompts()) EXPECT_EQ(prompt.text, U("Введите число от 0 до 15."));
    EXPECT_EQ(setup->GetNumZnakovC(), 3);
    edit->ChangeValue("15");
    ClickTab(Alarm);
    EXPECT_EQ(sheet->GetBookCtrl()->GetSelection(), Alarm);
    Ok();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(setup->GetNumZnakovC(), 15);
}

// Walks through three sheets in turn, each opened with another kept level and device state. Open
// replaces the sheet pointer after each Destroy, so it needs no reset in between.
TEST_F(OptionsSheetTest, LevelButtonsFollowTheKeptLevelAndTheDevices) {
    // Level 1 kept, the dialog for level 5 cancelled: level 2.
    setup->SetAccessLevel(1);
    Open();
    Show(Other);
    EXPECT_EQ(CheckedLevel(), 1);
    EXPECT_EQ(ClickLevel(5, wxID_CANCEL), 5);
    EXPECT_EQ(CheckedLevel(), 2);
    // Confirmed: the level is kept.
    EXPECT_EQ(ClickLevel(4, wxID_OK), 4);
    EXPECT_EQ(CheckedLevel(), 4);
    Ok();
    EXPECT_EQ(setup->GetAccessLevel(), 4);
    sheet->Destroy();

    // Level 5 kept with a device connected: leaving it is refused; disconnected it is not.
    setup->SetAccessLevel(5);
    devices.Device(0)->MarkConnected();
    Open();
    Show(Other);
    // -1 means that no code-word dialog came up: the click is met with a warning and the buttons
    // go back to 5. After the disconnect the same click goes through, and the count of warnings
    // stays at 1.
    EXPECT_EQ(ClickLevel(0), -1);
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_EQ(CheckedLevel(), 5);
    devices.Device(0)->Disconnect();
    EXPECT_EQ(ClickLevel(0), -1);
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_EQ(CheckedLevel(), 0);
    // Back to 5 asks nothing: the kept level is still 5 until the buttons are read.
    EXPECT_EQ(ClickLevel(5), -1);
    EXPECT_EQ(CheckedLevel(), 5);
    // Makes 0 the kept level: the click only moves the buttons, and leaving the page is what reads
    // them. From then on 5 asks for its word again, and cancelling falls to 2.
    ClickLevel(0);
    Show(View);  // leaving the page reads the buttons
    Show(Other);
    EXPECT_EQ(ClickLevel(5, wxID_CANCEL), 5);
    EXPECT_EQ(CheckedLevel(), 2);
    sheet->Destroy();

    // Level 2 kept with a device connected: 4 is refused, 3 asks for its word.
    setup->SetAccessLevel(2);
    devices.Device(0)->MarkConnected();
    // Drops the warning from the part before, so that the count below starts from 0.
    prompts.Clear();
    Open();
    Show(Other);
    EXPECT_EQ(ClickLevel(4), -1);
    EXPECT_EQ(Warnings(), 1u);
    EXPECT_EQ(CheckedLevel(), 2);
    EXPECT_EQ(ClickLevel(3, wxID_OK), 3);
    EXPECT_EQ(CheckedLevel(), 3);
    Ok();
    EXPECT_EQ(setup->GetAccessLevel(), 3);

    // The settings file holds the level and no code word.
    setup->Save();
    std::unordered_set<std::wstring> pieces;
    CollectLetterPieces(ReadAnyText(dir.File("user.conf")), pieces);
    EXPECT_EQ(BuiltinWordsAmong(pieces), std::vector<int>{});
    // Shows that the text scanned above really was the saved settings, so that finding no code
    // word in it means something.
    EXPECT_NE(ReadAnyText(dir.File("user.conf")).Find("AccessLevel=dword:3"), wxNOT_FOUND);
}

// --- the access-level dialog

class LevelPasswordTest : public testing::Test {
protected:
    // Writes one word each for levels 3, 4 and 5 as "level:digest" pairs joined by semicolons. The
    // file has to be there before the store is built on it, which is why the store is a pointer
    // filled in here.
    void SetUp() override {
        std::ofstream(dir.Path() / "machine.conf")
            << "[Software/Orvanix/Talvero]\nAccessWords=sz:3:" << CAccessWords::Digest("alpha")
            << ";4:" << CAccessWords::Digest(wxString::FromUTF8("браво")) << ";5:" << CAccessWords::Digest("CHARLIE")
            << "\n";
        machine = std::make_unique<CSettingsStore>(dir.File("machine.conf"), false);
    }
    // Types the text letter by letter; after each letter, whether OK is enabled.
    std::vector<bool> Type(DlgLevelPassword& dialog, const wxString& text) {
        auto* edit = Ctrl<wxTextCtrl>(&dialog, DlgLevelPassword::IDC_PASSWORD);
        std::vector<bool> enabled;
        // Goes by characters and not by UTF-8 bytes, so a Cyrillic word of five letters gives five
        // results. Each AppendText raises the text event by which the dialog can check what has
        // been typed so far.
        for (wxUniChar c : text) {
            edit->AppendText(wxString(c));
            enabled.push_back(dialog.FindWindow(wxID_OK)->IsEnabled());
        }
        return enabled;
    }

    TempDir dir;
    std::unique_ptr<CSettingsStore> machine;
};

TEST_F(LevelPasswordTest, OkOpensAtTheLastLetterOfAWordOfItsOwnLevelAndStaysOpen) {
    DlgLevelPassword dialog(4, nullptr, CAccessWords::Read(*machine));
    EXPECT_EQ(dialog.GetTitle(), U("Изменение уровня доступа"));
    auto* edit = Ctrl<wxTextCtrl>(&dialog, DlgLevelPassword::IDC_PASSWORD);
    EXPECT_TRUE(edit->HasFlag(wxTE_PASSWORD));
    EXPECT_EQ(Ctrl<wxButton>(&dialog, wxID_CANCEL)->GetLabel(), U("Отмена"));
    dialog.Show();
    Pump(5);
    EXPECT_FALSE(dialog.FindWindow(wxID_OK)->IsEnabled());
    EXPECT_EQ(wxWindow::FindFocus(), edit);

    // The first four letters leave OK disabled and the fifth enables it, after which the focus
    // moves to OK. A further letter, or clearing the box, does not disable it again.
    EXPECT_EQ(Type(dialog, wxString::FromUTF8("браво")), (std::vector<bool>{false, false, false, false, true}));
    Pump(5);
    EXPECT_EQ(wxWindow::FindFocus(), dialog.FindWindow(wxID_OK));
    EXPECT_EQ(Type(dialog, "x"), std::vector<bool>{true});
    edit->Clear();
    EXPECT_TRUE(dialog.FindWindow(wxID_OK)->IsEnabled());
}

// The rows cover a word of a lower level, words of a higher one, changed case in Cyrillic and in
// Latin letters, and a word short of its last letter.
TEST_F(LevelPasswordTest, WordsOfOtherLevelsAndOtherLetterCaseNeverOpen) {
    const struct {
        int level;
        const char* text;
    } refused[] = {{4, "alpha"}, {4, "CHARLIE"}, {3, "браво"}, {4, "Браво"}, {4, "БРАВО"}, {5, "charlie"}, {3, "alph"}};
    for (const auto& r : refused) {
        DlgLevelPassword dialog(r.level, nullptr, CAccessWords::Read(*machine));
        const std::vector<bool> enabled = Type(dialog, wxString::FromUTF8(r.text));
        // Counts over all the letters typed, so OK must not have been enabled even for a moment on
        // the way.
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), true), 0) << r.level << " " << r.text;
    }
    // The counter-check: a right word for its own level does enable OK, so the refusals above do
    // not come from words that failed to load.
    DlgLevelPassword dialog(5, nullptr, CAccessWords::Read(*machine));
    EXPECT_EQ(Type(dialog, "CHARLIE").back(), true);
}

TEST_F(LevelPasswordTest, ModalRunEndsWithOkOrCancel) {
    DlgLevelPassword dialog(3, nullptr, CAccessWords::Read(*machine));
    // ShowModal blocks, so the typing and the press are queued beforehand and run inside its loop.
    // The same dialog is then run a second time to see it end with Cancel.
    dialog.CallAfter([&] {
        Ctrl<wxTextCtrl>(&dialog, DlgLevelPassword::IDC_PASSWORD)->AppendText("alpha");
        Press(dialog.FindWindow(wxID_OK));
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    dialog.CallAfter([&] { Press(dialog.FindWindow(wxID_CANCEL)); });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
}
