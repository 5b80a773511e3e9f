#include "db/JournalLookup.h"

#include <algorithm>
#include <chrono>

#include "db/DaoDatabase.h"

namespace {

// The journal's patience set for a while, and back afterwards.
class CPatienceScope {
public:
    CPatienceScope(CDaoDatabase& db, int milliseconds) : m_db(db), m_nSaved(db.GetBusyTimeout()) {
        if (milliseconds < m_nSaved) m_db.SetBusyTimeout(milliseconds);
    }
    ~CPatienceScope() { m_db.SetBusyTimeout(m_nSaved); }
    CPatienceScope(const CPatienceScope&) = delete;
    CPatienceScope& operator=(const CPatienceScope&) = delete;

private:
    CDaoDatabase& m_db;
    int m_nSaved;
};

}  // namespace

CJournalLookup::CJournalLookup(CDaoDatabase* db) : m_pDb(db), m_crit(db), m_dict(db) {}

CDaoDatabase& CJournalLookup::Database() const { return m_pDb ? *m_pDb : GetSharedDatabase(); }

void CJournalLookup::OpenSets(const wxString& place, const wxString& station) {
    Close();
    try {
        m_crit.m_QueryPlace = place;
        m_crit.m_QueryStation = station;
        m_crit.Open(CDaoRecordset::dbOpenSnapshot);
        m_dict.Open(CDaoRecordset::dbOpenSnapshot);
    } catch (const CDaoException&) {
        Close();
        throw;
    }
}

void CJournalLookup::Close() {
    m_crit.Close();
    m_dict.Close();
    m_critical.clear();
    m_units.clear();
}

bool CJournalLookup::OpenQuick(const wxString& place, const wxString& station, wxString* reason) {
    CDaoDatabase& db = Database();
    if (!db.IsOpen()) return true;
    const CDbQuickScope quick(db);
    try {
        OpenSets(place, station);
    } catch (const CDaoException& e) {
        if (!IsBusyError(e.m_nSqliteCode)) throw;
        if (reason) *reason = e.GetErrorMessage();
        return false;
    }
    return true;
}

bool CJournalLookup::Open(const wxString& place, const wxString& station, const std::function<bool()>& keepWaiting) {
    CDaoDatabase& db = Database();
    const int patience = db.GetBusyTimeout();
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        try {
            const CPatienceScope brief(db, std::min(patience, kTryMs));
            OpenSets(place, station);
            return true;
        } catch (const CDaoException& e) {
            const auto waited = std::chrono::steady_clock::now() - began;
            if (!IsBusyError(e.m_nSqliteCode) || waited >= std::chrono::milliseconds(patience)) throw;
        }
        if (keepWaiting && !keepWaiting()) return false;
    }
}

double CJournalLookup::Critical(const wxString& name) {
    if (name.empty() || !m_crit.IsOpen()) return 0.0;
    auto it = m_critical.find(name);
    if (it == m_critical.end())
        it = m_critical.emplace(name, m_crit.FindFirst("Parametr", name) ? m_crit.m_CritValue : 0.0).first;
    return it->second;
}

wxString CJournalLookup::Unit(const wxString& name) {
    if (name.empty() || !m_dict.IsOpen()) return wxString();
    auto it = m_units.find(name);
    if (it == m_units.end())
        it = m_units.emplace(name, m_dict.FindFirst("Parametr", name) ? m_dict.m_Quant : wxString()).first;
    return it->second;
}
