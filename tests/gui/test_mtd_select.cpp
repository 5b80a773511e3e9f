// The method chooser in a real window over a temporary methods folder:
// listing, completion of typed names, the description, blocks and version of
// the selected method, the series fields, and deleting, copying and
// importing method files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include "base/FileUtil.h"
#include "base/ProgrammSetup.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "gui/GuiPump.h"
#include "gui/JournalWindows.h"
#include "gui/UiScript.h"
#include "helpers/TempDir.h"
#include "method/MethodSheet.h"
#include "method/ui/MtdSelect.h"
#include "ui/DirDialog.h"

namespace fs = std::filesystem;

namespace {

// The chooser with the file dialog of the import answered by the test.
class CTestMtdSelect : public CMtdSelect {
public:
    using CMtdSelect::CMtdSelect;
    std::vector<wxString> toImport;
    bool realDialog = false;  // the program's own file dialog instead of toImport

protected:
    std::vector<wxString> ChooseFilesToImport() override {
        return realDialog ? CMtdSelect::ChooseFilesToImport() : toImport;
    }
};

class MtdSelectTest : public testing::Test {
protected:
    void SetUp() override {
        ProgrammSetup& o = GetProgrammSetup();
        m_savedPath = o.GetMethodPath();
        m_savedLevel = o.GetAccessLevel();
        m_savedView = o.GetCheckViewNoMethod();
        m_savedGenerate = o.GetAutoGenerateMethod();
        fs::create_directories(m_dir.Path() / "methods");
        o.SetMethodPath(m_dir.File("methods"));
        o.SetAccessLevel(2);
        o.SetCheckViewNoMethod(0);
        o.SetAutoGenerateMethod(0);
    }
    void TearDown() override {
        CDirDialog::SetChooser({});
        ProgrammSetup& o = GetProgrammSetup();
        o.SetMethodPath(m_savedPath);
        o.SetAccessLevel(m_savedLevel);
        o.SetCheckViewNoMethod(m_savedView);
        o.SetAutoGenerateMethod(m_savedGenerate);
    }

