// The passport of a chromatogram: what was analysed (sample, sampling point
// and station, sampling time), how (method, detector, column, eluent and
// reagent or the instrument's gas and temperature conditions), by whom and
// when, the quantities the calculation needs, the calibration flag, the
// baseline noise and drift, the key of the chromatogram's row in the journal
// and a comment.
//
// The record is stored as the stream "Passport" of the chromatogram file and,
// per method, as a passport template "<method>.ps" in the per-user data
// folder, which preloads the passport of the next run of that method. Both
// hold the same bytes: the signature 0xE04561CC, the version (3) and the
// fields in the archive encoding; date-times are signed 32-bit counts of
// seconds since 1970 (UTC).
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

class CArchive;
class CSettingsStore;

// One text of a recent list: when it was last used (seconds since 1970).
struct CRecentValue {
    int64_t time = 0;
    wxString text;
    bool operator==(const CRecentValue&) const = default;
};

// What the passport window shows of one quantity field (label and edit).
struct CQuantityField {
    bool shown = true;
    wxString label;  // empty: the label keeps its text
};

// The three quantity fields of the passport window: volume, dilution, norm.
struct CQuantityFields {
    CQuantityField volume, dilution, norm;
};

class CPassport {
public:
    static constexpr uint32_t kSignature = 0xE04561CC;
    static constexpr int kVersion = 3;
    // The name of the passport stream in a chromatogram file.
    static constexpr const char* kStreamName = "Passport";
    // The kind of a gas passport (any other value is a liquid one).
    static constexpr double kKindGas = -1.0;
    static constexpr double kKindLiquid = 1.0;

    // Every field at its default, the times from now, the template still to
    // be read and not to be written.
    CPassport();
    virtual ~CPassport() = default;
    CPassport(const CPassport&) = default;
    CPassport& operator=(const CPassport&) = default;

    // Analysis time := now; sampling time := today 00:00:00 (local time).
    void InitTimes();

    // ---- The record -----------------------------------------------------------
    void WriteArchive(CArchive& ar) const;
    // Reads a record; a field that the record's version lacks keeps its value.
    // Throws CArchiveException for another signature, a version above 3 or a
    // damaged record.
    void ReadArchive(CArchive& ar);

    // The bytes of the passport stream; m_strFileName := fileName.
    std::vector<uint8_t> WriteToStream(const wxString& fileName);
    // Reads the stream's record, m_strFileName := fileName, then checks the
    // analysis key against the journal (ValidateAnalysisKey), waiting for it
    // no more than a moment. Without a journal to ask (none open, or it
    // fails: locked by another program, unreadable) the key is kept
    // unchecked, the reason in the work log.
    // Throws CArchiveException for a damaged record.
    void ReadFromStream(const std::vector<uint8_t>& bytes, const wxString& fileName);
    // A key whose analysis row is missing, or whose row has another analysis
    // or sampling time (to the second), becomes 0; the key counts as checked
    // afterwards. Throws CDaoException.
    void ValidateAnalysisKey();
    // The key was read while no journal could check it; it is checked before
    // the results are stored under it.
    bool IsAnalysisKeyUnchecked() const { return m_bKeyUnchecked; }

    // Rewrites the named stream of an existing chromatogram file with this
    // passport (m_strFileName := path); the other streams are copied over. A
    // file that cannot be opened gives false silently; a missing stream or a
    // failed write is reported (string 176) and gives false. The file is
    // replaced only by a complete new file.
    bool WriteToChromatogramFile(const wxString& path, const char* streamName = kStreamName);
    // Reads the passport of a chromatogram file alone; false, silently, on
    // any failure.
    bool LoadFromChromatogramFile(const wxString& path, const char* streamName = kStreamName);

    // ---- The template of the method ------------------------------------------
    // The template file of a method: "<data folder>/Passports/<method>.ps";
    // empty for a method name that cannot name a file.
    static wxString TemplatePath(const wxString& method);
    // Reads the template of m_strMethod once: it gives the sample (only when
    // this passport has none), the three quantities, place, operator, detector,
    // column with its number, fraction, diameter and length, the eluent and
    // reagent numbers, the spare text, the comment and the station. A missing
    // or damaged template changes nothing. An analysis key is never taken
    // from a template: it belongs to one chromatogram.
    void LoadFromTempFile();
    // Keeps this passport as the template of its method when m_bWriteTemplate
    // is set (with no analysis key); false and the reason when the file could
    // not be written, true otherwise.
    bool WriteTempFile(wxString* error = nullptr);

