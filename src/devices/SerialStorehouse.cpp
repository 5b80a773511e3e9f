/*
 * Keeps a list of device configurations as strings of 8-digit hex groups, one group per module,
 * and finds the stored one most like a given configuration. The constructor loads the list from
 * the settings store; Add changes it only in memory, and the destructor's Save writes it back if
 * something was added. Comparison, field access and the readable description all cut the strings
 * with the same group helpers, so they agree on where a module begins.
 */
#include "devices/SerialStorehouse.h"

#include <cstdio>

#include "base/SettingsStore.h"

namespace {

constexpr size_t kGroupDigits = 8;

// Digits left over after the last full group are not counted: 20 characters give 2 groups.
size_t GroupCount(const wxString& text) { return text.length() / kGroupDigits; }

wxString Group(const wxString& text, size_t group) { return text.Mid(group * kGroupDigits, kGroupDigits); }

// The value of the hex digits; -1 when one is no hex digit.
long HexValue(const wxString& digits) {
    unsigned long value = 0;
    if (digits.empty() || !digits.ToULong(&value, 16)) return -1;
    return static_cast<long>(value);
}

// The type code of a group: its first two digits (the address byte) / 4.
long TypeCode(const wxString& group) {
    const long address = HexValue(group.Left(2));
    // The sign is tested first because -1 / 4 is 0 in C++, which would mix unreadable addresses
    // with the addresses 0 to 3.
    return address < 0 ? -1 : address / 4;
}

}  // namespace

wxString SerialStorehouse::KeyPath() { return wxString::FromUTF8(kTalveroKey) + "\\SerialStoragehouse"; }

// A null store selects the user's settings.
SerialStorehouse::SerialStorehouse(CSettingsStore* store) : m_store(store ? *store : CSettingsStore::User()) { Load(); }

SerialStorehouse::~SerialStorehouse() { Save(); }

void SerialStorehouse::Load() {
    CRegKey key;
    if (!key.Create(m_store, KeyPath())) return;
    const uint32_t count = RegReadDword(key, "NumRecords", 0);
    std::vector<wxString> records;
    for (uint32_t i = 0; i < count; ++i) {
        wxString record;
        RegReadString(record, key, wxString::Format("Record-%u", i));
        records.push_back(record);
    }
    // Replaces the list in memory, including records added but not yet saved.
    m_records = std::move(records);
}

void SerialStorehouse::Save() {
    // The flag is cleared only after the writing, so a Save that could not open the key leaves the
    // records due for the next one.
    if (!m_bChanged) return;
    CRegKey key;
    if (!key.Create(m_store, KeyPath())) return;
    RegWriteDword(key, "NumRecords", static_cast<uint32_t>(m_records.size()));
    for (size_t i = 0; i < m_records.size(); ++i) RegWriteString(key, wxString::Format("Record-%zu", i), m_records[i]);
    m_bChanged = false;
}

void SerialStorehouse::Add(const wxString& configuration) {
    for (const wxString& record : m_records)
        if (record == configuration) return;
    m_records.push_back(configuration);
    m_bChanged = true;
}

// Compares each stored group with each current one, whatever their positions, so repeated modules
// count several times: two identical groups against the same two score 4 x 101 = 404.
double SerialStorehouse::Similarity(const wxString& configuration, int& bestRecord, int& groupCount) const {
    const size_t n = GroupCount(configuration);
    double best = 0.0;
    int bestIndex = -1;
    for (size_t r = 0; r < m_records.size(); ++r) {
        const wxString& record = m_records[r];
        if (record == configuration) continue;  // the configuration itself is no match
        const size_t m = GroupCount(record);
        double score = 0.0;
        for (size_t j = 0; j < m; ++j) {
            const wxString stored = Group(record, j);
            for (size_t k = 0; k < n; ++k) {
                const wxString current = Group(configuration, k);
                // Equal digits after the address give 100, an equal type code 1: 04123456 and
                // 05123456 score 101, as 4 / 4 and 5 / 4 are both 1.
                if (stored.Mid(2) == current.Mid(2)) score += 100.0;
                if (TypeCode(stored) == TypeCode(current)) score += 1.0;
            }
        }
        // On a tie the later record wins, and even a score of 0 selects a record.
        if (score >= best) {
            best = score;
            bestIndex = static_cast<int>(r);
        }
    }
    // With no other record to compare, the output arguments stay untouched.
    if (bestIndex < 0) return 0.0;
    bestRecord = bestIndex;
    groupCount = GetModuleCount(bestIndex);
    return best;
}

// The outputs may be set even when the result is false.
bool SerialStorehouse::FindSimilar(const wxString& configuration, int& bestRecord, int& groupCount) const {
    return Similarity(configuration, bestRecord, groupCount) >= kSimilarEnough;
}

int SerialStorehouse::GetModuleCount(int record) const {
    if (record < 0 || record >= GetRecordCount()) return 0;
    return static_cast<int>(GroupCount(m_records[static_cast<size_t>(record)]));
}

// The value is the whole group, address byte on top; 0 also stands for a bad index or unreadable
// digits.
int SerialStorehouse::GetModuleField(int record, int group) const {
    if (group < 0 || group >= GetModuleCount(record)) return 0;
    const long value = HexValue(Group(m_records[static_cast<size_t>(record)], static_cast<size_t>(group)));
    return value < 0 ? 0 : static_cast<int>(static_cast<uint32_t>(value));
}

wxString SerialStorehouse::GetEntryText(int record) const {
    if (record < 0 || record >= GetRecordCount()) return wxString();
    return m_records[static_cast<size_t>(record)];
}

// Address / 4 picks the name and the low two bits the number: 4A000123 has address 74, giving
// "КРАН2(M2|000123)".
wxString DescribeModules(const wxString& configuration) {
    wxString text;
    for (size_t g = 0; g < GroupCount(configuration); ++g) {
        const wxString group = Group(configuration, g);
        const long address = HexValue(group.Left(2));
        const char* name = "Неизвестный";
        switch (address < 0 ? -1 : address / 4) {
            case 1: name = "ИМТ"; break;
            case 2: name = "ДТП"; break;
            case 3: name = "АЦП"; break;
            case 16: name = "ГН"; break;
            case 17: name = "ВВ"; break;
            case 18: name = "КРАН2"; break;
            case 19: name = "КРАН4"; break;
            case 20: name = "Подж"; break;
            case 21: name = "Холод"; break;
            case 31: name = "БУ"; break;
            default: break;
        }
        if (g > 0) text += " - ";
        text += wxString::FromUTF8(name) + wxString::Format("(M%ld|", address < 0 ? 0 : address & 3) + group.Mid(2) + ")";
    }
    return text;
}
