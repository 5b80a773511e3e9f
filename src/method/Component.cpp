/*
 * Computes and stores the calibration of one component of a method: its levels (quantity against
 * height or area), its curve and the statistics of its coefficients. CalcStatistics first
 * refreshes the coefficient of each level, then derives means, spread and correlation. CurveValue
 * evaluates the curve from k0 to k3, and a standard's curve in turn corrects another component's
 * quantities. A level coefficient, time or index of zero counts as absent in the averages.
 * Serialize reads older file layouts by version and writes a single current one.
 */
#include "method/Component.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "base/Archive.h"

namespace {

// Versions of the method file that introduced a field.
constexpr int kVerCoefMode = 3;     // reserved word, coefficient mode, standard coefficient
constexpr int kVerReference = 4;
constexpr int kVerCurveForm = 22;   // k2, k3, curve form
constexpr int kVerIndex = 54;
constexpr int kVerExtraFactor = 63;
constexpr int kVerRelative = 82;
constexpr int kVerLevelUsed = 67;
constexpr int kVerLevelSource = 74;

// Least bytes of one stored level: five doubles and a 32-bit time.
constexpr size_t kLevelMinBytes = 5 * 8 + 4;

// A quantity outside +-1e38 is damaged; it reads as this marker value.
constexpr double kQuantityLimit = 1e38;
constexpr double kDamagedQuantity = 1.23456;

}  // namespace

// The order carries meaning: form / 6 picks the family CurveValue evaluates (polynomial,
// reciprocal, logarithmic) and form % 6 the terms, with k0 in the odd forms. Form 8, for instance,
// is family 1 with k2 and k1.
wxString GetCalibFormName(int form) {
    static const char* const names[CalibFormCount] = {
        "Y=k1*X",
        "Y=k1*X + k0",
        "Y=k2*X^2 + k1*X",
        "Y=k2*X^2 + k1*X + k0",
        "Y=k3*X^3 + k2*X^2 + k1*X",
        "Y=k3*X^3 + k2*X^2 + k1*X + k0",
        "Y=k1/X",
        "Y=k1 / X + k0",
        "Y=k2 / (X^2) + k1 / X",
        "Y=k2 / (X^2) + k1 / X + k0",
        "Y=k3 / (X^3) + k2 / (X^2) + k1 / X",
        "Y=k3 / (X^3) + k2 / (X^2) + k1 / X + k0",
        "lg(Y)=k1*lg(X)",
        "lg(Y)=k1*lg(X) + k0",
        "lg(Y)=k2*lg(X)^2 + k1*lg(X)",
        "lg(Y)=k2*lg(X)^2 + k1*lg(X) + k0",
        "lg(Y)=k3*lg(X)^3 + k2*lg(X)^2 + k1*lg(X)",
        "lg(Y)=k3*lg(X)^3 + k2*lg(X)^2 + k1*lg(X) + k0",
    };
    return form >= 0 && form < CalibFormCount ? wxString(names[form]) : wxString();
}

// ---- CCalibPoint ----------------------------------------------------------

double CCalibPoint::GetResponse(int responseKind) const {
    switch (responseKind) {
        case ResponseHeight: return m_dHeight;
        case ResponseArea: return m_dArea;
        default: return 0.0;
    }
}

void CCalibPoint::CalcCoefficient(int responseKind) {
    m_dCoefficient = 0.0;
    const double response = GetResponse(responseKind);
    // An unused level or one without a response keeps 0, which the statistics skip; quantity 5 at
    // response 20 gives 0.25.
    if (m_bUsed && response != 0.0) m_dCoefficient = m_dQuantity / response;
}

void CCalibPoint::Serialize(CArchive& ar, int version) {
    if (ar.IsStoring()) {
        // Written in the newest layout whatever version is passed; the reads below must follow the
        // same order.
        ar << m_dRetTime << m_dHeight << m_dArea << m_dCoefficient << m_dQuantity;
        ar.WriteTime(m_time);
        ar << m_dIndex << m_bUsed << m_strSource;
        return;
    }
    ar >> m_dRetTime >> m_dHeight >> m_dArea >> m_dCoefficient >> m_dQuantity;
    m_time = ar.ReadTime();
    // Fields that a file is too old to hold keep the values the level already has.
    if (version >= kVerIndex) ar >> m_dIndex;
    if (version >= kVerLevelUsed) ar >> m_bUsed;
    if (version >= kVerLevelSource) ar >> m_strSource;
    if (m_dQuantity < -kQuantityLimit || m_dQuantity > kQuantityLimit) m_dQuantity = kDamagedQuantity;
}

