// Quantitation: the concentration of every peak by the calculation kind of
// the chromatogram's method, the component coefficients and the passport's
// quantities, computed by the quantitation library; then, when the method
// asks for it, the main substance as the rest to 100.
#include <vector>

#include "base/Cp1251.h"
#include "calclib/CalcLib.h"
#include "chromatogram/Chromatogram.h"

namespace {

// Fills in the concentration of a chromatogram's peaks from their responses, the method's
// components and the passport's quantities. CalculateConcentrations builds a short-lived
// CQuantitation, whose Run picks one calculation by the method's kind and writes the results
// straight into the chromatogram's peak table. Peaks that answer IsEmpty are external ones, and
// most of the calculations leave their values as they were. The main substance comes last because
// it is worked out from the concentrations already stored. RecalculateConcentrations adds the
// modified flag and the redraw around the same calculation.
constexpr double kTiny = 1e-50;

// One calculation over a chromatogram's peaks.
class CQuantitation {
public:
    // The peak table and the component page are held by reference, so the object must not outlive
    // the chromatogram it was built from. A dilution of 0 counts as not given and becomes 1, which
    // keeps it from wiping out every product it enters.
    CQuantitation(CPeeksTable& peaks, const CMethodSheet& method, const CPassport& passport)
        : m_peaks(peaks),
          m_calc(method.m_calcPage),
          m_extra(method.m_dopCalcPage.m_nExtraCalc),
          m_volume(passport.m_dVolume),
          m_norm(passport.m_dNorm),
          m_dilution(passport.m_dDilution != 0.0 ? passport.m_dDilution : 1.0) {}

    // A kind not listed here leaves the concentrations as they are, but the main substance is
    // still worked out from them when the method asks for it.
    void Run() {
        switch (m_calc.m_nCalcMethod) {
            case CalcAbsClassic:
            case CalcAbsLeastSquares:
            case CalcExtStandard: Absolute(); break;
            case CalcIntStdClassic:
            case CalcIntStdAbsolute: InternalStandard(); break;
            case CalcNormSimple:
            case CalcNormAbsolute:
            case CalcNormRelative: Normalization(); break;
            case CalcIntReference: InternalReference(); break;
            default: break;
        }
        if (m_calc.m_bMainAsRest && !m_calc.m_strMainSubstance.empty()) MainSubstanceAsRest();
    }

private:
    // The four coefficients and the form of a component, or the defaults
    // 1, 1, 1, 1 and form 0 without one.
    struct Curve {
        double k[4] = {1.0, 1.0, 1.0, 1.0};
        int form = 0;
        // A null component is allowed and keeps the defaults, so callers can pass the result of a
        // lookup without testing it.
        explicit Curve(const CComponent* c) {
            if (!c) return;
            for (int i = 0; i < 4; ++i) k[i] = c->GetCoefficient(i);
            form = c->GetCalibForm();
        }
    };

    int Kind() const { return m_calc.m_nCalcMethod; }
    double Response(const cmpeek& p) const { return m_calc.m_nResponse == ResponseArea ? p.m_dArea : p.m_dHeight; }
    // Null when the method has no component of the peak's name; Factor, K1 and Curve accept that
    // and fall back to neutral values.
    const CComponent* ComponentOf(const cmpeek& p) const { return m_calc.FindComponent(p.m_strName); }
    static double Factor(const CComponent* c) { return c ? c->m_dExtraFactor : 1.0; }
    static double K1(const CComponent* c) { return c ? c->GetCoefficient(1) : 1.0; }
    cmpeek& Peak(int i) { return m_peaks[static_cast<size_t>(i)]; }
    int Count() const { return m_peaks.GetCount(); }
    // Negative when no peak carries the standard's name; callers test this before they use it as
    // an index.
    int StandardPeak() const { return m_peaks.FindPeakByName(m_calc.m_strStandard); }