    // When a recording starts: the analysis time := startTime; a sampling
    // time never entered (hour, minute and second 0) becomes the same time.
    void StampAnalysisTime(int64_t startTime);
    // The summary of the passport (string 32788).
    void FormatSummary(wxString& out) const;

    bool IsGas() const { return m_dKind == kKindGas; }

    // ---- The passport window ------------------------------------------------
    // Takes over what the passport window edits from a passport edited in it:
    // sample, the three quantities, sampling time, station, point, method,
    // calibration flag, operator, detector, column with its number, fraction,
    // diameter and length, kind, eluent and reagent with their numbers, and
    // the comment. What a recording or the journal sets (times of the
    // analysis, duration, vial, number in series, key, noise, drift ...)
    // stays as it is.
    void TakeWindowFields(const CPassport& edited);

    // The meaning of the three quantities by the method's calculation kind,
    // its extra calculation, the calibration flag and the option
    // SpecialVersion.
    static CQuantityFields QuantityFieldsFor(int calcMethod, int extraCalc, bool calibration, int specialVersion);

    // The recent lists of the window: the last samples and operators entered,
    // each text with the time it was last used, under these keys of the user
    // settings; ten are kept.
    static constexpr const char* kSampleListKey = "Software\\Orvanix\\Talvero\\Pasport\\SampleList";
    static constexpr const char* kOperatorListKey = "Software\\Orvanix\\Talvero\\Pasport\\OperatorList";
    static constexpr int kRecentCount = 10;
    // The list under the key ("Value%d" and "LastTime%d", 0 to 9; empty
    // texts skipped), newest first. hive: null for the user settings.
    static std::vector<CRecentValue> LoadRecentList(const wxString& keyPath, CSettingsStore* hive = nullptr);
    // Writes the list newest first at positions 0, 1, ...
    static void SaveRecentList(std::vector<CRecentValue>& list, const wxString& keyPath, CSettingsStore* hive = nullptr);
    // Puts the text at the top of the list (a text already there moves up;
    // case counts); an empty text changes nothing.
    static void AddRecentValue(const wxString& text, const wxString& keyPath, CSettingsStore* hive = nullptr);

    // ---- Stored fields ------------------------------------------------------
    wxString m_strSample;
    wxString m_strPressureInfo;
    double m_dVolume = 1.0;
    double m_dDilution = 1.0;
    double m_dNorm = 100.0;
    int64_t m_timeSampling = 0;  // seconds since 1970 (UTC)
    wxString m_strPlace;
    wxString m_strMethod;
    double m_dDuration = 0.0;    // min
    int32_t m_nVial = 1;
    int32_t m_nNumberInSeries = -1;
    int32_t m_bCalibration = 0;
    wxString m_strOperator;
    wxString m_strDetector;
    wxString m_strColumn;
    int32_t m_nColumnNumber = 0;
    double m_dFraction = 0.0;       // mm
    double m_dInnerDiameter = 0.0;  // mm
    double m_dColumnLength = 0.0;   // m
    double m_dKind = kKindGas;
    wxString m_strEluent;
    double m_dEluentFlow = 0.0;      // ml/min
    double m_dEluentTemp = 0.0;      // °C
    double m_dEluentPressure = 0.0;  // MPa
    wxString m_strReagent;
    double m_dReagentFlow = 0.0;
    double m_dReagentTemp = 0.0;
    double m_dReagentPressure = 0.0;
    int64_t m_timeAnalysis = 0;  // seconds since 1970 (UTC)
    int32_t m_nAnalysisKey = 0;  // KeyAnalys of the journal row, 0 none
    bool m_bKeyUnchecked = false;  // see IsAnalysisKeyUnchecked (not stored)
    wxString m_strSpare;
    wxString m_strComment;
    wxString m_strStation;
    double m_dNoise = 0.0;  // mV
    double m_dDrift = 0.0;  // mV/h

    // ---- Not stored ---------------------------------------------------------
    wxString m_strFileName;  // the chromatogram file last read or written; "?" after a template
    // The sampling date and time as the passport window edits them.
    int m_nSampDay = 1;
    int m_nSampMonth = 1;
    int m_nSampYear = 1970;
    int m_nSampHour = 0;
    int m_nSampMinute = 0;
    int m_nSampSecond = 0;
    bool m_bReadTemplate = true;    // the template is still to be read
    bool m_bWriteTemplate = false;  // OK of the window keeps the template

private:
    // Reads a template record and takes over the template fields.
    void ReadTemplateArchive(CArchive& ar);
};
