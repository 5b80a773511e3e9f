#include "calclib/CalcLib.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace {

// Texts for the caller when a fit cannot give coefficients (kept short: the
// reason buffer holds 255 bytes of UTF-8).
const char kNoLevels[] = "Нет ни одного используемого уровня градуировки.";
const char kZeroResponses[] = "Нулевые отклики или количества уровней: коэффициент не определён.";
const char kNoUsable[] = "Отклики или количества уровней не подходят для этой формы зависимости.";
const char kTooFew[] = "Уровней градуировки меньше, чем коэффициентов формы.";
const char kSingular[] = "Уровни не определяют коэффициенты формы (система вырождена).";
const char kBadForm[] = "Неизвестная форма градуировочной зависимости.";
const char kStdPrefix[] = "Стандарт: ";

constexpr int kFormCount = 18;
constexpr double kTiny = 1e-50;

// The terms of a form: family = form / 6 (0 Y(X), 1 Y(1/X), 2 lg Y(lg X)) and
// the powers of the variable whose coefficients it uses (form % 6: k1; k1 k0;
// k2 k1; k2 k1 k0; k3 k2 k1; all four).
struct Terms {
    int family = 0;
    int powers[4] = {};
    int count = 0;
};

bool TermsOf(int form, Terms& t) {
    if (form < 0 || form >= kFormCount) return false;
    static const int table[6][5] = {
        {1, 1}, {2, 0, 1}, {2, 1, 2}, {3, 0, 1, 2}, {3, 1, 2, 3}, {4, 0, 1, 2, 3},
    };
    const int* row = table[form % 6];
    t.family = form / 6;
    t.count = row[0];
    for (int i = 0; i < t.count; ++i) t.powers[i] = row[i + 1];
    return true;
}

// The form's variable at response x: x, 1/x, lg x; false where it has none.
bool Variable(int family, double x, double& t) {
    if (!std::isfinite(x)) return false;
    switch (family) {
        case 0: t = x; return true;
        case 1:
            if (x == 0.0) return false;
            t = 1.0 / x;
            return true;
        default:
            if (x <= 0.0) return false;
            t = std::log10(x);
            return true;
    }
}

// The form's value at x with only its own terms: sum of k[p]*t^p, and for
// the logarithmic family Y = 10^(that sum). 0 where the form is undefined.
double Evaluate(int form, double x, const double* k) {
    Terms terms;
    double t = 0.0;
    if (!k || !TermsOf(form, terms) || !Variable(terms.family, x, t)) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < terms.count; ++i) sum += k[terms.powers[i]] * std::pow(t, terms.powers[i]);
    return terms.family == 2 ? std::pow(10.0, sum) : sum;
}

void Zero(double* k, int count) {
    if (k)
        for (int i = 0; i < count; ++i) k[i] = 0.0;
}

bool AllFinite(const double* values, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// Least squares of one form through the points (x, y), all weighted alike:
// the form's variable t and, for the logarithmic family, lg y; columns t^p of
// the used powers, scaled to unit length, solved by column-pivoting QR.
// Writes k0..k3 (unused ones 0); returns nullptr or the reason of failure.
const char* FitForm(int form, const std::vector<double>& xs, const std::vector<double>& ys, double* k) {
    Zero(k, 4);
    Terms terms;
    if (!TermsOf(form, terms)) return kBadForm;
    if (xs.empty()) return kNoLevels;
    std::vector<double> ts, vs;
    for (size_t i = 0; i < xs.size(); ++i) {
        double t = 0.0, v = ys[i];
        if (!Variable(terms.family, xs[i], t) || !std::isfinite(v)) continue;
        if (terms.family == 2) {
            if (v <= 0.0) continue;
            v = std::log10(v);
        }
        ts.push_back(t);
        vs.push_back(v);
    }
    if (ts.empty()) return kNoUsable;
    const Eigen::Index rows = static_cast<Eigen::Index>(ts.size());
    if (rows < terms.count) return kTooFew;

    Eigen::MatrixXd a(rows, terms.count);
    Eigen::VectorXd b = Eigen::Map<const Eigen::VectorXd>(vs.data(), rows);
    Eigen::VectorXd scale(terms.count);
    for (int c = 0; c < terms.count; ++c) {
        for (Eigen::Index r = 0; r < rows; ++r) a(r, c) = std::pow(ts[static_cast<size_t>(r)], terms.powers[c]);
        scale(c) = a.col(c).norm();
        if (!(scale(c) > 0.0) || !std::isfinite(scale(c))) return kSingular;
        a.col(c) /= scale(c);
    }
    Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
    qr.setThreshold(1e-12);
    if (qr.rank() < terms.count) return kSingular;
    const Eigen::VectorXd solution = qr.solve(b);
    double result[4] = {};
    for (int c = 0; c < terms.count; ++c) result[terms.powers[c]] = solution(c) / scale(c);
    if (!AllFinite(result, 4)) return kSingular;
    std::memcpy(k, result, sizeof result);
    return nullptr;
}

}  // namespace

