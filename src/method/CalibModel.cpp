/*
 * Supplies a calibration window with what it shows for one component: table cells, statistics,
 * chart points, curve and coefficient controls, and takes the user's edits back into that
 * component. Rebuild is the centre of the chart: it has the page recalculate the coefficients,
 * then refills the point and curve arrays that the Get...Point(s) methods hand out. Edits change
 * the component's levels or coefficients directly and recalculate nothing themselves, so the chart
 * follows only after the next Rebuild. The standard component may be absent, and every use of it
 * allows for that.
 */
#include "method/CalibModel.h"

#include <cmath>

#include "base/AppServices.h"
#include "base/Logger.h"
#include "base/NumberFormat.h"
#include "base/NumberText.h"
#include "base/StringTable.h"
#include "calclib/CalcLib.h"

namespace {

constexpr int kYes = 320;  // "Да"
constexpr int kNo = 321;   // "Нет"

// Curve values are capped here before drawing.
constexpr double kCurveLimit = 1e20;

// A number typed by the user, "," taken as the decimal point too.
bool ScanTyped(const wxString& text, double& value) {
    // Works on a copy so the caller's text stays as typed; "1,5" and "1.5" both read as 1.5.
    wxString t(text);
    t.Replace(",", ".");
    return ScanDoubleC(t, value);
}

// lg of a positive value; other values stay as they are.
double LogIfPositive(double v) { return v > 0.0 ? std::log10(v) : v; }

}  // namespace

// The standard is looked up once, here, so a later change of the page's standard name isn't
// noticed by this model. The page and the components are held, not copied, and must outlive it.
CCalibModel::CCalibModel(CMtdComponents& page, CComponent* component, int response)
    : m_page(page),
      m_pComponent(component),
      m_pStandard(page.FindComponent(page.m_strStandard)),
      m_nResponse(response) {}

// ---- statistics and table --------------------------------------------------

void CCalibModel::CalcStatistics() {
    // The standard goes first because it is then passed into the component's own calculation.
    if (m_pStandard) m_pStandard->CalcStatistics(m_nResponse, m_pStandard);
    m_pComponent->CalcStatistics(m_nResponse, m_pStandard);
}

// With least squares, only form 0 has statistics to show. Otherwise they are hidden just for the
// standard itself in a method that uses one.
bool CCalibModel::IsStatisticsShown() const {
    if (m_page.IsLeastSquares()) return m_pComponent->GetCalibForm() == 0;
    return !(m_page.UsesStandard() && m_pComponent == m_pStandard);
}

wxString CCalibModel::GetStatisticsText() const {
    if (!IsStatisticsShown()) return wxString();
    return wxString::FromUTF8(FormatCStd("ОСКО К.К.\n%.3f%%\nРасхождение К.К.\n%.3f%%\nКоэфф. корреляции\n%.3f",
                                         m_pComponent->m_dRSD, m_pComponent->m_dDivergence,
                                         m_pComponent->m_dCorrelation));
}

wxString CCalibModel::GetCellText(int level, int column) const {
    if (level < 0 || level >= GetLevelCount()) return wxString();
    const CCalibPoint& p = (*m_pComponent)[static_cast<size_t>(level)];
    wxString text;
    switch (column) {
        case CALIB_COL_NUMBER: return FormatC("%d", level + 1);
        case CALIB_COL_USED: return LoadStr(p.m_bUsed ? kYes : kNo);
        case CALIB_COL_TIME: return FormatC("\t%.3g", p.m_dRetTime);
        case CALIB_COL_HEIGHT: FormatNumber(text, p.m_dHeight, NUMBER_HEIGHT); return text;
        case CALIB_COL_AREA: FormatNumber(text, p.m_dArea, NUMBER_AREA); return text;
        case CALIB_COL_COEFFICIENT: {
            double c = p.m_dCoefficient;
            // Under a relative method the cell shows the ratio to the standard's coefficient at
            // the same level: 6 against 2 gives 3. The plain coefficient stays when the standard
            // lacks that level, when its coefficient is 0, or for the standard's own row under
            // CalcExtStandard.
            const bool ownStandard = m_page.m_nCalcMethod == CalcExtStandard && m_pComponent == m_pStandard;
            if (m_page.IsRelativeCalc() && m_pStandard && static_cast<size_t>(level) < m_pStandard->size() &&
                !ownStandard) {
                const double cs = (*m_pStandard)[static_cast<size_t>(level)].m_dCoefficient;
                if (cs != 0.0) c /= cs;
            }
            return FormatC("\t%.6g", c);
        }
        case CALIB_COL_QUANTITY: FormatNumber(text, p.m_dQuantity, NUMBER_CONCENTRATION); return text;
        default: return wxString();
    }
}

