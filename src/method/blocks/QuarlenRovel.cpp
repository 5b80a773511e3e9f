/*
 * Moves the autosampler values through one field sequence for storing and loading; its order is
 * the file layout, and the channel needs version 45 where the others need 44.
 */
#include "method/blocks/QuarlenRovel.h"

#include "base/VersionedArchive.h"

void QuarlenRovel::Serialize(CArchive& ar, int version) {
    CVersionedArchive io(ar, version);
    io.Field(m_firstVial, 44);
    io.Field(m_lastVial, 44);
    io.Field(m_injections, 44);
    io.Field(m_pumpStrokes, 44);
    io.Field(m_topWash, 44);
    io.Field(m_drawSpeed, 44);
    io.Field(m_injectSpeed, 44);
    io.Field(m_injectTime, 44);
    io.Field(m_sampleVolume, 44);
    io.Field(m_comPort, 44);
    io.Field(m_channel, 45);
}
