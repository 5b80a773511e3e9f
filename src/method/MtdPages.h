// The plain settings pages of a method: information (description and
// comment), filtering (the signal filter applied to a finished run and the
// subtraction of a zero-line chromatogram) and peak marking (the parameters
// of automatic peak marking and the timed events). The method editor's pages
// show and edit these records; the method file stores them as its sections.
#pragma once
#include <wx/string.h>

#include "method/CompEvent.h"

class CArchive;

class CMtdInfoPg {
public:
    // The information section of the method file.
    void Serialize(CArchive& ar, int version);

    bool operator==(const CMtdInfoPg&) const = default;

    wxString m_strDescription;
    wxString m_strComment;
};

class CMtdFilteringPg {
public:
    // Filter kinds: 0 none, 1 median, 2 outliers, 3 Gaussian, 4 low-pass,
    // 5 moving least squares; 2, 4 and 5 come only from stored methods.
    static constexpr float kMaxWindow = 600.0f;   // s
    static constexpr float kMaxThreshold = 10.0f;

    // Copies the filter kind, the threshold and the window; the zero-line
    // settings stay.
    void CopyFrom(const CMtdFilteringPg& source);
    // The filtering section of the method file.
    void Serialize(CArchive& ar, int version);

    bool operator==(const CMtdFilteringPg&) const = default;

    int m_nFilterKind = 0;
    float m_fWindow = 1.0f;     // s
    float m_fThreshold = 0.1f;  // outlier threshold
    int m_bSubtractZero = 0;    // subtract a zero-line chromatogram
    wxString m_strZeroFile;     // the zero-line chromatogram file
};

class CMtdPeeksPg {
public:
    // Limits of the parameters as the page accepts them.
    static constexpr float kMaxValue = 1e10f;
    static constexpr float kMinBaseDist = -1e10f;
    static constexpr float kMaxMarkStart = 240.0f;  // min

    // Copies the eight parameters and the events.
    void CopyFrom(const CMtdPeeksPg& source);
    // The peak-marking section of the method file with its events.
    void Serialize(CArchive& ar, int version);

    bool operator==(const CMtdPeeksPg& other) const;

    float m_fWidth = 0.1f;          // min
    float m_fWidthDoubling = 0.0f;  // min: time after which the width doubles
    float m_fMaxBaseDist = 0.0f;    // min: maximum distance of peaks on a common baseline
    float m_fMaxRiderArea = 0.0f;   // mV*min
    float m_fMarkStart = 0.1f;      // min: start of marking
    float m_fMinHeight = 0.01f;     // mV
    float m_fMinArea = 0.01f;       // mV*min
    float m_fMaxWidth = 5.0f;       // min
    WEvents m_events;
};