// ---- chart ----------------------------------------------------------------

bool CCalibModel::IsLogMode() const { return m_pComponent->IsFormLogarithmic() && m_page.IsLeastSquares(); }

// The absolute methods ignore a standard even if the page names one. For the others the result can
// still be null.
const CComponent* CCalibModel::GetStandardUsed() const {
    switch (m_page.m_nCalcMethod) {
        case CalcAbsClassic:
        case CalcAbsLeastSquares:
        case CalcNormAbsolute: return nullptr;
        default: return m_pStandard;
    }
}

void CCalibModel::Rebuild(int selectedLevel) {
    // Must come first: the curve below reads the component's coefficients, which this call brings
    // up to date.
    m_page.CalcCoefficients();

    const CComponent& c = *m_pComponent;
    const CComponent* standard = GetStandardUsed();
    const int method = m_page.m_nCalcMethod;
    const bool logMode = IsLogMode();
    CCalcLib lib;

    // The three arrays are filled together, one entry per drawn level, so one index means the same
    // level in each. Unused levels are skipped, so that index is not the level number.
    m_respV.clear();
    m_corrV.clear();
    m_quantV.clear();
    m_bSelectedDrawn = false;
    for (int i = 0; i < GetLevelCount(); ++i) {
        if (!c[static_cast<size_t>(i)].m_bUsed) continue;
        double r = c.GetPointResponse(i, m_nResponse);
        double q = c.GetPointQuantity(i);
        double corrected = 0.0;
        if (standard) {
            const double qs = standard->GetPointQuantity(i);
            const double rs = standard->GetPointResponse(i, m_nResponse);
            if (method == CalcIntStdAbsolute) {
                // The standard's own calibration turns its response into a quantity, and its ratio
                // to the true one scales q: with q = 10, a computed 6 and a true 5, the result is
                // 12.
                if (qs != 0.0) corrected = q * lib.GetYAtFormula(standard->GetCalibForm(), rs, standard->m_k) / qs;
            } else {
                if (qs == 0.0) continue;  // nothing to scale this level by: not drawn
                // For example, q = 10, rs = 200, qs = 50 and a coefficient of 0.5 give 10 * 200 /
                // 50 * 0.5 = 20.
                corrected = q * rs / qs * c.m_dStdCoefficient;
            }
        }
        if (logMode) {
            r = LogIfPositive(r);
            corrected = LogIfPositive(corrected);
            q = LogIfPositive(q);
        }
        m_respV.push_back(static_cast<float>(r));
        m_corrV.push_back(static_cast<float>(corrected));
        m_quantV.push_back(static_cast<float>(q));
        // Taken after the logarithm step, so the marker is on the same scale as the points. A
        // selected level that was skipped above leaves no marker.
        if (i == selectedLevel) {
            m_selX = static_cast<float>(r);
            m_selY = static_cast<float>(q);
            m_bSelectedDrawn = true;
        }
    }

    // The curve over the responses of the levels, a little beyond them.
    double rMax = c.GetMaxResponse(m_nResponse);
    double rMin = c.GetMinResponse(m_nResponse);
    // Keeps a reciprocal form from being evaluated at a response of 0, since the curve would
    // otherwise start there.
    if (c.IsFormReciprocal() && rMin == 0.0) rMin = 0.1;
    double start = 0.0, step = 1.0;
    if (!logMode) {
        // Responses from 10 to 100 give a curve from 3 towards 110; the last point falls one step
        // short of the end.
        start = 0.3 * rMin;
        step = (1.1 * rMax - 0.3 * rMin) / kCurvePoints;
    } else if (rMax > 0.0 && rMin > 0.0) {
        // Here x is already a logarithm: responses from 10 to 1000 run from lg 5 (about 0.7) to lg
        // 2000 (about 3.3). Without positive limits the defaults, start 0 and step 1, remain.
        start = std::log10(0.5 * rMin);
        step = (std::log10(2.0 * rMax) - std::log10(0.5 * rMin)) / kCurvePoints;
    }
    const bool leastSquares = m_page.IsLeastSquares();
    // These are the methods whose curve must be multiplied by the standard's coefficient; under
    // CalcExtStandard the standard's own curve is left as it is.
    const bool timesStdCoefficient = method == CalcIntStdClassic || method == CalcNormRelative ||
                                     (method == CalcExtStandard && m_pComponent != m_pStandard);
    m_curveX.clear();
    m_curveY.clear();
    for (int j = 0; j < kCurvePoints; ++j) {
        const double x = j * step + start;
        double y;
        // Without least squares the curve is form 0 whatever form the component has set.
        if (!leastSquares)
            y = lib.GetYAtFormula(0, x, c.m_k);
        else
            y = lib.GetYAtFormula(c.GetCalibForm(), logMode ? std::pow(10.0, x) : x, c.m_k);
        // Capping before the conversion to float also catches an infinite result; the scaling that
        // follows can still lift y above the limit.
        if (y > kCurveLimit) y = kCurveLimit;
        if (timesStdCoefficient) y *= c.m_dStdCoefficient;
        if (logMode) {
            // Written as a negation so that a NaN is dropped too. The curve can therefore hold
            // fewer than kCurvePoints points, but X and Y stay equally long.
            if (!(y > 0.0)) continue;  // no logarithm: left out of the curve
            y = std::log10(y);
        }
        m_curveX.push_back(static_cast<float>(x));
        m_curveY.push_back(static_cast<float>(y));
    }
}

