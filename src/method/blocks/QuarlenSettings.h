// The settings of the gas chromatograph that a method stores as its instrument
// block (tag 1 of the method file): the values of the settings pages General,
// Additional, Cranes and thermostats, the attached autosampler and Valves. The
// live pages of the settings sheet store nothing.
#pragma once
#include "method/blocks/QuarlenCm.h"
#include "method/blocks/QuarlenDop.h"
#include "method/blocks/QuarlenFlap.h"
#include "method/blocks/QuarlenKran.h"
#include "method/blocks/QuarlenRovel.h"

class CArchive;

class CQuarlenSettings {
public:
    // Copies the stored values of every page (each page's own CopyFrom).
    void CopyFrom(const CQuarlenSettings& other);
    // Writes the block in the newest layout when the archive stores (the
    // version is then not used); otherwise reads a block of the given method
    // file version. A block that ends early throws CArchiveException.
    void Serialize(CArchive& ar, int version);

    QuarlenCm& GetCm() { return m_cm; }
    const QuarlenCm& GetCm() const { return m_cm; }
    QuarlenDop& GetDop() { return m_dop; }
    const QuarlenDop& GetDop() const { return m_dop; }
    QuarlenKran& GetKran() { return m_kran; }
    const QuarlenKran& GetKran() const { return m_kran; }
    QuarlenRovel& GetRovel() { return m_rovel; }
    const QuarlenRovel& GetRovel() const { return m_rovel; }
    QuarlenFlap& GetFlap() { return m_flap; }
    const QuarlenFlap& GetFlap() const { return m_flap; }

    bool operator==(const CQuarlenSettings&) const = default;

private:
    QuarlenCm m_cm;
    QuarlenDop m_dop;
    QuarlenKran m_kran;
    QuarlenRovel m_rovel;
    QuarlenFlap m_flap;
};
