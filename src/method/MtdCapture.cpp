/*
 * Stores a method's acquisition settings through one list of fields that serves both directions of
 * the archive.
 */
#include "method/MtdCapture.h"

#include "base/SettingsStore.h"
#include "base/VersionedArchive.h"

namespace {

// File versions that introduced fields of this section.
constexpr int kVerPassportKind = 10;
constexpr int kVerSaveFolder = 33;
constexpr int kVerBounds = 35;
constexpr int kVerDelay = 59;
constexpr int kVerAlarms = 60;

}  // namespace

void CMtdCapture::Serialize(CArchive& ar, int version) {
    CVersionedArchive va(ar, version);
    // The order of these calls is the file layout and must stay as it is: m_fMin goes before
    // m_fMax here, although the class declares them the other way round.
    va.Field(m_fAnalysisTime);
    va.Field(m_fSampleRate);
    va.Field(m_nPassportKind, kVerPassportKind);
    va.Field(m_bUseSaveFolder, kVerSaveFolder);
    va.Field(m_strSaveFolder, kVerSaveFolder);
    va.Field(m_bFixedBounds, kVerBounds);
    va.Field(m_fMin, kVerBounds);
    va.Field(m_fMax, kVerBounds);
    va.Field(m_fDelay, kVerDelay);
    va.Field(m_bAlarm1, kVerAlarms);
    va.Field(m_bAlarm2, kVerAlarms);
    va.Field(m_nAlarm1Sec, kVerAlarms);
    va.Field(m_nAlarm2Sec, kVerAlarms);
}

wxString CMtdCapture::DefaultSaveFolder() { return GetUserDataFolder(false); }
