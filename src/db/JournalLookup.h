// The journal's answers about the components of one table of peaks: the
// critical value of each at the sampling point and station of the
// chromatogram (the stored query of the critical values), and its unit from
// the components dictionary (Parametres). The peak table of a chromatogram
// window and the reports of a chromatogram ask them alike. A name is looked
// up once, however many peaks carry it, and reaches the journal only as a
// bound value; a peak without a name has neither.
#pragma once
#include <functional>
#include <map>

#include <wx/string.h>

#include "db/RecordSets.h"

class CDaoDatabase;

class CJournalLookup {
public:
    // db null: the program's shared journal.
    explicit CJournalLookup(CDaoDatabase* db = nullptr);

    // Without waiting: opens the critical values of the point and station
    // and the dictionary when the journal is open and not held by another
    // program. False when the journal is held; reason then tells why. Other
    // failures throw CDaoException. Without an open journal: true, and no
    // answers.
    bool OpenQuick(const wxString& place, const wxString& station, wxString* reason = nullptr);

    // Waiting for a journal that another program holds, but not in one
    // stretch: keepWaiting is asked between short tries whether to go on,
    // until the journal's own patience (its busy timeout) has passed; then
    // the journal's busy error is thrown, as is any other failure (a closed
    // journal among them). False when keepWaiting said to stop.
    bool Open(const wxString& place, const wxString& station, const std::function<bool()>& keepWaiting);

    bool IsOpen() const { return m_crit.IsOpen() || m_dict.IsOpen(); }
    void Close();

    // The component's critical value (0 without one) and unit (empty
    // without one).
    double Critical(const wxString& name);
    wxString Unit(const wxString& name);

    // The pause between the tries of Open, in ms.
    static constexpr int kTryMs = 50;

private:
    CDaoDatabase& Database() const;
    void OpenSets(const wxString& place, const wxString& station);

    CDaoDatabase* m_pDb;
    CCritValues1Set m_crit;
    CParametrSet m_dict;
    std::map<wxString, double> m_critical;
    std::map<wxString, wxString> m_units;
};