// ---- CComponent -----------------------------------------------------------

double CComponent::CurveValue(double x) const {
    // All four coefficients enter whatever the form, so those the form lacks must be 0. Form 2
    // with k1 = 2 and k2 = 3 at x = 2 gives 2 * (2 + 2 * 3) = 16.
    switch (m_nForm / 6) {
        case 0: return m_k[0] + x * (m_k[1] + x * (m_k[2] + x * m_k[3]));
        case 1: {
            if (x == 0.0) return 0.0;
            const double r = 1.0 / x;
            return m_k[0] + r * (m_k[1] + r * (m_k[2] + r * m_k[3]));
        }
        case 2: {
            // The logarithm needs x above 0, and the negated test also turns away NaN. With k1 = 2
            // alone, x = 100 has lg 2 and gives 10^4.
            if (!(x > 0.0)) return 0.0;
            const double l = std::log10(x);
            return std::pow(10.0, m_k[0] + l * (m_k[1] + l * (m_k[2] + l * m_k[3])));
        }
        default: return 0.0;
    }
}

double CComponent::GetPointResponse(int level, int responseKind) const {
    if (level < 0 || static_cast<size_t>(level) >= size()) return 0.0;
    return (*this)[static_cast<size_t>(level)].GetResponse(responseKind);
}

double CComponent::GetPointQuantity(int level) const {
    if (level < 0 || static_cast<size_t>(level) >= size()) return 0.0;
    return (*this)[static_cast<size_t>(level)].m_dQuantity;
}

// Scales the quantity by the ratio of what the standard's curve reads at this level to the
// standard's stated quantity: 10, with a standard of 4 that reads as 5, gives 12.5. The standard's
// k0 to k3 must be current before the call.
double CComponent::GetPointQuantityCorrected(int level, int responseKind, const CComponent* standard) const {
    const double q = GetPointQuantity(level);
    if (!standard) return q;
    // A standard without this level has quantity 0 there, which gives 0.
    const double qs = standard->GetPointQuantity(level);
    if (!(qs > 1e-50)) return 0.0;
    return q * standard->CurveValue(standard->GetPointResponse(level, responseKind)) / qs;
}

// The range of the responses of the used levels with a response and a quantity.
static bool ResponseRange(const CComponent& c, int responseKind, double& lo, double& hi) {
    // The bounds start reversed so that the first valid level sets both; they mean nothing when
    // false is returned.
    lo = DBL_MAX;
    hi = -DBL_MAX;
    bool any = false;
    for (const CCalibPoint& p : c) {
        if (!p.IsValid(responseKind)) continue;
        const double r = p.GetResponse(responseKind);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        any = true;
    }
    return any;
}

double CComponent::GetMaxResponse(int responseKind) const {
    if (empty()) return 0.0;
    double lo, hi;
    // Levels without a valid response give 1 here and 0 from GetMinResponse, so the range keeps a
    // width; with no levels both give 0.
    return ResponseRange(*this, responseKind, lo, hi) ? hi : 1.0;
}

double CComponent::GetMinResponse(int responseKind) const {
    double lo, hi;
    return ResponseRange(*this, responseKind, lo, hi) ? lo : 0.0;
}

// Zero is treated as no value, so times 1.0, 0 and 1.2 average to 1.1. Unused levels count too,
// and the component's own time and index are overwritten, with 0 when no level has one.
void CComponent::UpdateMeans() {
    double timeSum = 0.0, indexSum = 0.0;
    int times = 0, indices = 0;
    for (const CCalibPoint& p : *this) {
        if (p.m_dRetTime != 0.0) {
            timeSum += p.m_dRetTime;
            ++times;
        }
        if (p.m_dIndex != 0.0) {
            indexSum += p.m_dIndex;
            ++indices;
        }
    }
    m_dRetTime = times ? timeSum / times : 0.0;
    m_dIndex = indices ? indexSum / indices : 0.0;
}

