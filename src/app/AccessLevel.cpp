/*
 * Decides which access level the user may take and checks typed code words against lists of
 * digests. A list comes from the settings store or from the built-in table and is held as pairs of
 * level and digest; a typed word is hashed and compared with the entries of its level. The chooser
 * turns a click on a level button into the level to show, calling the device test and the dialog
 * it was given. The chooser and the word list do not call each other: the caller's dialog has to
 * join them.
 */
#include "app/AccessLevel.h"

#include <glib.h>

#include <algorithm>

#include <wx/arrstr.h>

#include "base/Prompt.h"
#include "base/SettingsStore.h"
#include "base/StringTable.h"

namespace {

// The built-in code words, as digests.
const std::pair<int, const char*> kBuiltinDigests[] = {
    {3, "ee00f752d944fa05cc571d4086792cd034335378e520edea25aad4cc29bdf552"},
    {3, "3d5b34ff73f0ade3854efa8c97cd4b6a1b02a2c7336076e0b119651ac98c7543"},
    {3, "f490ad90db0fd73c9c222541570a6fef5c23bda9cc178d59529e415a789d58ec"},
    {3, "c9f61382afd57ae8cc5d3e3d1fe6819634601cd1c99119cc2aa736bfcdd0f2f8"},
    {4, "610ec6d8ec02703821e6819d5469ab709be220bc4ca56159ec69ec97908fd196"},
    {4, "b99cfa9843d0b1c539249728435d1868b1643d4fb746281485262679554364bc"},
    {4, "9c978e8f4ebdfa4481a09dde0db584886f5c761e9c64d57e43324f18ff2e1090"},
    {4, "5cc8ab7ed2b40ee548f4aea8f96a76d7a0259a7e743d252838bcf115ced4ad96"},
    {5, "5b5d3f8969011de55a6ff47bdb48d4b81b059a3459c06a6fd6c73ec683095831"},
    {5, "0ad6cc8794dc309341489cc63254a9306b0daa202032332237f147f21357e7aa"},
    {5, "7feea2d3de3ad4619987310014dd76c3284a0f3450089799530a39483b59e0ba"},
    {5, "43f46655ac09c0f21151f36ee1701aa847eae08a4a94706ddb9cc97e5178cdf5"},
};

constexpr int kFirstWordLevel = 3;
constexpr int kLastWordLevel = 5;
constexpr size_t kDigestChars = 64;

// Upper-case digits fail here, so the text must be lowered first, as Parse does.
bool IsHexDigest(const std::string& text) {
    return text.size() == kDigestChars &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

wxString AccessLevelName(int level) {
    static const char* const names[] = {"Начинающий", "Опытный", "Специалист", "Наладчик КИПа", "Наладчик", "Калибровщик"};
    return level >= 0 && level < static_cast<int>(std::size(names)) ? U(names[level]) : wxString();
}

CAccessWords CAccessWords::Builtin() {
    CAccessWords words;
    for (const auto& [level, digest] : kBuiltinDigests) words.m_entries.emplace_back(level, digest);
    return words;
}

CAccessWords CAccessWords::Read(CSettingsStore& machine) {
    RegValue value;
    // Only a missing value or one of another type falls back to the built-in list. A string
    // without valid entries still goes to Parse and yields an empty list, which accepts no word.
    if (!machine.QueryValue(kTalveroKey, kValueName, value) || value.type != RegType::String || !value.hasData)
        return Builtin();
    return Parse(value.text);
}

CAccessWords CAccessWords::Parse(const wxString& text) {
    CAccessWords words;
    wxString normalized = text;
    normalized.Replace(",", " ");
    normalized.Replace(";", " ");
    normalized.Replace("\t", " ");
    // The '\0' switches off wxSplit's escape character, so a backslash is an ordinary one.
    // Separators in a row give empty items, which the colon test drops.
    for (const wxString& entry : wxSplit(normalized, ' ', '\0')) {
        const std::string item = entry.Lower().utf8_string();
        const size_t colon = item.find(':');
        // The level is exactly one character: "3:..." has its colon at index 1, while "13:..." has
        // it at 2 and is skipped, as is an entry without a colon.
        if (colon != 1) continue;
        const int level = item[0] - '0';
        const std::string digest = item.substr(colon + 1);
        if (level < kFirstWordLevel || level > kLastWordLevel || !IsHexDigest(digest)) continue;
        words.m_entries.emplace_back(level, digest);
    }
    return words;
}

std::string CAccessWords::Digest(const wxString& text) {
    const wxScopedCharBuffer bytes = text.utf8_str();
    // GLib writes the hex in lower case, the form the lists hold, so digests compare as plain
    // strings. The returned text belongs to the caller, hence g_free, which also takes null.
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.length());
    std::string digest(hex ? hex : "");
    g_free(hex);
    return digest;
}

bool CAccessWords::Accepts(int level, const wxString& text) const {
    if (text.empty()) return false;
    const std::string digest = Digest(text);
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const auto& entry) { return entry.first == level && entry.second == digest; });
}

int CAccessWords::Count(int level) const {
    return static_cast<int>(
        std::count_if(m_entries.begin(), m_entries.end(), [level](const auto& entry) { return entry.first == level; }));
}

CAccessLevelChooser::CAccessLevelChooser(int keptLevel, DeviceTest anyDeviceConnected, CodeWordDialog askCodeWord)
    : m_nKept(keptLevel), m_anyDeviceConnected(std::move(anyDeviceConnected)), m_askCodeWord(std::move(askCodeWord)) {}

wxString CAccessLevelChooser::WarningText() {
    return U("При переключении на другой уровень доступа приборы должны быть отключены.");
}

bool CAccessLevelChooser::Refused() {
    if (!m_anyDeviceConnected || !m_anyDeviceConnected()) return false;
    TalveroMessageBox(WarningText(), MB_OK | MB_ICONWARNING);
    return true;
}

int CAccessLevelChooser::Click(int level) {
    const bool keptHigh = m_nKept == 4 || m_nKept == 5;
    switch (level) {
        case 0:
        case 1:
        // The new level is returned but not stored: with 4 kept and no device connected, a click
        // on 1 returns 1 while m_nKept stays 4.
        case 2:
            // The kept level stays until the page reads its buttons.
            return keptHigh && Refused() ? m_nKept : level;
        case 3:
            if (keptHigh && Refused()) return m_nKept;
            break;
        case 4:
        case 5:
            // Clicking the level already kept needs neither the device test nor the word; going
            // from 4 to 5 needs both.
            if (m_nKept == level) return level;
            if (Refused()) return m_nKept;
            break;
        default:
            return m_nKept;
    }
    // Without a dialog the word counts as not given. A failed try does not restore the old level:
    // with 5 kept, a click on 4 that is cancelled ends at 2.
    m_nKept = m_askCodeWord && m_askCodeWord(level) ? level : 2;
    return m_nKept;
}
