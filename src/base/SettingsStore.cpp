/*
 * Keeps registry-like keys and typed values in a text configuration file. A CSettingsStore loads
 * its file once into memory; reads and changes then work on that copy, and Flush writes the whole
 * of it back when something changed. CRegKey pairs a store with a key path and flushes on Close,
 * while the Reg functions turn numbers and texts into RegValue and back through an open key. One
 * mutex per store guards the configuration and its flags; it is not recursive, so no method may
 * call another locking one while holding it.
 */
#include "base/SettingsStore.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "base/FileUtil.h"
#include "base/NumberFormat.h"

namespace {

wxString FromFs(const char* s) { return wxString(s, *wxConvFileName); }

wxString Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? FromFs(v) : wxString();
}

// An XDG base folder: the variable when it holds an absolute path, else the
// fallback under the home folder.
wxString XdgFolder(const char* variable, const char* underHome) {
    const wxString v = Env(variable);
    // A relative value counts as unset: XDG_CONFIG_HOME=conf yields the fallback, so the result
    // does not depend on the working directory.
    if (v.StartsWith("/")) return v;
    wxString home = Env("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid())) home = FromFs(pw->pw_dir);
    }
    return home + "/" + underHome;
}

// Registry names may hold characters that the file's paths give a meaning.
wxString EscapeName(const wxString& name) {
    // One pass over the source, so the % of an inserted escape is not escaped again: "a/b%"
    // becomes "a%2Fb%25".
    wxString out;
    for (const wxUniChar c : name) {
        if (c == '%')
            out += "%25";
        else if (c == '/')
            out += "%2F";
        else
            out += c;
    }
    return out;
}

wxString UnescapeName(const wxString& name) {
    wxString out = name;
    // %25 comes last: "%252F" has to become the text "%2F", and undoing %25 first would produce a
    // "%2F" that the other step turns into a slash.
    out.Replace("%2F", "/");
    out.Replace("%25", "%");
    return out;
}

// "Software\Orvanix\Talvero" -> "/Software/Orvanix/Talvero".
wxString GroupOf(const wxString& key) {
    // Empty parts are dropped, so leading, trailing and doubled backslashes make no difference:
    // "\A\\B\" gives "/A/B", and an empty key gives the root "/".
    wxString out;
    wxString part;
    const auto flush = [&] {
        if (!part.empty()) out += "/" + EscapeName(part);
        part.clear();
    };
    for (const wxUniChar c : key) {
        if (c == '\\')
            flush();
        else
            part += c;
    }
    flush();
    return out.empty() ? wxString("/") : out;
}

wxString EntryOf(const wxString& key, const wxString& name) {
    const wxString group = GroupOf(key);
    return (group == "/" ? wxString() : group) + "/" + EscapeName(name);
}

// The prefix keeps the type in a plain text entry: the number 5 becomes "dword:5", the text 5
// "sz:5". A string without data is a bare "sz", distinct from the empty text "sz:". Other types
// encode to an empty string, which SetValue refuses.
wxString EncodeValue(const RegValue& v) {
    switch (v.type) {
    case RegType::Dword:
        return FormatC("dword:%u", v.dword);
    case RegType::String:
        return v.hasData ? "sz:" + v.text : wxString("sz");
    default:
        return wxString();
    }
}

RegValue DecodeValue(const wxString& stored) {
    RegValue v;
    wxString rest;
    if (stored.StartsWith("dword:", &rest)) {
        long n = 0;
        // A number beyond 32 bits is not cut down: "dword:4294967296" falls through to Other, as
        // does text that is not a number.
        if (ParseLongC(rest, n) && n >= 0 && n <= 0xFFFFFFFFL) {
            v.type = RegType::Dword;
            v.dword = static_cast<uint32_t>(n);
            return v;
        }
    } else if (stored.StartsWith("sz:", &rest)) {
        v.type = RegType::String;
        v.text = rest;
        return v;
    } else if (stored == "sz") {
        v.type = RegType::String;
        v.hasData = false;
        return v;
    }
    v.type = RegType::Other;
    return v;
}

// Restores the configuration's current path on leaving a scope.
class CPathScope {
public:
    // The current path is state of the configuration itself, so a scope must live inside the
    // store's lock. SetPath also creates missing groups, which CreateKey relies on and Names rules
    // out beforehand.
    CPathScope(wxFileConfig& config, const wxString& path) : m_config(config), m_old(config.GetPath()) {
        m_config.SetPath(path);
    }
    ~CPathScope() { m_config.SetPath(m_old); }

private:
    wxFileConfig& m_config;
    wxString m_old;
};

}  // namespace

// ---------------------------------------------------------------------------

CSettingsStore::CSettingsStore(const wxString& file, bool createWhenMissing)
    : m_file(file), m_createWhenMissing(createWhenMissing) {
    LoadFile();
}

CSettingsStore::~CSettingsStore() { Flush(); }

