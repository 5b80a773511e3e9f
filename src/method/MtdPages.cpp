/*
 * Copies, compares and stores the settings records of a method's plain pages. Scalar fields go
 * through CVersionedArchive, where one list of calls serves both directions and fixes the file
 * layout. The peak-marking record adds its timed events after them, with separate code for writing
 * and reading that must agree field by field.
 */
#include "method/MtdPages.h"

#include "base/VersionedArchive.h"

namespace {

// File versions that introduced fields of these sections.
constexpr int kVerBaseline = 3;    // baseline distance, rider area; older widths are converted
constexpr int kVerEvents = 7;
constexpr int kVerZeroLine = 66;

// Bytes of one stored event: kind, value, time, value flag.
constexpr size_t kEventBytes = 4 + 8 + 8 + 4;

}  // namespace

void CMtdInfoPg::Serialize(CArchive& ar, int version) {
    CVersionedArchive va(ar, version);
    va.Field(m_strDescription);
    va.Field(m_strComment);
}

void CMtdFilteringPg::CopyFrom(const CMtdFilteringPg& source) {
    m_nFilterKind = source.m_nFilterKind;
    m_fThreshold = source.m_fThreshold;
    m_fWindow = source.m_fWindow;
}

void CMtdFilteringPg::Serialize(CArchive& ar, int version) {
    CVersionedArchive va(ar, version);
    va.Field(m_nFilterKind);
    va.Field(m_fWindow);
    va.Field(m_fThreshold);
    va.Field(m_bSubtractZero, kVerZeroLine);
    va.Field(m_strZeroFile, kVerZeroLine);
}

void CMtdPeeksPg::CopyFrom(const CMtdPeeksPg& source) {
    m_fWidth = source.m_fWidth;
    m_fWidthDoubling = source.m_fWidthDoubling;
    m_fMaxBaseDist = source.m_fMaxBaseDist;
    m_fMaxRiderArea = source.m_fMaxRiderArea;
    m_fMarkStart = source.m_fMarkStart;
    m_fMinHeight = source.m_fMinHeight;
    m_fMinArea = source.m_fMinArea;
    m_fMaxWidth = source.m_fMaxWidth;
    m_events.CopyFrom(source.m_events);
}

bool CMtdPeeksPg::operator==(const CMtdPeeksPg& o) const {
    // The comparison is written out by hand, so a new parameter has to be added here as well as in
    // CopyFrom and Serialize.
    return m_fWidth == o.m_fWidth && m_fWidthDoubling == o.m_fWidthDoubling && m_fMaxBaseDist == o.m_fMaxBaseDist &&
           m_fMaxRiderArea == o.m_fMaxRiderArea && m_fMarkStart == o.m_fMarkStart && m_fMinHeight == o.m_fMinHeight &&
           m_fMinArea == o.m_fMinArea && m_fMaxWidth == o.m_fMaxWidth && m_events.GetEvents() == o.m_events.GetEvents();
}

void CMtdPeeksPg::Serialize(CArchive& ar, int version) {
    CVersionedArchive va(ar, version);
    va.Field(m_fMaxWidth);
    va.Field(m_fWidth);
    va.Field(m_fWidthDoubling);
    va.Field(m_fMinHeight);
    va.Field(m_fMinArea);
    va.Field(m_fMarkStart);
    va.Field(m_fMaxBaseDist, kVerBaseline);
    va.Field(m_fMaxRiderArea, kVerBaseline);
    // The oldest files kept the width in units of the maximum width / 120.
    if (va.IsLoading() && version < kVerBaseline && m_fMaxWidth > 0) m_fWidth /= m_fMaxWidth / 120.0f;

    if (ar.IsStoring()) {
        const int count = m_events.CountFromZero();
        // Stores the index of the last event instead of the count: three events give 2, none gives
        // -1.
        ar << int32_t(count - 1);
        for (int i = 0; i < count; ++i) {
            // Each index below CountFromZero must hold an event, since the pointer is dereferenced
            // at once.
            const CompEvent& e = *m_events.Lookup(i);
            ar << int32_t(e.m_nKind) << e.m_dValue << e.m_dTime << int32_t(e.m_bValue ? 1 : 0);
        }
        return;
    }
    // Older files end the section here, and the events already in the object stay.
    if (version < kVerEvents) return;
    const int32_t last = ar.ReadInt();
    // Widened before adding 1, so the largest int32 cannot overflow; a stored 2 gives 3 events.
    const int64_t count = last < 0 ? 0 : int64_t(last) + 1;
    ar.CheckAvailable(static_cast<uint64_t>(count), kEventBytes);
    for (int i = 0; i < count; ++i) {
        CompEvent e;
        e.m_nKind = ar.ReadInt();
        e.m_dValue = ar.ReadDouble();
        e.m_dTime = ar.ReadDouble();
        e.m_bValue = ar.ReadInt() == 1;
        // The text is not in the file and is derived from the kind.
        e.m_strText = WEvents::GetEventName(e.m_nKind);
        m_events.SetAt(i, e);
    }
    // SetAt replaced only the first count positions. If the object held five events and three were
    // read, those from position 3 on must go.
    m_events.RemoveFrom(static_cast<int>(count));
}