    // A method file with a description; with the instrument and detector blocks when asked.
    static void Method(const char* name, const char* description = "", bool blocks = false) {
        CMethodSheet sheet;
        sheet.m_infoPage.m_strDescription = U(description);
        if (blocks) {
            sheet.SetQuarlenSettings(CQuarlenSettings());
            sheet.SetDetectorSettings(EHDSettings());
        }
        ASSERT_TRUE(sheet.SaveTo(U(name)));
    }
    wxString Methods(const std::string& name = std::string()) const {
        return name.empty() ? m_dir.File("methods") : m_dir.File("methods/" + name);
    }
    static std::string Bytes(const wxString& path) {
        std::ifstream in(path.utf8_string(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Runs the chooser with the script inside its modal loop; a script that
    // leaves it open has it cancelled.
    int Run(bool series, const std::function<void()>& script) {
        chooser = std::make_unique<CTestMtdSelect>(nullptr);
        chooser->m_strSelected = m_preset;
        chooser->CallAfter([this, script] {
            Pump();
            script();
            if (chooser->IsModal()) chooser->EndModal(wxID_CANCEL);
        });
        return chooser->DoSelect(series);
    }
    std::vector<wxString> Names() const {
        std::vector<wxString> names;
        for (const wxString& s : chooser->GetNameList()->GetStrings()) names.push_back(s);
        return names;
    }
    // Chooses the list item as a click does.
    void Select(int item) {
        chooser->GetNameList()->SetSelection(item);
        chooser->OnListSelected();
    }
    // The keyboard focus in the name field.
    void FocusName() {
        chooser->GetNameField()->SetFocus();
        Pump();
    }
    // Types into the focused window with the keyboard.
    void Type(const char* keys) {
        wxUIActionSimulator sim;
        sim.Text(keys);
        Pump(30);
    }
    void Key(int key) {
        wxUIActionSimulator sim;
        sim.Char(key);
        Pump(30);
    }
    std::vector<wxString> PromptTexts() const { return m_prompts.Texts(); }

    TempDir m_dir;
    CScriptedPrompt m_prompts;
    CPromptScope m_scope{&m_prompts};
    std::unique_ptr<CTestMtdSelect> chooser;
    wxString m_preset;

private:
    wxString m_savedPath;
    int m_savedLevel = 0, m_savedView = 0, m_savedGenerate = 0;
};

TEST_F(MtdSelectTest, AnEmptyFolderGivesAnEmptyListAndOkReturnsTheTypedText) {
    const int result = Run(false, [this] {
        EXPECT_TRUE(Names().empty());
        EXPECT_FALSE(chooser->FindWindow(CMtdSelect::ID_SERIES)->IsShown());
        EXPECT_FALSE(chooser->FindWindow(CMtdSelect::ID_REPEAT)->IsShown());
        FocusName();
        // A name that cannot name a file in the methods folder is refused.
        Type("../New");
        Key(WXK_RETURN);
        EXPECT_TRUE(chooser->IsModal());
        chooser->GetNameField()->SelectAll();
        Type("New");
        EXPECT_EQ(chooser->GetNameField()->GetValue(), "New");
        Key(WXK_RETURN);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(chooser->m_strSelected, "New");
    ASSERT_EQ(m_prompts.Prompts().size(), 1u);
    EXPECT_TRUE(m_prompts.Prompts()[0].text.StartsWith(U("Недопустимое имя метода \"../New\"")));
}

TEST_F(MtdSelectTest, ATypedPrefixCompletesToTheFirstNameAndDeletingDoesNot) {
    Method("Methanol");
    Method("Methane", "C1");
    Method("Benzene");
    const int result = Run(false, [this] {
        EXPECT_EQ(Names(), (std::vector<wxString>{"Benzene", "Methane", "Methanol"}));
        // Nothing preset: the first name is selected.
        EXPECT_EQ(chooser->GetNameList()->GetSelection(), 0);
        FocusName();
        chooser->GetNameField()->SelectAll();
        Type("Me");
        EXPECT_EQ(chooser->GetNameField()->GetValue(), "Methane");
        long from = 0, to = 0;
        chooser->GetNameField()->GetSelection(&from, &to);
        EXPECT_EQ(from, 2);
        EXPECT_EQ(to, 7);
        EXPECT_EQ(chooser->GetNameList()->GetSelection(), 1);
        EXPECT_EQ(chooser->GetDescription()->GetValue(), "C1");
        // Backspace takes the completed tail, then a letter: no completion.
        Key(WXK_BACK);
        EXPECT_EQ(chooser->GetNameField()->GetValue(), "Me");
        Key(WXK_BACK);
        EXPECT_EQ(chooser->GetNameField()->GetValue(), "M");
        EXPECT_EQ(chooser->GetNameList()->GetSelection(), wxNOT_FOUND);
        // Typing on completes again, the next name when it no longer fits the first.
        Type("ethano");
        EXPECT_EQ(chooser->GetNameField()->GetValue(), "Methanol");
        EXPECT_EQ(chooser->GetNameList()->GetSelection(), 2);
        Key(WXK_RETURN);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(chooser->m_strSelected, "Methanol");
}

TEST_F(MtdSelectTest, TheSelectedMethodShowsItsDescriptionBlocksAndVersion) {
    Method("Газ", "Природный газ", true);
    Method("Жидкость", "Без блоков");
    std::ofstream(fs::path(Methods("Испорчен.mtd").utf8_string()), std::ios::binary) << "not a method";
    GetProgrammSetup().SetAccessLevel(4);
    m_prompts.Clear();  // the question of the saving of the blocks
    m_preset = U("Газ");
    Run(false, [this] {
        EXPECT_EQ(chooser->GetDescription()->GetValue(), U("Природный газ"));
        ASSERT_EQ(chooser->GetBlockList()->GetCount(), 2u);
        EXPECT_EQ(chooser->GetBlockList()->GetString(0), U("Талверо ГХ-Кварлен"));
        EXPECT_EQ(chooser->GetBlockList()->GetString(1), U("ЭХД+КД"));
        EXPECT_EQ(chooser->GetVersionLabel()->GetLabel(), U("Версия метода:83  текущая:83"));
        Select(1);  // "Жидкость"
        EXPECT_EQ(chooser->GetDescription()->GetValue(), U("Без блоков"));
        EXPECT_EQ(chooser->GetBlockList()->GetCount(), 0u);
        // A damaged file: "????", and it can still be chosen.
        Select(2);
        EXPECT_EQ(chooser->GetNameField()->GetValue(), U("Испорчен"));
        EXPECT_EQ(chooser->GetDescription()->GetValue(), "????");
    });
    // Above level 3 the device settings of the method are off by default.
    EXPECT_FALSE(chooser->m_bUseDeviceSettings);
    // Only the damaged file was reported, by the reading of the method.
    ASSERT_FALSE(m_prompts.Prompts().empty());
    EXPECT_TRUE(PromptTexts()[0].StartsWith(U("Данный файл не является файлом-методом")));
}

TEST_F(MtdSelectTest, ForARunTheSeriesFieldsShowAndSelectingAMethodReplacesATypedSeries) {
    Method("Метан");
    Method("Этан");
    const int result = Run(true, [this] {
        EXPECT_TRUE(chooser->FindWindow(CMtdSelect::ID_SERIES)->IsShown());
        EXPECT_TRUE(chooser->FindWindow(CMtdSelect::ID_REPEAT_SPIN)->IsShown());
        auto* series = static_cast<wxTextCtrl*>(chooser->FindWindow(CMtdSelect::ID_SERIES));
        series->ChangeValue(U("Моя серия"));
        Select(1);
        EXPECT_EQ(series->GetValue(), U("Этан"));
        auto* repeat = static_cast<wxTextCtrl*>(chooser->FindWindow(CMtdSelect::ID_REPEAT));
        chooser->OnSpin(1);
        chooser->OnSpin(1);
        EXPECT_EQ(repeat->GetValue(), "3");
        repeat->ChangeValue("1");
        chooser->OnSpin(-1);
        EXPECT_EQ(repeat->GetValue(), "-1");
        chooser->OnSpin(1);
        EXPECT_EQ(repeat->GetValue(), "1");
        repeat->ChangeValue("7");
        auto* check = static_cast<wxCheckBox*>(chooser->FindWindow(CMtdSelect::ID_USE_DEVICE_SETTINGS));
        EXPECT_TRUE(check->GetValue());
        check->SetValue(false);
        wxCommandEvent click(wxEVT_CHECKBOX, CMtdSelect::ID_USE_DEVICE_SETTINGS);
        click.SetEventObject(check);
        check->GetEventHandler()->ProcessEvent(click);
        EXPECT_FALSE(chooser->m_bUseDeviceSettings);  // read at once
        chooser->OnOK();
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(chooser->m_strSelected, U("Этан"));
    EXPECT_EQ(chooser->m_strSeries, U("Этан"));
    EXPECT_EQ(chooser->m_nRepeat, 7);
}

TEST_F(MtdSelectTest, DeletingMovesTheFileIntoTheTrashAsTheLevelAllows) {
    Method("Старый");
    Method("Новый");
    GetProgrammSetup().SetAccessLevel(0);
    Run(false, [this] { EXPECT_FALSE(chooser->FindWindow(CMtdSelect::ID_DELETE)->IsEnabled()); });

    GetProgrammSetup().SetAccessLevel(1);
    Run(false, [this] {
        Select(1);  // "Старый"
        m_prompts.Queue(IDNO);
        Click(chooser.get(), CMtdSelect::ID_DELETE);
        EXPECT_TRUE(wxFileExists(Methods("Старый.mtd")));
        m_prompts.Queue(IDYES);
        Click(chooser.get(), CMtdSelect::ID_DELETE);
        EXPECT_EQ(Names(), (std::vector<wxString>{U("Новый")}));
    });
    EXPECT_EQ(PromptTexts(), (std::vector<wxString>(2, U("Вы действительно хотите удалить метод?"))));
    EXPECT_EQ(m_prompts.Prompts()[0].style & MB_DEFBUTTON2, unsigned(MB_DEFBUTTON2));
    EXPECT_FALSE(wxFileExists(Methods("Старый.mtd")));
    // The trash of the home folder takes it when the file lies on the same
    // file system; otherwise the trash at the top of the file's own one.
    struct stat file {}, data {};
    const fs::path trash = fs::path(getenv("XDG_DATA_HOME")) / "Trash";
    if (::stat(m_dir.Path().c_str(), &file) == 0 && ::stat(trash.parent_path().c_str(), &data) == 0 &&
        file.st_dev == data.st_dev) {
        EXPECT_TRUE(fs::exists(trash / "files" / "Старый.mtd"));
    }

    // Above level 1 nobody is asked.
    m_prompts.Clear();
    GetProgrammSetup().SetAccessLevel(2);
    Run(false, [this] {
        Select(0);
        Click(chooser.get(), CMtdSelect::ID_DELETE);
        EXPECT_TRUE(Names().empty());
    });
    EXPECT_TRUE(m_prompts.Prompts().empty());
}

TEST_F(MtdSelectTest, CopyAsksBeforeOverwritingAndTellsAFailure) {
    Method("Метан", "копия");
    fs::create_directories(m_dir.Path() / "usb");
    const wxString target = m_dir.File("usb/Метан.mtd");
    std::ofstream(fs::path(target.utf8_string())) << "older";
    std::vector<wxString> starts;
    wxString answer = m_dir.File("usb");
    CDirDialog::SetChooser([&](wxWindow*, const wxString& title, const wxString& start, wxString& chosen) {
        EXPECT_EQ(title, U("Копировать методы в папку"));
        starts.push_back(start);
        chosen = answer;
        return true;
    });
    CMtdSelect::CopyFolder().clear();
    Run(false, [&] {
        Select(0);
        m_prompts.Queue(IDNO);
        Click(chooser.get(), CMtdSelect::ID_COPY);
        EXPECT_EQ(Bytes(target), "older");
        m_prompts.Queue(IDYES);
        Click(chooser.get(), CMtdSelect::ID_COPY);
        EXPECT_EQ(Bytes(target), Bytes(Methods("Метан.mtd")));
        // A folder that is not there: the copy fails and says so.
        answer = m_dir.File("usb/нет такой");
        Click(chooser.get(), CMtdSelect::ID_COPY);
    });
    // The folder of the previous copy is offered first.
    EXPECT_EQ(starts, (std::vector<wxString>{wxString(), m_dir.File("usb"), m_dir.File("usb")}));
    ASSERT_EQ(m_prompts.Prompts().size(), 3u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Файл существует на устройстве назначения, перезаписать?"));
    EXPECT_EQ(m_prompts.Prompts()[0].style & MB_TYPEMASK, unsigned(MB_YESNOCANCEL));
    EXPECT_TRUE(m_prompts.Prompts()[2].text.StartsWith(U("Не удалось скопировать файл \"") + Methods("Метан.mtd") +
                                                      U("\" в \"") + m_dir.File("usb/нет такой/Метан.mtd")));
    EXPECT_FALSE(fs::exists(m_dir.Path() / "usb" / "нет такой"));
}

TEST_F(MtdSelectTest, ImportAsksForEachExistingFileAndRefillsTheList) {
    Method("A", "здесь");
    Method("C", "здесь");
    fs::create_directories(m_dir.Path() / "from");
    for (const char* name : {"A.mtd", "B.mtd", "C.mtd"}) std::ofstream(m_dir.Path() / "from" / name) << name;
    Run(false, [this] {
        chooser->toImport = {m_dir.File("from/A.mtd"), m_dir.File("from/B.mtd"), m_dir.File("from/C.mtd"),
                             m_dir.File("from/пропал.mtd")};
        m_prompts.Queue(IDNO);
        m_prompts.Queue(IDYES);
        Click(chooser.get(), CMtdSelect::ID_IMPORT);
        EXPECT_EQ(Names(), (std::vector<wxString>{"A", "B", "C"}));
    });
    ASSERT_EQ(m_prompts.Prompts().size(), 3u);
    EXPECT_EQ(m_prompts.Prompts()[0].text, U("Файл A.mtd существует на устройстве назначения, перезаписать?"));
    EXPECT_EQ(m_prompts.Prompts()[1].text, U("Файл C.mtd существует на устройстве назначения, перезаписать?"));
    EXPECT_TRUE(m_prompts.Prompts()[2].text.StartsWith(U("Не удалось скопировать файл \"") + m_dir.File("from/пропал.mtd")));
    EXPECT_NE(Bytes(Methods("A.mtd")), "A.mtd");  // No: kept
    EXPECT_EQ(Bytes(Methods("B.mtd")), "B.mtd");
    EXPECT_EQ(Bytes(Methods("C.mtd")), "C.mtd");  // Yes: replaced
}

// The import's file dialog starts in the methods folder, never in the
// process's current folder.
TEST_F(MtdSelectTest, TheImportDialogStartsInTheMethodsFolder) {
    wxString shown;
    Run(false, [&] {
        chooser->realDialog = true;
        shown = FileChooserFolder([&] { Click(chooser.get(), CMtdSelect::ID_IMPORT); });
    });
    EXPECT_EQ(shown, Methods());
}

}  // namespace