// Reads the standard's level coefficients without computing them, so the standard needs its own
// call first, with the same response kind. Results are zeroed at the start and stay 0 where too
// few levels qualify.
void CComponent::CalcStatistics(int responseKind, const CComponent* standard) {
    m_dMeanCoefficient = m_dMeanRelCoefficient = m_dDivergence = m_dRSD = m_dCorrelation = 0.0;
    // A standard set against itself would give 1 on each level with a coefficient, so its plain
    // coefficients are used instead.
    const bool relative = standard && standard != this;

    // The level's value relative to the standard's coefficient of that level.
    auto relativeValue = [&](size_t i) {
        const double c = (*this)[i].m_dCoefficient;
        if (!relative || i >= standard->size()) return c;
        const double cs = (*standard)[i].m_dCoefficient;
        // A level where the standard's coefficient is 0 becomes 0 and drops out of the sums; 0.5
        // against 0.25 gives 2.
        return cs == 0.0 ? 0.0 : c / cs;
    };

    int n = 0;
    double sumC = 0.0, sumR = 0.0, maxR = -DBL_MAX, minR = DBL_MAX;
    for (size_t i = 0; i < size(); ++i) {
        (*this)[i].CalcCoefficient(responseKind);
        const double r = relativeValue(i);
        if (r == 0.0) continue;
        ++n;
        sumC += (*this)[i].m_dCoefficient;
        sumR += r;
        maxR = std::max(maxR, r);
        minR = std::min(minR, r);
    }
    if (n > 0) {
        m_dMeanCoefficient = sumC / n;
        m_dMeanRelCoefficient = sumR / n;
    }
    // The deviation divides by n - 1, so one level is not enough, and the mean must be positive to
    // serve as divisor. Values 1.9 and 2.1 give a divergence of 10 % and an RSD of about 7.07 %.
    if (n > 1 && sumR > 0.0) {
        const double mean = m_dMeanRelCoefficient;
        m_dDivergence = (maxR - minR) * 100.0 / mean;
        double s = 0.0;
        for (size_t i = 0; i < size(); ++i) {
            const double r = relativeValue(i);
            if (r != 0.0) s += (r - mean) * (r - mean);
        }
        m_dRSD = 100.0 / mean * std::sqrt(s / (n - 1));
    }

    // Correlation of quantity with response over the used levels that have both.
    const int kind = responseKind == ResponseArea ? ResponseArea : ResponseHeight;
    // Takes the raw pairs, without the standard; any response kind but area counts as height.
    std::vector<std::pair<double, double>> xy;
    for (const CCalibPoint& p : *this)
        if (p.IsValid(kind)) xy.emplace_back(p.GetResponse(kind), p.m_dQuantity);
    double meanX = 0.0, meanY = 0.0;
    for (const auto& [x, y] : xy) {
        meanX += x;
        meanY += y;
    }
    if (!xy.empty()) {
        meanX /= static_cast<double>(xy.size());
        meanY /= static_cast<double>(xy.size());
    }
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (const auto& [x, y] : xy) {
        sxy += (x - meanX) * (y - meanY);
        sxx += (x - meanX) * (x - meanX);
        syy += (y - meanY) * (y - meanY);
    }
    // Stays 0 when quantity or response does not vary, as with a single level, which also avoids
    // dividing by zero.
    if (sxx * syy > 0.0) m_dCorrelation = sxy / std::sqrt(sxx * syy);
}

void CComponent::Serialize(CArchive& ar, int version) {
    if (ar.IsStoring()) {
        ar << m_strName << m_dRetTime << m_dWindow << m_k[0] << m_k[1];
        // The 0 fills the reserved word that reading skips.
        ar << int32_t(0) << m_nCoefMode << m_dStdCoefficient;
        ar << static_cast<int32_t>(size());
        ar << m_bReference << m_k[2] << m_k[3] << m_nForm << m_dIndex << m_dExtraFactor << m_strRelative;
        for (CCalibPoint& p : *this) p.Serialize(ar, version);
        return;
    }
    ar >> m_strName >> m_dRetTime >> m_dWindow >> m_k[0] >> m_k[1];
    if (version >= kVerCoefMode) {
        ar.ReadInt();  // reserved
        ar >> m_nCoefMode >> m_dStdCoefficient;
    }
    // The least size leaves out the index, used flag and source, which levels of older files lack.
    const int32_t levels = ar.ReadCheckedCount(kLevelMinBytes);
    // Files this old hold no coefficient mode, so a component without levels is taken to have
    // typed coefficients.
    if (version < kVerCoefMode && levels == 0) m_nCoefMode = CalibCoefManual;
    if (version >= kVerReference) ar >> m_bReference;
    if (version >= kVerCurveForm) ar >> m_k[2] >> m_k[3] >> m_nForm;
    if (version >= kVerIndex) ar >> m_dIndex;
    if (version >= kVerExtraFactor) ar >> m_dExtraFactor;
    if (version >= kVerRelative) ar >> m_strRelative;
    // The levels are stored last, after the fields that follow their count, so they can only be
    // read from here on.
    resize(static_cast<size_t>(levels));
    for (CCalibPoint& p : *this) p.Serialize(ar, version);
}