CCalcLib::CCalcLib() { m_reason[0] = '\0'; }
CCalcLib::CCalcLib(const CCalcLib&) { m_reason[0] = '\0'; }
CCalcLib& CCalcLib::operator=(const CCalcLib&) {
    m_reason[0] = '\0';
    return *this;
}
CCalcLib::~CCalcLib() = default;

const char* CCalcLib::GetLastReason() const { return m_reason; }

void CCalcLib::SetReason(const char* reason) {
    std::strncpy(m_reason, reason ? reason : "", sizeof m_reason - 1);
    m_reason[sizeof m_reason - 1] = '\0';
}

// ---- Concentrations -------------------------------------------------------

// c = k1 * R
double CCalcLib::CAbsolutClasic(double response, double k1) { return k1 * response; }

// c = the form's curve at R
double CCalcLib::CAbsolutLowSquare(int form, double response, const double* k) {
    return Evaluate(form, response, k);
}

// c = k1 * (R / Rs) * (standard amount / sample amount) * 100; 0 when Rs or the sample amount is 0
double CCalcLib::CIntStandartClasic(double response, double stdResponse, double dilution, double sampleAmount,
                                    double k1) {
    if (std::fabs(stdResponse) < kTiny || std::fabs(sampleAmount) < kTiny) return 0.0;
    return k1 * (response / stdResponse) * (dilution / sampleAmount) * 100.0;
}

// c = (f(R) / fs(Rs)) * (standard amount / sample amount) * 100, f and fs the
// absolute curves of the component and of the standard; 0 when fs(Rs) or the sample amount is 0
double CCalcLib::CIntStandartLowSquare(int form, int stdForm, double response, double stdResponse, double dilution,
                                       double sampleAmount, const double* k, const double* stdK) {
    const double stdAmount = Evaluate(stdForm, stdResponse, stdK);
    if (std::fabs(stdAmount) < kTiny || std::fabs(sampleAmount) < kTiny) return 0.0;
    return Evaluate(form, response, k) / stdAmount * (dilution / sampleAmount) * 100.0;
}

// c_j = T * k_j * R_j / sum(k * R): the n shares add up to T (all 0 when the sum is 0)
void CCalcLib::CNormalization(int n, const double* responses, const double* coefficients, double total,
                              double* out) {
    if (n <= 0 || !responses || !coefficients || !out) return;
    double sum = 0.0;
    for (int j = 0; j < n; ++j) sum += coefficients[j] * responses[j];
    for (int j = 0; j < n; ++j)
        out[j] = (sum != 0.0 && std::isfinite(sum)) ? total * coefficients[j] * responses[j] / sum : 0.0;
}

// c = (R / Rr) * V * 100 / (100 - V), V the reference's content in % of the mixture; 0 when Rr = 0 or V = 100
double CCalcLib::CEtalon(double response, double refResponse, double refContent) {
    if (refResponse == 0.0 || refContent == 100.0) return 0.0;
    return response / refResponse * refContent * 100.0 / (100.0 - refContent);
}

