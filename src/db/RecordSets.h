// The record sets of the analysis journal: analyses and their results, the
// components dictionary, stations, sampling points and critical values.
// Every set is bound to the program's shared database unless another is given.
#pragma once
#include <cstdint>

#include <wx/datetime.h>
#include <wx/string.h>

#include "db/DaoRecordset.h"

// A selection of analyses by sampling date (whole days from..to) and, where
// not empty, by station, point, method and operator; at most top rows, in
// order of sampling date.
struct CAnalysSearch {
    wxDateTime from;
    wxDateTime to;
    wxString station;
    wxString place;
    wxString method;
    wxString oper;
    int top = 1000;
};

// "Column BETWEEN first-second-of-day AND last-second-of-day" for two days.
CSqlQuery DayRangeCondition(const wxString& column, const wxDateTime& from, const wxDateTime& to);
// A day criterion of 0 (or an invalid date) stands for any day.
bool IsAnyDay(const wxDateTime& day);

// Table Analyses.
class CAnalysSet : public CDaoRecordset {
public:
    explicit CAnalysSet(CDaoDatabase* pDatabase = nullptr);

    // One analysis by key (no row when there is none).
    static CSqlQuery ByKey(int32_t key);
    // The journal search; stationKeys: the journal has the folded station
    // keys (HasStationKeys), else the station is compared name by name.
    static CSqlQuery Search(const CAnalysSearch& criteria, bool stationKeys = true);

    int32_t m_KeyAnalys = 0;
    wxString m_Station;
    wxString m_Place;
    wxDateTime m_Date;
    wxString m_Operator;
    wxDateTime m_AnDate;
    wxString m_FileName;
    wxString m_Comment;
    wxString m_Sample;
    wxString m_Method;

protected:
    wxString GetDefaultSQL() override { return "[Analyses]"; }
    void DoFieldExchange(CFieldExchange* pFX) override;
    // An added row is written with its station key; rows written without
    // one (a changed station) get theirs afterwards.
    std::vector<std::pair<wxString, CDbValue>> DerivedValues() const override;
    void AfterWrite() override;
};

// The results of one analysis ("ResultsQuery").
class CResultSet : public CQueryRecordset {
public:
    explicit CResultSet(CDaoDatabase* pDatabase = nullptr);

    wxString m_Parametr;
    double m_Value = 0;
    int32_t m_Analys = -1;
    int32_t m_QueryAnalys = -1;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The dictionary components without a result in one analysis.
class CLeftResultsSet : public CQueryRecordset {
public:
    explicit CLeftResultsSet(CDaoDatabase* pDatabase = nullptr);

    wxString m_Parametr;
    int32_t m_QueryAnalys = 0;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// Table Parametres, the components dictionary, sorted by name.
class CParametrSet : public CDaoRecordset {
public:
    explicit CParametrSet(CDaoDatabase* pDatabase = nullptr);

    int32_t m_KeyParametr = 0;
    wxString m_Parametr;
    wxString m_Quant;
    double m_DefValue = 0;

protected:
    wxString GetDefaultSQL() override { return "[Parametres]"; }
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The units in use in the dictionary.
class CQuantSet : public CDaoRecordset {
public:
    explicit CQuantSet(CDaoDatabase* pDatabase = nullptr);

    wxString m_Quant;

protected:
    wxString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The stations, sorted by name.
class CStationSet : public CDaoRecordset {
public:
    explicit CStationSet(CDaoDatabase* pDatabase = nullptr);

    int32_t m_KeyStation = 0;
    wxString m_Station;

protected:
    wxString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The sampling points of one station ("PlacesQuery").
class CPlaceSet : public CQueryRecordset {
public:
    explicit CPlaceSet(CDaoDatabase* pDatabase = nullptr);

    wxString m_Place;
    int32_t m_Station = 0;
    int32_t m_KeyPlace = 0;
    int32_t m_QueryStation = -1;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The critical values of one sampling point ("CritValuesQuery").
class CCritValuesSet : public CQueryRecordset {
public:
    explicit CCritValuesSet(CDaoDatabase* pDatabase = nullptr);

    wxString m_Parametr;
    double m_CritValue = 0;
    int32_t m_Place = 0;
    wxString m_Quant;
    int32_t m_KeyParametr = 0;
    int32_t m_QueryPlace = 0;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The same rows read-only ("CritValuesQuery0").
class CCritValues0Set : public CQueryRecordset {
public:
    explicit CCritValues0Set(CDaoDatabase* pDatabase = nullptr);

    wxString m_Parametr;
    wxString m_Quant;
    double m_CritValue = 0;
    int32_t m_QueryPlace = 0;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The critical values of a point given by its name and its station's name
// ("CritValuesQuery1").
class CCritValues1Set : public CQueryRecordset {
public:
    explicit CCritValues1Set(CDaoDatabase* pDatabase = nullptr);

    wxString m_Parametr;
    wxString m_Quant;
    double m_CritValue = 0;
    wxString m_QueryPlace;
    wxString m_QueryStation;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The dictionary components without a critical value at one point.
class CLeftCritValuesSet : public CQueryRecordset {
public:
    explicit CLeftCritValuesSet(CDaoDatabase* pDatabase = nullptr);

    wxString m_Parametr;
    int32_t m_KeyParametr = 0;
    double m_DefValue = 0;
    int32_t m_QueryPlace = 0;

protected:
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The methods met in the journal.
class CMethodSet : public CDaoRecordset {
public:
    explicit CMethodSet(CDaoDatabase* pDatabase = nullptr);

    wxString m_Method;

protected:
    wxString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The components that have results, selected by method, point, station and
// day of the analyses (each empty or 0: any).
class CResultParametrSet : public CDaoRecordset {
public:
    explicit CResultParametrSet(CDaoDatabase* pDatabase = nullptr);

    void Open(int nOpenType = AFX_DAO_USE_DEFAULT_TYPE, const CSqlQuery* pSQL = nullptr, int nOptions = 0) override;
    void Requery() override;
    CSqlQuery BuildFilter() const;

    wxString m_Parametr;
    wxString m_strMethod;
    wxString m_strPlace;
    wxString m_strStation;
    wxDateTime m_timeDate;

protected:
    wxString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
};

// The (station, point) pairs of the analyses that have results, selected by
// method, component and day.
class CResultPlaceSet : public CDaoRecordset {
public:
    explicit CResultPlaceSet(CDaoDatabase* pDatabase = nullptr);

    void Open(int nOpenType = AFX_DAO_USE_DEFAULT_TYPE, const CSqlQuery* pSQL = nullptr, int nOptions = 0) override;
    void Requery() override;
    CSqlQuery BuildFilter() const;

    wxString m_Place;
    wxString m_Station;
    wxString m_strMethod;
    wxString m_strParametr;
    wxDateTime m_timeDate;

protected:
    wxString GetDefaultSQL() override;
    void DoFieldExchange(CFieldExchange* pFX) override;
};