CalibPoints CCalibModel::GetLevelPoints() const {
    if (m_respV.empty()) return {};
    // The main series is the corrected quantities whenever a standard applies, except under
    // CalcExtStandard, which plots the plain ones. The array pointers are good only until the next
    // Rebuild refills them.
    const bool corrected = GetStandardUsed() && m_page.m_nCalcMethod != CalcExtStandard;
    return {m_respV.data(), corrected ? m_corrV.data() : m_quantV.data(), static_cast<int>(m_respV.size())};
}

CalibPoints CCalibModel::GetUncorrectedPoints() const {
    // Gives a second series only when GetLevelPoints returns corrected quantities; otherwise both
    // would be the same points.
    if (m_respV.empty() || !GetStandardUsed() || m_page.m_nCalcMethod == CalcExtStandard) return {};
    return {m_respV.data(), m_quantV.data(), static_cast<int>(m_respV.size())};
}

CalibPoints CCalibModel::GetSelectedPoint() const {
    if (GetLevelCount() == 0 || !m_bSelectedDrawn) return {};
    return {&m_selX, &m_selY, 1};
}

wxString CCalibModel::GetXTitle() const {
    return IsLogMode() ? U("log10 Отклик детектора") : U("Отклик детектора");
}

wxString CCalibModel::GetYTitle() const { return IsLogMode() ? U("log10 Количество") : U("Количество"); }

// ---- coefficients and controls --------------------------------------------

wxString CCalibModel::FormatCoefficient(double value) {
    // Seven decimals would cut small values short: 0.00001234 would become 0.0000123, while %.5g
    // keeps 1.234e-05.
    return FormatNoNegativeZero(std::fabs(value) < 0.0001 ? "%.5g" : "%.7f", value);
}

double CCalibModel::ReadCoefficient(const wxString& text) {
    double v = 0.0;
    // Unreadable text gives 0, which the caller can't tell from a typed zero.
    return ScanTyped(text, v) ? v : 0.0;
}

void CCalibModel::SetCoefficients(const double k[4], double extraFactor) {
    for (int i = 0; i < 4; ++i) m_pComponent->m_k[i] = k[i];
    m_pComponent->m_dExtraFactor = extraFactor;
}

