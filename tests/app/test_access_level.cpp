// The rules of the access-level buttons as a table, and the code words kept
// as digests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/AccessLevel.h"
#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "helpers/CodeWordScan.h"
#include "helpers/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNone = -1;

struct ClickCase {
    int kept;        // the page's kept level before the click
    bool connected;  // a device is connected
    int clicked;
    bool confirm;    // the answer of the code-word dialog, when asked
    bool warned;     // the warning is shown
    int asked;       // the level of the code-word dialog, kNone when not asked
    int shown;       // the button checked afterwards
    int keptAfter;
};

// Level buttons clicked in every situation of the rules.
const ClickCase kClickCases[] = {
    // 0, 1 or 2: refused only while 4 or 5 is kept with a device connected.
    {5, true, 0, false, true, kNone, 5, 5},
    {4, true, 2, false, true, kNone, 4, 4},
    {5, false, 0, false, false, kNone, 0, 5},
    {3, true, 1, false, false, kNone, 1, 3},
    {0, true, 2, false, false, kNone, 2, 0},
    // 3: the same refusal; otherwise always the dialog, even with 3 kept.
    {4, true, 3, true, true, kNone, 4, 4},
    {2, true, 3, true, false, 3, 3, 3},
    {3, false, 3, true, false, 3, 3, 3},
    {5, false, 3, false, false, 3, 2, 2},
    {0, false, 3, false, false, 3, 2, 2},
    // 4 and 5: nothing when already kept; refused with any device connected.
    {4, true, 4, false, false, kNone, 4, 4},
    {5, true, 5, false, false, kNone, 5, 5},
    {2, true, 4, true, true, kNone, 2, 2},
    {4, true, 5, true, true, kNone, 4, 4},
    {1, false, 4, true, false, 4, 4, 4},
    {1, false, 5, false, false, 5, 2, 2},
    {4, false, 5, true, false, 5, 5, 5},
    {0, false, 5, false, false, 5, 2, 2},
};

class AccessLevelChooserTest : public testing::TestWithParam<ClickCase> {};

}  // namespace

TEST_P(AccessLevelChooserTest, ClickFollowsTheRules) {
    const ClickCase& c = GetParam();
    CScriptedPrompt prompts;
    CPromptScope scope(&prompts);
    int asked = kNone;
    CAccessLevelChooser chooser(
        c.kept, [&] { return c.connected; },
        [&](int level) {
            asked = level;
            return c.confirm;
        });

    EXPECT_EQ(chooser.Click(c.clicked), c.shown);
    EXPECT_EQ(chooser.GetKeptLevel(), c.keptAfter);
    EXPECT_EQ(asked, c.asked);
    ASSERT_EQ(prompts.Prompts().size(), c.warned ? 1u : 0u);
    if (c.warned) {
        EXPECT_EQ(prompts.Prompts()[0].text, CAccessLevelChooser::WarningText());
        EXPECT_EQ(prompts.Prompts()[0].style, MB_OK | MB_ICONWARNING);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, AccessLevelChooserTest, testing::ValuesIn(kClickCases));

TEST(AccessLevelChooser, KeptLevelComesFromTheButtonsOnlyWhenTheyAreRead) {
    // Level 5 stored, no device: "Начинающий" and back to "Калибровщик" asks
    // for nothing, as the kept level is still 5; once the buttons are read it is not.
    int dialogs = 0;
    CAccessLevelChooser chooser(
        5, [] { return false; },
        [&](int) {
            ++dialogs;
            return false;
        });
    EXPECT_EQ(chooser.Click(0), 0);
    EXPECT_EQ(chooser.Click(5), 5);
    EXPECT_EQ(dialogs, 0);
    chooser.Click(0);
    chooser.SetKeptLevel(0);
    EXPECT_EQ(chooser.Click(5), 2);
    EXPECT_EQ(dialogs, 1);
}

TEST(AccessWords, DigestIsTheSha256OfTheUtf8Text) {
    EXPECT_EQ(CAccessWords::Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(CAccessWords::Digest(wxString::FromUTF8("Ж")), "af01de547c2d86e9c4881cc4cf0dd3ab521b9d1cceee461908680b33c433c5ac");
}

TEST(AccessWords, BuiltinListHasFourWordsPerLevelAndNoneForOthers) {
    const CAccessWords builtin = CAccessWords::Builtin();
    for (int level = 3; level <= 5; ++level) EXPECT_EQ(builtin.Count(level), 4) << level;
    EXPECT_EQ(builtin.Count(2), 0);
    EXPECT_FALSE(builtin.Accepts(3, wxString()));
}

TEST(AccessWords, MachineSettingReplacesTheBuiltinList) {
    TempDir dir;
    const auto machineWith = [&](const wxString& value) {
        std::ofstream(dir.Path() / "machine.conf") << "[Software/Orvanix/Talvero]\n"
                                                   << "AccessWords=sz:" << value.utf8_string() << "\n";
        return std::make_unique<CSettingsStore>(dir.File("machine.conf"), false);
    };

    // No machine hive, or one without the value: the built-in list.
    CSettingsStore none(dir.File("absent.conf"), false);
    EXPECT_EQ(CAccessWords::Read(none).Count(5), 4);

    const wxString alpha = CAccessWords::Digest("alpha");
    const wxString bravo = CAccessWords::Digest(wxString::FromUTF8("браво"));
    auto hive = machineWith("3:" + alpha + "; 4:" + bravo.Upper() + ",6:" + alpha + " 5:abc 5:" + alpha.Left(63) + "x");
    const CAccessWords words = CAccessWords::Read(*hive);
    EXPECT_EQ(words.Count(3), 1);
    EXPECT_EQ(words.Count(4), 1);
    EXPECT_EQ(words.Count(5), 0);  // no valid entry: the level cannot be opened
    EXPECT_TRUE(words.Accepts(3, "alpha"));
    EXPECT_FALSE(words.Accepts(4, "alpha"));  // a word opens its own level only
    EXPECT_FALSE(words.Accepts(3, "Alpha"));
    EXPECT_FALSE(words.Accepts(3, "alph"));
    EXPECT_TRUE(words.Accepts(4, wxString::FromUTF8("браво")));
    EXPECT_FALSE(words.Accepts(4, wxString::FromUTF8("Браво")));

    // A value without any valid entry opens no level at all.
    hive = machineWith("garbage");
    for (int level = 3; level <= 5; ++level) EXPECT_EQ(CAccessWords::Read(*hive).Count(level), 0);
}

TEST(AccessWords, NoSourceFileHoldsABuiltinWordInClear) {
    const fs::path root = TALVERO_SOURCE_DIR;
    std::unordered_set<std::wstring> pieces;
    int files = 0;
    for (const char* folder : {"src", "tests", "res", "docs", "scripts", "cmake"}) {
        std::error_code ec;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder, ec)) {
            if (!entry.is_regular_file()) continue;
            CollectLetterPieces(ReadAnyText(wxString::FromUTF8(entry.path().string())), pieces);
            ++files;
        }
    }
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_regular_file()) CollectLetterPieces(ReadAnyText(wxString::FromUTF8(entry.path().string())), pieces);
    ASSERT_GT(files, 100);
    EXPECT_EQ(BuiltinWordsAmong(pieces), std::vector<int>{});
}