// ---- Calibration fits -----------------------------------------------------

// k1 = mean over the levels of q / r (levels with r = 0 left out)
void CCalcLib::KAbsolutClassic(int n, const double* responses, const double* quantities, double* k1) {
    if (!k1) return;
    *k1 = 0.0;
    if (n <= 0 || !responses || !quantities) return SetReason(kNoLevels);
    double sum = 0.0;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        if (responses[i] == 0.0 || !std::isfinite(responses[i]) || !std::isfinite(quantities[i])) continue;
        sum += quantities[i] / responses[i];
        ++used;
    }
    if (used == 0) return SetReason(kZeroResponses);
    if (!std::isfinite(sum)) return SetReason(kSingular);
    *k1 = sum / used;
    SetReason("");
}

// k0..k3 = least squares of the form on (r, q)
void CCalcLib::KAbsolutLowSquare(int form, int n, const double* responses, const double* quantities, double* k) {
    if (!k) return;
    std::vector<double> xs, ys;
    if (n > 0 && responses && quantities) {
        xs.assign(responses, responses + n);
        ys.assign(quantities, quantities + n);
    }
    SetReason(FitForm(form, xs, ys, k));
}

// k1 = mean over the levels of (q / qs) / (r / rs) (levels with r, rs or qs = 0 left out)
void CCalcLib::KIntStandartClasic(int n, const double* responses, const double* quantities,
                                  const double* stdResponses, const double* stdQuantities, double* k1) {
    if (!k1) return;
    *k1 = 0.0;
    if (n <= 0 || !responses || !quantities || !stdResponses || !stdQuantities) return SetReason(kNoLevels);
    double sum = 0.0;
    int used = 0;
    for (int i = 0; i < n; ++i) {
        const double r = responses[i], q = quantities[i], rs = stdResponses[i], qs = stdQuantities[i];
        if (r == 0.0 || rs == 0.0 || qs == 0.0) continue;
        const double ratio = (q / qs) / (r / rs);
        if (!std::isfinite(ratio)) continue;
        sum += ratio;
        ++used;
    }
    if (used == 0) return SetReason(kZeroResponses);
    if (!std::isfinite(sum)) return SetReason(kSingular);
    *k1 = sum / used;
    SetReason("");
}

// The standard's absolute curve fs is fitted on (rs, qs); then k0..k3 = least
// squares of the form on (r, q * fs(rs) / qs): each level's quantity corrected
// by how much standard that injection really carried (levels with qs = 0 left out)
void CCalcLib::KIntStandartLowSquare(int form, int stdForm, int n, const double* responses,
                                     const double* quantities, const double* stdResponses,
                                     const double* stdQuantities, double* k) {
    if (!k) return;
    Zero(k, 4);
    if (n <= 0 || !responses || !quantities || !stdResponses || !stdQuantities) return SetReason(kNoLevels);
    double stdK[4];
    if (const char* why = FitForm(stdForm, std::vector<double>(stdResponses, stdResponses + n),
                                  std::vector<double>(stdQuantities, stdQuantities + n), stdK)) {
        std::string text = kStdPrefix;
        text += why;
        return SetReason(text.c_str());
    }
    std::vector<double> xs, ys;
    for (int i = 0; i < n; ++i) {
        if (stdQuantities[i] == 0.0) continue;
        xs.push_back(responses[i]);
        ys.push_back(quantities[i] * Evaluate(stdForm, stdResponses[i], stdK) / stdQuantities[i]);
    }
    SetReason(xs.empty() ? kZeroResponses : FitForm(form, xs, ys, k));
}

// Y = sum of k[p] * X^p (family 0), of k[p] / X^p (family 1, 0 at X = 0) or
// 10^(sum of k[p] * lg(X)^p) (family 2, 0 for X <= 0), over the form's own terms
double CCalcLib::GetYAtFormula(int form, double x, const double* k) { return Evaluate(form, x, k); }