    // Kinds 0, 1 and 7: the amount from the response, per unit of sample.
    void Absolute() {
        const int kind = Kind();
        int standard = -1;
        double ks = 1.0;
        if (kind == CalcExtStandard) {
            standard = StandardPeak();
            // For the external standard kind, the standard's own coefficient multiplies that of
            // the other peaks: with 2 for the standard and 3 for a component, the component is
            // calculated with 6 and the standard with 2.
            ks = K1(m_calc.FindComponent(m_calc.m_strStandard));
        }
        for (int i = 0; i < Count(); ++i) {
            cmpeek& p = Peak(i);
            if (p.IsEmpty()) continue;
            const CComponent* c = ComponentOf(p);
            double conc = 0.0;
            // A peak the method has no component for ends with concentration 0 rather than keeping
            // an old value.
            if (c) {
                const double r = Response(p);
                if (kind == CalcAbsClassic)
                    conc = m_lib.CAbsolutClasic(r, K1(c));
                else if (kind == CalcAbsLeastSquares) {
                    const Curve curve(c);
                    conc = m_lib.CAbsolutLowSquare(curve.form, r, curve.k);
                } else
                    conc = m_lib.CAbsolutClasic(r, i == standard ? K1(c) : K1(c) * ks);
            }
            // An amount of 10 with volume 2, dilution 5 and factor 1 gives 10 / 2 * 5 = 25. A
            // volume that is zero, negative or vanishingly small gives 0 instead of a division.
            conc = m_volume > kTiny ? conc / m_volume * m_dilution * Factor(c) : 0.0;
            if (kind != CalcExtStandard && m_extra == CMtdDopCalc::ExtraAlcohols) {
                // The norm acts as a percentage here: 40 scales the result by 0.4. A norm of about
                // 0 or below leaves the result unscaled.
                const double f = m_norm / 100.0;
                if (f > kTiny) conc *= f;
            }
            p.m_dConc = conc;
        }
    }

    // Kinds 2 and 3: relative to the standard added to the sample.
    void InternalStandard() {
        const bool absolute = Kind() == CalcIntStdAbsolute;
        const int standard = StandardPeak();
        double rs = 0.0, vs = 0.0;
        const CComponent* standardComponent = nullptr;
        if (standard >= 0) {
            cmpeek& s = Peak(standard);
            standardComponent = ComponentOf(s);
            if (m_volume != 0.0) {
                // The standard's own concentration follows from the quantities alone, not from its
                // response: dilution 0.5, factor 1 and volume 2 give 0.5 * 100 / 2 = 25.
                s.m_dConc = m_dilution * 100.0 * Factor(standardComponent) / m_volume;
                vs = m_volume;
            } else {
                s.m_dConc = 0.0;
            }
            rs = Response(s);
            // With this option the norm is taken off the standard's response before any peak is
            // compared with it, so the remainder can reach 0 or less; the test in the loop below
            // catches that.
            if (m_extra == CMtdDopCalc::ExtraStandardInSample) rs -= m_norm;
        }
        const Curve standardCurve(standardComponent);
        for (int i = 0; i < Count(); ++i) {
            cmpeek& p = Peak(i);
            if (i == standard || p.IsEmpty()) continue;
            // Without a standard peak, or with no usable response from it, there is nothing to
            // compare with, so the peaks get 0 instead of stale values.
            if (standard < 0 || rs < kTiny) {
                p.m_dConc = 0.0;
                continue;
            }
            const CComponent* c = ComponentOf(p);
            const double r = Response(p);
            if (absolute) {
                const Curve curve(c);
                p.m_dConc = m_lib.CIntStandartLowSquare(curve.form, standardCurve.form, r, rs, m_dilution, vs, curve.k,
                                                        standardCurve.k) *
                            Factor(c);
            } else {
                p.m_dConc = m_lib.CIntStandartClasic(r, rs, m_dilution, vs, K1(c)) * Factor(c);
            }
        }
        // Rescales everything but the standard so that it sums to the norm: 2 and 6 with a norm of
        // 100 become 25 and 75. External peaks count in the sum and are scaled too. A sum of 0 or
        // less is left alone, as it cannot be divided by.
        if (m_extra == CMtdDopCalc::ExtraNormalization && standard >= 0) {
            double sum = 0.0;
            for (int i = 0; i < Count(); ++i)
                if (i != standard) sum += Peak(i).m_dConc;
            if (sum > 0.0)
                for (int i = 0; i < Count(); ++i)
                    if (i != standard) Peak(i).m_dConc = Peak(i).m_dConc * m_norm / sum;
        }
    }

    // Kinds 4, 5 and 6: shares of the norm less what the external peaks carry.
    void Normalization() {
        const bool identifiedOnly = m_calc.m_bNormIdentifiedOnly != 0;
        const bool corrected = Kind() != CalcNormSimple;
        double external = 0.0;
        std::vector<int> used;
        std::vector<double> responses, coefficients;
        for (int i = 0; i < Count(); ++i) {
            const cmpeek& p = Peak(i);
            if (p.IsEmpty()) {
                // What external peaks carry is taken off the norm first: with a norm of 100 and 10
                // external, the measured peaks share 90.
                external += p.m_dConc;
                continue;
            }
            if (identifiedOnly && p.m_strName.empty()) continue;
            // Skipped peaks leave gaps, so this keeps the table index behind each position of the
            // packed arrays given to the library.
            used.push_back(i);
            responses.push_back(Response(p));
            coefficients.push_back(corrected ? K1(ComponentOf(p)) : 1.0);
        }
        const int n = static_cast<int>(used.size());
        std::vector<double> out(used.size(), 0.0);
        if (n > 0) m_lib.CNormalization(n, responses.data(), coefficients.data(), m_norm - external, out.data());
        for (int j = 0; j < n; ++j) {
            cmpeek& p = Peak(used[static_cast<size_t>(j)]);
            // The component's factor is applied after the shares are formed, so the total equals
            // the norm only when the factors are 1.
            p.m_dConc = out[static_cast<size_t>(j)] * Factor(ComponentOf(p));
        }
        // Unnamed peaks took no part in the shares; they are set to 0 so that no value of an
        // earlier calculation survives.
        if (identifiedOnly)
            for (cmpeek& p : m_peaks)
                if (!p.IsEmpty() && p.m_strName.empty()) p.m_dConc = 0.0;
    }