// m_usable turns true only at the end. An early return leaves it false with no configuration
// behind it, so every later access to m_config must test the flag first.
void CSettingsStore::LoadFile() {
    wxLogNull quiet;  // a damaged line is skipped, not shown
    std::vector<uint8_t> bytes;
    struct stat st {};
    const bool exists = ::stat(m_file.fn_str(), &st) == 0;
    std::string text;
    if (exists) {
        if (!S_ISREG(st.st_mode) || !ReadFileBytes(m_file, bytes)) return;  // unusable: never overwritten
        text.assign(bytes.begin(), bytes.end());
        // FromUTF8 gives an empty string for malformed bytes. An empty file is excluded from the
        // test because it is a valid store without settings.
        if (!text.empty() && wxString::FromUTF8(text.data(), text.size()).empty()) return;  // not UTF-8
    } else if (!m_createWhenMissing) {
        return;
    }
    wxMemoryInputStream in(text.data(), text.size());
    m_config = std::make_unique<wxFileConfig>(in, wxConvUTF8);
    m_config->SetExpandEnvVars(false);
    m_config->SetRecordDefaults(false);
    m_config->DisableAutoSave();
    m_usable = true;
}

CSettingsStore& CSettingsStore::User() {
    // Never deleted, so objects that save in their destructors at exit still find it. Its own
    // destructor does not run either: changes reach the file through Flush, which CRegKey::Close
    // calls.
    static CSettingsStore* const store = new CSettingsStore(DefaultUserFile(), true);
    return *store;
}

CSettingsStore& CSettingsStore::Machine() {
    static CSettingsStore* const store = new CSettingsStore(DefaultMachineFile(), false);
    return *store;
}

wxString CSettingsStore::DefaultUserFile() {
    const wxString file = Env("TALVERO_USER_CONFIG");
    if (!file.empty()) return file;
    return XdgFolder("XDG_CONFIG_HOME", ".config") + "/talvero/Talvero.conf";
}

wxString CSettingsStore::DefaultMachineFile() {
    const wxString file = Env("TALVERO_MACHINE_CONFIG");
    return file.empty() ? wxString("/etc/talvero/Talvero.conf") : file;
}

bool CSettingsStore::IsUsable() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_usable;
}

bool CSettingsStore::KeyExists(const wxString& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_usable) return false;
    const wxString group = GroupOf(key);
    return group == "/" || m_config->HasGroup(group);
}

bool CSettingsStore::CreateKey(const wxString& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_usable) return false;
    const wxString group = GroupOf(key);
    // Setting a path creates its groups. An empty key alone is no change worth
    // a write: it reaches the file with the next value written.
    if (group != "/" && !m_config->HasGroup(group)) CPathScope scope(*m_config, group);
    return true;
}

bool CSettingsStore::QueryValue(const wxString& key, const wxString& name, RegValue& value) const {
    value = RegValue();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_usable || name.empty()) return false;
    wxString stored;
    if (!m_config->Read(EntryOf(key, name), &stored)) return false;
    value = DecodeValue(stored);
    // True even for an entry DecodeValue cannot read; its type Other then makes the Reg functions
    // fall back to their defaults.
    return true;
}

bool CSettingsStore::SetValue(const wxString& key, const wxString& name, const RegValue& value) {
    const wxString stored = EncodeValue(value);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_usable || name.empty() || stored.empty()) return false;
    if (!m_config->Write(EntryOf(key, name), stored)) return false;
    m_dirty = true;
    return true;
}

bool CSettingsStore::DeleteValue(const wxString& key, const wxString& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_usable || name.empty()) return false;
    // false keeps a group whose last value goes, so the key still exists.
    if (!m_config->DeleteEntry(EntryOf(key, name), false)) return false;
    m_dirty = true;
    return true;
}

bool CSettingsStore::DeleteKey(const wxString& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const wxString group = GroupOf(key);
    // The root is refused, since deleting it would clear the whole store; another key goes
    // together with its subkeys and values.
    if (!m_usable || group == "/") return false;
    if (!m_config->DeleteGroup(group)) return false;
    m_dirty = true;
    return true;
}

std::vector<wxString> CSettingsStore::Names(const wxString& key, bool subkeys) const {
    std::vector<wxString> names;
    std::lock_guard<std::mutex> lock(m_mutex);
    const wxString group = GroupOf(key);
    if (!m_usable || (group != "/" && !m_config->HasGroup(group))) return names;
    // Enumeration works on the current path, so the scope moves it there. Declared after the lock,
    // it restores the path before the mutex is released.
    CPathScope scope(*m_config, group);
    wxString name;
    long cookie = 0;
    bool more = subkeys ? m_config->GetFirstGroup(name, cookie) : m_config->GetFirstEntry(name, cookie);
    while (more) {
        names.push_back(UnescapeName(name));
        more = subkeys ? m_config->GetNextGroup(name, cookie) : m_config->GetNextEntry(name, cookie);
    }
    return names;
}

bool CSettingsStore::IsDirty() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dirty;
}