CalibControlStates CCalibModel::GetControlStates() const {
    CalibControlStates s;
    const CComponent& c = *m_pComponent;
    s.formShown = c.m_nCoefMode != CalibCoefRelative;
    s.k023Shown = m_page.IsLeastSquares();
    s.kReadOnly = c.m_nCoefMode != CalibCoefManual;
    // Outside manual mode the enable flags keep their defaults; in manual mode the form decides
    // which of k0, k2 and k3 can be edited.
    if (c.m_nCoefMode == CalibCoefManual) {
        s.k0Enabled = CalibFormHasK0(c.m_nForm);
        s.k2Enabled = CalibFormHasK2(c.m_nForm);
        s.k3Enabled = CalibFormHasK3(c.m_nForm);
    }
    return s;
}

// ---- editing --------------------------------------------------------------

bool CCalibModel::IsEditableColumn(int column) {
    return column == CALIB_COL_TIME || column == CALIB_COL_HEIGHT || column == CALIB_COL_AREA ||
           column == CALIB_COL_QUANTITY;
}

bool CCalibModel::SetCellText(int level, int column, const wxString& text) {
    if (level < 0 || level >= GetLevelCount() || !IsEditableColumn(column)) return false;
    double typed = 0.0;
    if (!ScanTyped(text, typed)) return false;
    // Cells hold single-precision numbers.
    const float value = static_cast<float>(typed);
    // Checked after narrowing, because 1e39 is a valid double but overflows single precision. A
    // refused entry leaves the cell as it was.
    if (!std::isfinite(value)) return false;
    // The sign is dropped, so -2.5 is stored as 2.5.
    const double stored = std::fabs(static_cast<double>(value));
    CCalibPoint& p = (*m_pComponent)[static_cast<size_t>(level)];
    switch (column) {
        case CALIB_COL_TIME: p.m_dRetTime = stored; break;
        case CALIB_COL_HEIGHT: p.m_dHeight = stored; break;
        case CALIB_COL_AREA: p.m_dArea = stored; break;
        case CALIB_COL_QUANTITY: p.m_dQuantity = stored; break;
        default: break;
    }
    return true;
}

void CCalibModel::ToggleUsed(int level) {
    if (level < 0 || level >= GetLevelCount()) return;
    CCalibPoint& p = (*m_pComponent)[static_cast<size_t>(level)];
    p.m_bUsed = p.m_bUsed ? 0 : 1;
}

int CCalibModel::AddLevel() { return m_page.AddCalibrationChromatogram(0); }

void CCalibModel::DeleteLevel(int level) {
    // A negative level returns before anything is deleted or logged.
    if (level < 0) return;
    m_page.DeleteCalibrationLevel(level);
    GetLogger().Printf("~ Оператор удалил уровень в градуировке");
}

void CCalibModel::DeleteAllLevels() {
    m_page.DeleteAllCalibrationLevels();
    GetLogger().Printf("~ Оператор удалил все уровни в градуировке");
}

wxString CCalibModel::GetClipboardText() const {
    wxString text;
    for (int level = 0; level < GetLevelCount(); ++level) {
        for (int column = 0; column < CALIB_COL_COUNT; ++column) text << GetCellText(level, column) << "\t";
        text << "\r\n";
    }
    const CComponent& c = *m_pComponent;
    text << "\r\nk3\tk2\tk1\tk0\r\n";
    text << FormatC("%.8e\t%.8e\t%.8e\t%.8e\r\n", c.m_k[3], c.m_k[2], c.m_k[1], c.m_k[0]);
    // Done once at the end so that cells and coefficients alike get decimal commas.
    text.Replace(".", ",");
    return text;
}

void CCalibModel::PanShift(int lastX, int lastY, int x, int y, double xStep, double yStep, double& dx, double& dy) {
    // The two signs differ because screen y grows downwards. Moving 60 right with xStep 5 gives dx
    // = -10; moving 50 down with yStep 2 gives dy = 4.
    dx = (lastX - x) * xStep / 30.0;
    dy = -(lastY - y) * yStep / 25.0;
}
