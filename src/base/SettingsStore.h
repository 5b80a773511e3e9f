// The settings store: the program's "registry". Two hives, each a file:
//   user    per-user settings, key "Software\Orvanix\Talvero" and its subkeys
//           ($TALVERO_USER_CONFIG, else $XDG_CONFIG_HOME/talvero/Talvero.conf)
//   machine installation-wide values such as "AppPath" and "UserFiles"
//           ($TALVERO_MACHINE_CONFIG, else /etc/talvero/Talvero.conf)
// Keys are paths with "\" between their parts; values are typed (DWORD or
// string), and a read of a value of another type gives the caller's default.
// In the file every value carries its type: "Count=dword:7", "OpenPath=sz:/data".
// Everything here may be used from any thread.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <wx/string.h>

class wxFileConfig;

// The key of the program's own values in both hives.
inline constexpr const char* kTalveroKey = "Software\\Orvanix\\Talvero";

// Result codes of the writing helpers.
enum : long {
    kRegSuccess = 0,
    kRegNotOpen = 6,       // the key handle is not open
    kRegBadName = 87,      // an empty value name
};

enum class RegType {
    None,     // no such value
    Dword,    // 32-bit number
    String,   // text
    Other,    // a value the program does not know how to read
};

struct RegValue {
    RegType type = RegType::None;
    uint32_t dword = 0;
    wxString text;
    // False for a string value stored without any data (not even an empty
    // text); such a value reads as the caller's default.
    bool hasData = true;
};

class CSettingsStore {
public:
    // file: the hive's file. createWhenMissing: the hive starts empty when the
    // file does not exist yet and creates it on the first write (the user
    // hive); otherwise a missing file means the hive is not installed and no
    // key of it can be opened (the machine hive).
    CSettingsStore(const wxString& file, bool createWhenMissing);
    ~CSettingsStore();  // writes pending changes
    CSettingsStore(const CSettingsStore&) = delete;
    CSettingsStore& operator=(const CSettingsStore&) = delete;

    // The program's two hives, created on first use from the environment and
    // never destroyed (objects destroyed at exit may still save through them).
    static CSettingsStore& User();
    static CSettingsStore& Machine();
    static wxString DefaultUserFile();
    static wxString DefaultMachineFile();

    const wxString& GetFile() const { return m_file; }
    // False when the hive's file exists but cannot be read, or (machine hive)
    // does not exist: then nothing can be opened, read or written.
    bool IsUsable() const;

    bool KeyExists(const wxString& key) const;
    // Creates the key (and the keys above it) when missing.
    bool CreateKey(const wxString& key);
    // False (and value.type None) when the value does not exist.
    bool QueryValue(const wxString& key, const wxString& name, RegValue& value) const;
    bool SetValue(const wxString& key, const wxString& name, const RegValue& value);
    bool DeleteValue(const wxString& key, const wxString& name);
    // Deletes the key with all its values and subkeys.
    bool DeleteKey(const wxString& key);
    std::vector<wxString> GetValueNames(const wxString& key) const { return Names(key, false); }
    std::vector<wxString> GetSubkeyNames(const wxString& key) const { return Names(key, true); }

    // Writes the hive to its file atomically when anything changed since the
    // last flush; true when nothing had to be written.
    bool Flush(wxString* error = nullptr);
    bool IsDirty() const;

private:
    void LoadFile();
    std::vector<wxString> Names(const wxString& key, bool subkeys) const;

    const wxString m_file;
    const bool m_createWhenMissing;
    mutable std::mutex m_mutex;
    std::unique_ptr<wxFileConfig> m_config;
    bool m_usable = false;
    bool m_dirty = false;
};

// A handle of an open key, owned by its caller. Closing the handle (or its
// destruction) writes the hive's changes to disk.
class CRegKey {
public:
    CRegKey() = default;
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    CRegKey(CRegKey&& other) noexcept;
    CRegKey& operator=(CRegKey&& other) noexcept;

    // Opens the key, creating it when missing; false when the hive cannot be used.
    bool Create(CSettingsStore& hive, const wxString& path);
    bool Create(const CRegKey& parent, const wxString& subkey);
    // Opens an existing key only.
    bool Open(CSettingsStore& hive, const wxString& path);
    bool Open(const CRegKey& parent, const wxString& subkey);
    // False when the changes could not be written to disk.
    bool Close();

    bool IsOpen() const { return m_store != nullptr; }
    CSettingsStore* GetStore() const { return m_store; }
    const wxString& GetPath() const { return m_path; }

private:
    CSettingsStore* m_store = nullptr;
    wxString m_path;
};

// The registry helpers of the program. A read returns the default when the
// key is not open, the value is missing or of another type, and a text also
// when the value holds no data at all.
long RegWriteDword(const CRegKey& key, const wxString& name, uint32_t value);
uint32_t RegReadDword(const CRegKey& key, const wxString& name, uint32_t defaultValue);
long RegWriteString(const CRegKey& key, const wxString& name, const wxString& text);
void RegReadString(wxString& out, const CRegKey& key, const wxString& name, const wxString& defaultText = wxString());
// Doubles are texts formatted "%f" (six decimals); reading converts the text
// like the C library's atof with "." as the decimal point (no number gives 0).
long RegWriteDouble(const CRegKey& key, const wxString& name, double value);
double RegReadDouble(const CRegKey& key, const wxString& name, double defaultValue);

// The per-user data folder ($XDG_DATA_HOME/talvero, else
// ~/.local/share/talvero): where files go when a configured folder is empty.
// create: make the folder (and its parents) when missing.
wxString GetUserDataFolder(bool create = true);
// The per-user folder of the program's own records ($XDG_STATE_HOME/talvero,
// else ~/.local/state/talvero): kept out of the data folder, where the
// user's chromatograms and the folders of their choosing lie.
// create: make the folder (and its parents) when missing.
wxString GetUserStateFolder(bool create = true);
