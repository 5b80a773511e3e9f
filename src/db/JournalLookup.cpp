/*
 * Answers questions about components by name from two snapshots, the critical values of one point
 * and station and the components dictionary, and keeps each answer in a map. OpenQuick and Open
 * both load through OpenSets, which first closes the sets and empties the maps, so answers kept
 * for one point do not serve another.
 */
#include "db/JournalLookup.h"

#include <algorithm>
#include <chrono>

#include "db/DaoDatabase.h"

CJournalLookup::CJournalLookup(CDaoDatabase* db) : m_pDb(db), m_crit(db), m_dict(db) {}

CDaoDatabase& CJournalLookup::Database() const { return m_pDb ? *m_pDb : GetSharedDatabase(); }

void CJournalLookup::OpenSets(const wxString& place, const wxString& station) {
    Close();
    try {
        // The point and station are parameters of the query, so they are filled in before the set
        // opens.
        m_crit.m_QueryPlace = place;
        m_crit.m_QueryStation = station;
        m_crit.Open(CDaoRecordset::dbOpenSnapshot);
        m_dict.Open(CDaoRecordset::dbOpenSnapshot);
    } catch (const CDaoException&) {
        // A failure of the second set closes the first too, so IsOpen does not report a
        // half-loaded lookup.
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
    // Read before the loop shortens the timeout; read later it would give back the short value.
    const int patience = db.GetBusyTimeout();
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        // One short try; the journal's own patience is back whatever comes.
        db.SetBusyTimeout(std::min(patience, kTryMs));
        try {
            OpenSets(place, station);
            db.SetBusyTimeout(patience);
            return true;
        } catch (const CDaoException& e) {
            db.SetBusyTimeout(patience);
            const auto waited = std::chrono::steady_clock::now() - began;
            // With a patience of 120 ms, a busy try ending at 100 ms goes on and one ending at 150
            // ms throws. A patience of 0 throws at the first busy try.
            if (!IsBusyError(e.m_nSqliteCode) || waited >= std::chrono::milliseconds(patience)) throw;
        } catch (...) {
            db.SetBusyTimeout(patience);
            throw;
        }
        if (keepWaiting && !keepWaiting()) return false;
    }
}

double CJournalLookup::Critical(const wxString& name) {
    if (name.empty() || !m_crit.IsOpen()) return 0.0;
    // A name not found is kept as well, with 0, so a miss is not searched for again.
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
