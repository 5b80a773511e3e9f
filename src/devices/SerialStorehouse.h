// The store of the gas chromatograph's module configurations that
// plug-and-play has completed, per user: which control board and which
// modules, with which bus addresses. A record is a text of 8-hex-digit
// groups, lower case, without separators: group 0 the control board's serial
// word, then one group per module, its address byte in digits 0-1 (type code
// = byte / 4, index = low 2 bits) and its 24-bit serial number in digits 2-7.
//
// The records live under the user key "...\SerialStoragehouse" as
// "NumRecords" and "Record-%d". A user builds a store on the spot: the
// constructor loads, the destructor saves when something was added.
// Records are never removed. One thread at a time.
#pragma once
#include <vector>

#include <wx/string.h>

class CSettingsStore;

class SerialStorehouse {
public:
    // The key under the user's hive.
    static wxString KeyPath();
    // FindSimilar's threshold: two equal serials and two equal type codes.
    static constexpr double kSimilarEnough = 202.0;

    // Over the program's user hive, or the one given.
    explicit SerialStorehouse(CSettingsStore* store = nullptr);
    virtual ~SerialStorehouse();
    SerialStorehouse(const SerialStorehouse&) = delete;
    SerialStorehouse& operator=(const SerialStorehouse&) = delete;

    // Reads the records; nothing changes when the key cannot be opened.
    void Load();
    // Writes every record, only when one was added since the load.
    void Save();
    // Appends a configuration that is not stored yet.
    void Add(const wxString& configuration);

    // The best-matching stored record other than the configuration itself:
    // its score (0 when nothing was compared; then the out values are left
    // alone), its index and its group count. Ties go to the later record.
    double Similarity(const wxString& configuration, int& bestRecord, int& groupCount) const;
    // Similarity reaches kSimilarEnough.
    bool FindSimilar(const wxString& configuration, int& bestRecord, int& groupCount) const;

    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    // Groups of the record; 0 outside the list.
    int GetModuleCount(int record) const;
    // The group's 8 hex digits as a signed 32-bit number; 0 outside the list or the record.
    int GetModuleField(int record, int group) const;
    // A copy of the record; empty outside the list.
    wxString GetEntryText(int record) const;
    bool IsChanged() const { return m_bChanged; }

private:
    CSettingsStore& m_store;
    std::vector<wxString> m_records;
    bool m_bChanged = false;
};

// The readable text of a configuration: per group "<type name>(M<index>|<6
// serial digits>)", joined by " - ".
wxString DescribeModules(const wxString& configuration);
