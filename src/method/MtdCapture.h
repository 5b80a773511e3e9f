// How a run of a method is recorded and shown: analysis time, sampling rate,
// passport kind, an own folder for the method's chromatograms, fixed display
// bounds, the delay before the next analysis and two alarms. The recording
// channel, the chromatogram document and its frame and view read it; the
// acquisition page of the method editor shows and edits it.
#pragma once
#include <wx/string.h>

class CArchive;

class CMtdCapture {
public:
    // Limits of the values as the page accepts them.
    static constexpr float kMaxAnalysisTime = 3000.0f;  // min
    static constexpr float kMinSampleRate = 1.0f;       // points per second
    static constexpr float kMaxSampleRate = 200.0f;
    static constexpr float kMaxDelay = 3000.0f;         // min

    enum PassportKind : int { PassportLiquid = 0, PassportGas = 1 };

    // The acquisition section of the method file.
    void Serialize(CArchive& ar, int version);

    bool operator==(const CMtdCapture&) const = default;

    // The folder of a new method's chromatograms: the user's data folder.
    static wxString DefaultSaveFolder();

    float m_fAnalysisTime = 30.0f;  // min
    float m_fSampleRate = 20.0f;    // points per second
    int m_nPassportKind = PassportGas;
    int m_bUseSaveFolder = 0;       // store the method's chromatograms in m_strSaveFolder
    wxString m_strSaveFolder = DefaultSaveFolder();
    int m_bFixedBounds = 0;         // fixed signal bounds while recording
    float m_fMax = 0.0f;            // mV
    float m_fMin = 0.0f;            // mV
    float m_fDelay = 0.0f;          // min before the next analysis
    // An alarm is off for the chromatogram frame when its flag is off or its time is 0.
    int m_bAlarm1 = 0;
    int m_nAlarm1Sec = 0;
    int m_bAlarm2 = 0;
    int m_nAlarm2Sec = 0;
};