    // Kind 8: relative to a reference substance of known content V.
    void InternalReference() {
        const int reference = StandardPeak();
        // Without the reference peak the concentrations stay as they were; they are not cleared.
        if (reference < 0) return;
        cmpeek& ref = Peak(reference);
        const double rr = Response(ref);
        ref.m_dConc = m_volume * Factor(ComponentOf(ref));
        for (int i = 0; i < Count(); ++i) {
            if (i == reference) continue;
            cmpeek& p = Peak(i);
            p.m_dConc = rr == 0.0 || m_volume == 100.0 ? 0.0
                                                        : m_lib.CEtalon(Response(p), rr, m_volume) * Factor(ComponentOf(p));
        }
    }

    // The main substance carries what the other peaks leave of 100 (of the
    // norm for normalization); an external peak of its name from an earlier
    // calculation is replaced.
    void MainSubstanceAsRest() {
        const wxString& name = m_calc.m_strMainSubstance;
        // Runs from the end because a deletion moves the later peaks down. It must come before the
        // search by name, which could otherwise find the old external peak.
        for (int i = Count() - 1; i >= 0; --i)
            if (Peak(i).IsEmpty() && cp1251::EqualsNoCase(Peak(i).m_strName, name)) m_peaks.DeletePeak(i, false, true);
        const int kind = Kind();
        const int main = m_peaks.FindPeakByName(name);
        // For the internal standard kinds the added standard is not part of the sample, so it does
        // not reduce the rest; in other kinds no peak is left out for this reason.
        const int standard = kind == CalcIntStdClassic || kind == CalcIntStdAbsolute ? StandardPeak() : -1;
        double rest = 0.0;
        for (int i = 0; i < Count(); ++i)
            if (i != main && i != standard) rest += Peak(i).m_dConc;
        const double total =
            kind == CalcNormSimple || kind == CalcNormAbsolute || kind == CalcNormRelative ? m_norm : 100.0;
        // If the other peaks sum to 3.5 of 100, the main substance gets 96.5. Nothing limits the
        // result, so it turns negative when the others exceed the total.
        if (main >= 0) {
            Peak(main).m_dConc = total - rest;
            return;
        }
        cmpeek p;
        p.m_strName = name;
        p.m_dConc = total - rest;
        // Count is read before the peak is appended, so with four peaks in the table the new one
        // gets number 4.
        p.m_nNumber = Count();
        m_peaks.push_back(p);
        m_peaks.RecalcAndSort();
        m_peaks.Recalculate();
    }

    CPeeksTable& m_peaks;
    const CMtdComponents& m_calc;
    const int m_extra;
    const double m_volume;    // V: the sample amount, for kind 8 the reference's content
    const double m_norm;      // Nm
    const double m_dilution;  // D, 1 when D is 0
    CCalcLib m_lib;
};

}  // namespace

// Does nothing without a loaded method. The main substance step can delete, add and re-sort peaks,
// so peak indexes held from before the call may no longer fit.
void CChromatogram::CalculateConcentrations() {
    if (!m_bMethodLoaded) return;
    CQuantitation(m_peaks, m_method, m_passport).Run();
}

// Marks the document modified and redraws even when no method is loaded and the concentrations did
// not change.
void CChromatogram::RecalculateConcentrations() {
    const int by = m_method.m_calcPage.m_nIdentBy;
    if (by == IdentByLinearIndex || by == IdentByLogIndex) ComputeRetentionIndices(kWholeFrom, kWholeTo);
    CalculateConcentrations();
    SetModifiedFlag();
    UpdateAllViews();
}

// Gives -1 for the other calculation kinds even if the method still names a standard.
int CChromatogram::GetInternalStandardPeak() const {
    const CMtdComponents& calc = m_method.m_calcPage;
    if (calc.m_nCalcMethod != CalcIntStdClassic && calc.m_nCalcMethod != CalcIntStdAbsolute) return -1;
    return FindPeakByName(calc.m_strStandard);
}