bool CSettingsStore::Flush(wxString* error) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_usable || !m_dirty) return true;
    wxMemoryOutputStream out;
    {
        wxLogNull quiet;
        if (!m_config->Save(out, wxConvUTF8)) {
            if (error) *error = "cannot serialise the settings";
            return false;
        }
    }
    const size_t size = out.GetSize();
    std::vector<uint8_t> bytes(size);
    if (size) out.CopyTo(bytes.data(), size);
    const wxString dir = m_file.BeforeLast('/');
    if (!dir.empty()) MakeFolders(dir);
    // A failed write leaves m_dirty set, so the next Flush tries again with the same changes.
    if (!WriteFileAtomically(m_file, bytes, error)) return false;
    m_dirty = false;
    return true;
}

// ---------------------------------------------------------------------------

CRegKey::CRegKey(CRegKey&& other) noexcept : m_store(other.m_store), m_path(std::move(other.m_path)) {
    // The null store marks the source as closed, so its Close does not flush for a key it has
    // handed over.
    other.m_store = nullptr;
}

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept {
    if (this != &other) {
        Close();
        m_store = other.m_store;
        m_path = std::move(other.m_path);
        other.m_store = nullptr;
    }
    return *this;
}

bool CRegKey::Create(CSettingsStore& hive, const wxString& path) {
    // Closing first flushes the old key's store, and a failure below leaves this key closed rather
    // than on its old path.
    Close();
    if (!hive.CreateKey(path)) return false;
    m_store = &hive;
    m_path = path;
    return true;
}

bool CRegKey::Create(const CRegKey& parent, const wxString& subkey) {
    if (!parent.IsOpen()) {
        Close();
        return false;
    }
    // The joined path is a temporary made before the other overload closes this key, so a key can
    // be its own parent.
    return Create(*parent.m_store, parent.m_path + "\\" + subkey);
}

bool CRegKey::Open(CSettingsStore& hive, const wxString& path) {
    Close();
    if (!hive.KeyExists(path)) return false;
    m_store = &hive;
    m_path = path;
    return true;
}

bool CRegKey::Open(const CRegKey& parent, const wxString& subkey) {
    if (!parent.IsOpen()) {
        Close();
        return false;
    }
    return Open(*parent.m_store, parent.m_path + "\\" + subkey);
}

bool CRegKey::Close() {
    if (!m_store) return true;
    const bool ok = m_store->Flush();
    // The key closes even when the flush fails; only the result tells of it.
    m_store = nullptr;
    m_path.clear();
    return ok;
}

// ---------------------------------------------------------------------------

namespace {

long WriteValue(const CRegKey& key, const wxString& name, const RegValue& v) {
    if (!key.IsOpen()) return kRegNotOpen;
    if (name.empty()) return kRegBadName;
    return key.GetStore()->SetValue(key.GetPath(), name, v) ? kRegSuccess : kRegNotOpen;
}

// The text of a string value, or false when the value is missing, of another
// type or holds no data.
bool ReadText(const CRegKey& key, const wxString& name, wxString& text) {
    RegValue v;
    if (!key.IsOpen() || !key.GetStore()->QueryValue(key.GetPath(), name, v)) return false;
    if (v.type != RegType::String || !v.hasData) return false;
    text = v.text;
    return true;
}

}  // namespace

long RegWriteDword(const CRegKey& key, const wxString& name, uint32_t value) {
    RegValue v;
    v.type = RegType::Dword;
    v.dword = value;
    return WriteValue(key, name, v);
}

uint32_t RegReadDword(const CRegKey& key, const wxString& name, uint32_t defaultValue) {
    RegValue v;
    if (!key.IsOpen() || !key.GetStore()->QueryValue(key.GetPath(), name, v)) return defaultValue;
    // A number saved as a string is not converted: "sz:5" yields the default.
    return v.type == RegType::Dword ? v.dword : defaultValue;
}

long RegWriteString(const CRegKey& key, const wxString& name, const wxString& text) {
    RegValue v;
    v.type = RegType::String;
    v.text = text;
    return WriteValue(key, name, v);
}

void RegReadString(wxString& out, const CRegKey& key, const wxString& name, const wxString& defaultText) {
    // An empty stored text ("sz:") counts as found; a missing value, another type or a bare "sz"
    // gives the default.
    if (!ReadText(key, name, out)) out = defaultText;
}

long RegWriteDouble(const CRegKey& key, const wxString& name, double value) {
    // Kept as text with six decimals: 0.1234567 is stored as "sz:0.123457".
    return RegWriteString(key, name, FormatC("%f", value));
}

double RegReadDouble(const CRegKey& key, const wxString& name, double defaultValue) {
    wxString text;
    return ReadText(key, name, text) ? AtofC(text) : defaultValue;
}

wxString GetUserDataFolder(bool create) {
    const wxString dir = XdgFolder("XDG_DATA_HOME", ".local/share") + "/talvero";
    // The path comes back whether or not the folder could be made, so having it does not prove
    // that the folder exists.
    if (create) MakeFolders(dir);
    return dir;
}

wxString GetUserStateFolder(bool create) {
    const wxString dir = XdgFolder("XDG_STATE_HOME", ".local/state") + "/talvero";
    if (create) MakeFolders(dir);
    return dir;
}
