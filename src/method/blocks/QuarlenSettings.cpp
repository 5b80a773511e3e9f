/*
 * Passes copying and archiving on to the five page blocks in turn. The blocks share one archive
 * position, so the call order is the file layout, and a block that reads too much or too little
 * shifts those after it.
 */
#include "method/blocks/QuarlenSettings.h"

#include "base/Archive.h"

void CQuarlenSettings::CopyFrom(const CQuarlenSettings& other) {
    m_cm.CopyFrom(other.m_cm);
    m_dop.CopyFrom(other.m_dop);
    m_kran.CopyFrom(other.m_kran);
    m_rovel.CopyFrom(other.m_rovel);
    m_flap.CopyFrom(other.m_flap);
}

void CQuarlenSettings::Serialize(CArchive& ar, int version) {
    m_cm.Serialize(ar, version);
    m_dop.Serialize(ar, version);
    // Files of versions 35 to 52 carry eight unused 4-byte values here.
    if (ar.IsLoading() && version >= 35 && version <= 52) ar.Skip(8 * 4);
    m_kran.Serialize(ar, version);
    m_rovel.Serialize(ar, version);
    m_flap.Serialize(ar, version);
}
