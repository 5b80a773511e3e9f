// Access levels of the user. Levels 0 to 2 are chosen freely; 3, 4 and 5 are
// opened by a code word of that level. The code words are kept as SHA-256
// digests only: the machine-wide value "AccessWords" lists them, else the
// built-in list applies.
//
// CAccessLevelChooser holds the rules of the six level buttons of the options
// sheet, without windows: the device test and the code-word dialog are given
// to it, so the rules run as data in tests.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

class CSettingsStore;

// Captions of the levels 0 to 5.
wxString AccessLevelName(int level);

class CAccessWords {
public:
    // The value of the machine hive's program key that replaces the built-in list:
    // entries "<level>:<SHA-256 of the word's UTF-8 bytes in hex>" separated
    // by ";", "," or blanks, such as "3:9f86d0...;4:60303a...".
    static constexpr const char* kValueName = "AccessWords";

    // The built-in list: four digests for each of the levels 3, 4 and 5.
    static CAccessWords Builtin();
    // The list the machine hive names, else the built-in one. A value that
    // holds no valid entry opens no level.
    static CAccessWords Read(CSettingsStore& machine);
    // Entries that are no level from 3 to 5 with a 64-digit digest are left out.
    static CAccessWords Parse(const wxString& text);

    // Lower-case hex SHA-256 of the text's UTF-8 bytes.
    static std::string Digest(const wxString& text);

    // Whether the text, exactly as typed, is a word of that level.
    bool Accepts(int level, const wxString& text) const;
    int Count(int level) const;

private:
    std::vector<std::pair<int, std::string>> m_entries;  // level, digest
};

class CAccessLevelChooser {
public:
    // Whether any device is connected now.
    using DeviceTest = std::function<bool()>;
    // Runs the code-word dialog for the level; true when it was confirmed with OK.
    using CodeWordDialog = std::function<bool(int level)>;

    CAccessLevelChooser(int keptLevel, DeviceTest anyDeviceConnected, CodeWordDialog askCodeWord);

    // The user clicked the button of a level; returns the level whose button
    // must be checked afterwards. Leaving a kept level 4 or 5 while a device is
    // connected, and opening level 4 or 5 while one is, end with the warning
    // and the kept level; level 3, and 4 or 5 when not kept already, ask for
    // the code word: confirmed, the level is kept, cancelled, level 2.
    int Click(int level);

    // The level the page read from its buttons or set itself.
    int GetKeptLevel() const { return m_nKept; }
    void SetKeptLevel(int level) { m_nKept = level; }

    static wxString WarningText();

private:
    bool Refused();  // the warning, when devices must be disconnected first

    int m_nKept;
    DeviceTest m_anyDeviceConnected;
    CodeWordDialog m_askCodeWord;
};
