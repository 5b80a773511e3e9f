/*
 * Checks a series of repeated analyses against the norms of one test case. SelectTestCase turns
 * the norm set and detector into m_pTestCase, which the mixtures, labels, norms and detection
 * limit then read, so it has to run after either choice changes and before those are used.
 * AddChromatograms gathers the series and SetZeroLine supplies noise and drift. UpdateResults
 * recomputes the component statistics from the series and writes the value, norm and verdict texts
 * to m_results.
 */
#include "reports/verification/PoverkaModel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/Cp1251.h"
#include "base/NumberFormat.h"
#include "base/ProgrammSetup.h"
#include "base/StringTable.h"
#include "chromatogram/Chromatogram.h"
#include "method/UnitTable.h"
#include "views/OpenChrmModel.h"

namespace {

constexpr int IDS_DATA_FOLDER = 273;         // "Data"

constexpr const char* kNotNormed = "не нормируется";
constexpr const char* kNotApplicable = "неприменимо";
constexpr const char* kYes = "Да";
constexpr const char* kNo = "Нет";

// The actual text of a value: empty for exactly 0.
wxString ActualText(double x, const wxString& text) { return x == 0.0 ? wxString() : text; }

// "Да" when the norm holds the value, "Нет" otherwise.
wxString Compare(double norm, double x) { return U(norm >= x ? kYes : kNo); }

// The verdict of the area, height and concentration rows: "Нет" for no
// value, otherwise compared with a positive norm; empty for a norm of 0 or less.
wxString RsdVerdict(double norm, double x) {
    // A value of 0 means nothing was measured. With a norm of 5, x = 0 gives "Нет" and x = 4 gives
    // "Да"; with a norm of 0 the verdict is empty for both.
    if (x == 0.0) return norm == 0.0 ? wxString() : U(kNo);
    return norm > 0.0 ? Compare(norm, x) : wxString();
}

}  // namespace

wxString CPoverkaModel::GetResultLabel(int row) {
    // The order has to agree with the row indices (RowTime, RowArea and so on) under which
    // UpdateResults stores its results.
    static const char* const labels[kResultRows] = {"ОСКО по времени", "ОСКО по площади", "ОСКО по высоте",
                                                    "ОСКО по концентрации", "Шум", "Дрейф",
                                                    "Предел детектирования"};
    return row >= 0 && row < kResultRows ? U(labels[row]) : wxString();
}

// m_pTestCase points to a table row from the start, since the methods dereference it without a
// null check.
CPoverkaModel::CPoverkaModel(const wxString& programFolder)
    : m_strProgramFolder(programFolder), m_pTestCase(&g_PoverkaTables[0][0]) {}

// ---- Inputs ---------------------------------------------------------------------------------

void CPoverkaModel::LoadInputs(const ProgrammSetup& setup) {
    // SaveInputs writes the same seven fields back, so a new input has to be added to both
    // methods.
    m_nDosing = setup.UseKK;
    m_dSplitRatio = setup.KK;
    m_dConcentration = setup.C0;
    m_dFlow = setup.Qgn;
    m_dVolume = setup.V;
    m_dDosePressure = setup.PDoza;
    m_dValveTemp = setup.TKrana;
}

void CPoverkaModel::SaveInputs(ProgrammSetup& setup) const {
    setup.UseKK = m_nDosing;
    setup.KK = m_dSplitRatio;
    setup.C0 = m_dConcentration;
    setup.Qgn = m_dFlow;
    setup.V = m_dVolume;
    setup.PDoza = m_dDosePressure;
    setup.TKrana = m_dValveTemp;
}

// ---- Test case --------------------------------------------------------------------------------

void CPoverkaModel::SelectTestCase() {
    // The table is settled first because the valid detector range depends on its size. A norm set
    // outside the tables falls back to table 0 and a detector outside the table to row 0, so a
    // detector of -1 (nothing chosen) still gives a usable test case. The choices themselves are
    // not changed.
    m_nTable = m_nNormSet >= 1 && m_nNormSet < kPoverkaNormSets ? m_nNormSet : 0;
    const int row = m_nDetector > 0 && m_nDetector < g_PoverkaTableSizes[m_nTable] ? m_nDetector : 0;
    m_pTestCase = &g_PoverkaTables[m_nTable][row];
}

std::vector<wxString> CPoverkaModel::FillDetectorList() {
    std::vector<wxString> names;
    for (int i = 0; i < g_PoverkaTableSizes[m_nTable]; ++i) names.push_back(U(g_PoverkaTables[m_nTable][i].Name));
    // An index kept from a longer table is dropped: detector 6 becomes -1 when the new table has 4
    // rows. The list comes from m_nTable, so SelectTestCase must have run for the current norm
    // set.
    if (m_nDetector >= static_cast<int>(names.size())) m_nDetector = -1;
    return names;
}

std::vector<wxString> CPoverkaModel::FillMixtureList() {
    std::vector<wxString> mixtures;
    for (const char* mixture : {m_pTestCase->Mixture1, m_pTestCase->Mixture2})
        if (mixture && *mixture) mixtures.push_back(U(mixture));
    // Each call resets the chosen mixture to the first one, or to empty text when the test case
    // names none.
    m_strMixture = mixtures.empty() ? wxString() : mixtures.front();
    return mixtures;
}

std::vector<wxString> CPoverkaModel::FillDosingList() {
    // These norm sets allow a single dosing device, so the choice is forced to entry 0. Elsewhere
    // there are two entries, and an index other than 0 or 1 becomes -1, no choice.
    if (m_nNormSet == 4 || m_nNormSet == 5 || (m_nNormSet == 2 && IsGasSample()) || m_nNormSet == 3) {
        m_nDosing = 0;
        return {GetDosingDeviceName(0)};
    }
    if (m_nDosing < 0 || m_nDosing > 1) m_nDosing = -1;
    return {GetDosingDeviceName(0), GetDosingDeviceName(1)};
}

wxString CPoverkaModel::GetDosingDeviceName(int entry) const {
    // The norm set is tested before the sample kind, so sets 4 and 5 give the same name for either
    // entry.
    if (m_nNormSet == 4 || m_nNormSet == 5) return U("Кран");
    if (IsGasSample()) return U(entry == 0 ? "Кран" : "Кран c делителем");
    return U(entry == 0 ? "Испаритель" : "Испаритель капиллярный");
}

wxString CPoverkaModel::GetConcentrationUnit() const { return U(IsGasSample() ? "об%" : "мг/мл"); }

wxString CPoverkaModel::GetVolumeUnit() const { return U(IsGasSample() ? "см3" : "мкл"); }

wxString CPoverkaModel::GetConcentrationLabel() const {
    // The letter after %s is a Russian genitive ending, so Substance has to be a noun that takes
    // it. The temporary unit text lives until FormatC returns.
    return FormatC("Концентрация %sа, %s", m_pTestCase->Substance, GetConcentrationUnit().utf8_str().data());
}

wxString CPoverkaModel::GetVolumeLabel() const {
    return FormatC("Объем пробы, %s", GetVolumeUnit().utf8_str().data());
}

wxString CPoverkaModel::GetFlowLabel() const {
    return U(m_nNormSet == kPoverkaLiquidSet ? "Расход элюента, см3/мин" : "Расход газа-носителя, см3/мин");
}

wxString CPoverkaModel::GetGasParamsCaption() const {
    return U(m_nNormSet == kPoverkaLiquidSet ? "Элюент" : "Газовые параметры");
}

wxString CPoverkaModel::GetTempParamsCaption() const {
    return U(m_nNormSet == kPoverkaLiquidSet ? "Реагент" : "Температурные параметры");
}

// ---- Series and zero line ---------------------------------------------------------------------

bool CPoverkaModel::LoadChromatogram(const wxString& path, IChromatogramDocuments& docs, CChrmInfo& info) const {
    // created lives only until this function returns, so info takes copies and keeps no pointer
    // into the source.
    std::unique_ptr<CChromatogram> created;
    CChromatogram* source = OpenForReading(path, docs, created);
    if (!source) return false;
    info.Peaks = source->m_peaks;
    // The copied peaks outlive the source chromatogram, so their link to its signal is cut.
    info.Peaks.SetSignal(nullptr);
    const CPassport& passport = source->GetPassport();
    info.Sample = passport.m_strSample;
    info.Column = passport.m_strColumn;
    info.GasParams = passport.m_strEluent;
    info.TempParams = passport.m_strReagent;
    source->GetNoiseAndDrift(info.Noise, info.Drift);
    info.FileName = GetStoredName(path);
    return true;
}

void CPoverkaModel::AddChromatograms(const std::vector<wxString>& paths, IChromatogramDocuments& docs) {
    AddToSeries(m_Chromatograms, paths,
                [&](const wxString& path, CChrmInfo& info) { return LoadChromatogram(path, docs, info); });
}

void CPoverkaModel::RemoveAll() {
    // The zero line with its noise and drift stays, and m_results keeps its old texts until the
    // next UpdateResults.
    m_Components.clear();
    m_Chromatograms.clear();
}

bool CPoverkaModel::SetZeroLine(const wxString& path, IChromatogramDocuments& docs) {
    // Loading goes into a local record first, so a file that cannot be read leaves the previous
    // zero line, noise and drift in place.
    CChrmInfo info;
    if (!LoadChromatogram(path, docs, info)) return false;
    m_strZeroLine = info.FileName;
    m_dNoise = info.Noise;
    m_dDrift = info.Drift;
    return true;
}

wxString CPoverkaModel::GetStoredName(const wxString& path) const { return ShortenDataPath(path, m_strProgramFolder); }

wxString CPoverkaModel::GetItemPath(const wxString& text, bool wholePath) const {
    // The reverse of GetStoredName: with the program folder "/p", the short name "a" becomes
    // "/p/Data/a", while a whole path is returned unchanged.
    return wholePath ? text : m_strProgramFolder + "/" + LoadStr(IDS_DATA_FOLDER) + "/" + text;
}

std::vector<CPoverkaModel::CListRow> CPoverkaModel::FillChromatogramList() {
    const wxString substance = U(m_pTestCase->Substance);
    std::vector<CListRow> rows;
    for (const auto& [path, info] : m_Chromatograms) {
        CListRow row;
        row.fileName = info.FileName;
        // A name that was not shortened equals its key in the series; GetItemPath needs this flag
        // to know whether to put the data folder in front.
        row.wholePath = info.FileName == path;
        row.sample = info.Sample;
        row.time = row.height = row.area = row.conc = "-";
        // Cleared for each chromatogram, so the texts left after the loop are those of the last
        // one in the series, and they are empty if it has no peaks.
        m_strGasParams.clear();
        m_strTempParams.clear();
        for (const cmpeek& peak : info.Peaks) {
            if (!info.GasParams.empty()) m_strGasParams = info.GasParams;
            if (!info.TempParams.empty()) m_strTempParams = info.TempParams;
            // The first peak with the substance's name supplies the row. Case is ignored here, as
            // it is in ComputeStatistics, which joins components by upper-case name. Without a
            // match the dashes stay.
            if (cp1251::EqualsNoCase(peak.m_strName, substance)) {
                row.time = FormatC("%.4f", peak.m_dTime);
                row.height = FormatC("%.4f", peak.m_dHeight);
                row.area = FormatC("%.4f", peak.m_dArea);
                row.conc = FormatC("%.4f", peak.m_dConc);
                break;
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---- Computation ------------------------------------------------------------------------------

CPoverkaModel::CComponentInfo& CPoverkaModel::FindOrAddComponent(const wxString& upperName) {
    // The comparison is exact, so callers must pass the name already in upper case, or a second
    // entry for the same component appears. Adding a component may move the others, so a returned
    // reference should not be kept across another call.
    const auto it = std::find_if(m_Components.begin(), m_Components.end(),
                                 [&](const CComponentInfo& c) { return c.Name == upperName; });
    if (it != m_Components.end()) return *it;
    m_Components.push_back(CComponentInfo{upperName});
    return m_Components.back();
}

void CPoverkaModel::ComputeStatistics() {
    // The components are rebuilt from the whole series every time, so removed files leave nothing
    // behind. The last non-empty column name wins; if there is none, the earlier m_strColumn
    // remains.
    m_Components.clear();
    for (const auto& [path, info] : m_Chromatograms)
        if (!info.Column.empty()) m_strColumn = info.Column;
    SumMeansAndSquares(m_Chromatograms, m_Components, [this](const wxString& name) -> CComponentInfo& {
        return FindOrAddComponent(cp1251::UpperCase(name));
    });
    const int n = static_cast<int>(m_Chromatograms.size());
    for (CComponentInfo& c : m_Components) {
        // n counts the chromatograms of the series, not those that contain the component. Five
        // files give a divisor of 4; one file would give 0, so its deviations are set to 0, which
        // UpdateResults treats as no value.
        if (n - 1 < 1) {
            c.OskoHeight = c.OskoArea = c.OskoConc = c.OskoTime = 0.0;
            continue;
        }
        // Until this step the Osko fields hold the sums gathered by SumMeansAndSquares; here each
        // is replaced by the relative deviation, so the conversion must happen exactly once per
        // summation.
        c.OskoHeight = RelativeDeviation(c.OskoHeight, n - 1, c.MeanHeight);
        c.OskoArea = RelativeDeviation(c.OskoArea, n - 1, c.MeanArea);
        c.OskoConc = RelativeDeviation(c.OskoConc, n - 1, c.MeanConc);
        c.OskoTime = RelativeDeviation(c.OskoTime, n - 1, c.MeanTime);
    }
}

double CPoverkaModel::GetAreaOskoNorm() const {
    // For gas the dosing device does not matter; for liquid samples entry 0 takes the evaporator
    // norm.
    if (IsGasSample()) return m_pTestCase->AreaOskoNormGas;
    return m_nDosing != 0 ? m_pTestCase->AreaOskoNormCapillary : m_pTestCase->AreaOskoNormEvaporator;
}

double CPoverkaModel::GetHeightOskoNorm() const {
    // ExtraNorm has two uses: in norm sets 2 and 3 it is a detection limit norm (see
    // UpdateResults), so height borrows the area norm there; in the other sets it is the height
    // norm itself.
    return m_nNormSet == 2 || m_nNormSet == 3 ? GetAreaOskoNorm() : m_pTestCase->ExtraNorm;
}

double CPoverkaModel::GetConcOskoNorm() const { return m_nNormSet == kPoverkaLiquidSet ? 3.0 : 0.0; }

double CPoverkaModel::GetDetectionLimit(double meanArea) const {
    const double a = meanArea;
    const double n = m_dNoise;
    const double c = m_dConcentration;
    const double v = m_dVolume;
    const double p = m_dDosePressure;
    // Degrees Celsius to kelvin: 20 becomes 293.
    const double kelvin = m_dValveTemp + 273.0;
    const double f = m_dFlow;
    const double factor = m_pTestCase->Factor;
    // A limit needs a positive amount dosed and a positive response; the
    // gas law and the flow need a positive pressure, temperature and flow.
    if (!(a > 0.0) || !(c > 0.0) || !(v > 0.0)) return 0.0;
    double limit = 0.0;
    // The mass flow kinds divide by a fixed 60 and do not need the flow; the concentration kinds
    // divide by the flow instead. The gas kinds also bring in pressure and temperature. A result
    // of 0 means that no limit could be computed.
    switch (m_pTestCase->Kind) {
        case PoverkaTestCase::KindLiquidMassFlow:
            limit = factor * 2.0 * n * c * v / (a * 60.0 * 1000000.0);
            break;
        case PoverkaTestCase::KindGasMassFlow:
            // Written as a negated comparison so that a NaN is rejected along with zero and
            // negative values.
            if (!(kelvin > 0.0) || !(p > 0.0)) return 0.0;
            limit = factor * 2.0 * n * c * v * p / (a * 62.364 * kelvin * 60.0 * 100000.0);
            break;
        case PoverkaTestCase::KindLiquidConcentration:
            if (!(f > 0.0)) return 0.0;
            // With factor 1, noise 3, concentration 2, volume 1, area 4 and flow 30 this is 12 /
            // 120000000, that is 1e-7.
            limit = factor * 2.0 * n * c * v / (a * f * 1000000.0);
            break;
        case PoverkaTestCase::KindGasConcentration:
            if (!(kelvin > 0.0) || !(p > 0.0) || !(f > 0.0)) return 0.0;
            limit = factor * 2.0 * n * c * v * p / (a * 62.364 * kelvin * f * 100000.0);
            break;
        default:
            return 0.0;
    }
    // With a split only one part in 1 + ratio of the dose reaches the column: a ratio of 49
    // divides the limit by 50. A ratio of 0 or less leaves it unchanged.
    if (m_nDosing == 1 && m_dSplitRatio > 0.0) limit /= 1.0 + m_dSplitRatio;
    return limit;
}

void CPoverkaModel::UpdateResults() {
    ComputeStatistics();
    const wxString key = cp1251::UpperCase(U(m_pTestCase->Substance));
    // Must follow ComputeStatistics, which clears the components. If the substance was not found,
    // an entry with zero values is added, so its deviations read as no value. Nothing below adds a
    // component, so the reference stays valid.
    const CComponentInfo& s = FindOrAddComponent(key);
    const PoverkaTestCase& tc = *m_pTestCase;

    const auto rsdText = [](double x) { return ActualText(x, FormatC("%.3g %%", x)); };
    const auto percentText = [](double norm) { return FormatC("%.0f%%", norm); };

    CResult& time = m_results[RowTime];
    time.actual = rsdText(s.OskoTime);
    // The shown norm is fixed text while the verdict uses tc.TimeOskoNorm, so a change to one has
    // to be matched in the other.
    time.norm = m_nNormSet == kPoverkaLiquidSet ? "3%" : "1%";
    time.verdict = s.OskoTime == 0.0 ? U(kNo) : Compare(tc.TimeOskoNorm, s.OskoTime);

    const double areaNorm = GetAreaOskoNorm();
    CResult& area = m_results[RowArea];
    area.actual = rsdText(s.OskoArea);
    // 0 and -1 are markers, not percentages, and are told apart before formatting; a norm of 5 is
    // shown as "5%".
    area.norm = areaNorm == 0.0 ? U(kNotNormed) : areaNorm == -1.0 ? U(kNotApplicable) : percentText(areaNorm);
    area.verdict = RsdVerdict(areaNorm, s.OskoArea);

    const double heightNorm = GetHeightOskoNorm();
    CResult& height = m_results[RowHeight];
    height.actual = rsdText(s.OskoHeight);
    height.norm = heightNorm == 0.0 ? U(kNotNormed) : percentText(heightNorm);
    height.verdict = RsdVerdict(heightNorm, s.OskoHeight);

    CResult& conc = m_results[RowConc];
    conc.actual = rsdText(s.OskoConc);
    conc.norm = tc.ConcOskoNorm == 0.0 ? U(kNotNormed) : percentText(tc.ConcOskoNorm);
    const double concNorm = GetConcOskoNorm();
    // The order of the cases matters: a concentration without a norm gets no verdict even when its
    // value is missing, and only then does a missing value count as "Нет".
    conc.verdict = tc.ConcOskoNorm == 0.0 ? wxString()
                   : s.OskoConc == 0.0    ? U(kNo)
                   : concNorm > 0.0       ? Compare(concNorm, s.OskoConc)
                                          : wxString();

    // Noise and drift of the zero line in the signal's unit.
    const auto signalRow = [&](CResult& r, double value, double norm, const char* suffix) {
        // The norm is in the scaled unit, so the value is scaled before both display and
        // comparison: 0.002 with a scale of 0.001 is 2e-6, which a norm of 5e-6 accepts. A value
        // of 0, as when there is no zero line, gives "Нет" if a norm exists.
        const double x = value * tc.SignalScale;
        r.actual = ActualText(x, FormatC("%.3e %s%s", x, tc.SignalUnit, suffix));
        r.norm = norm == 0.0 ? U(kNotNormed) : FormatC("%.1e %s%s", norm, tc.SignalUnit, suffix);
        r.verdict = norm == 0.0 ? wxString() : value == 0.0 ? U(kNo) : Compare(norm, x);
    };
    signalRow(m_results[RowNoise], m_dNoise, tc.NoiseNorm, "");
    signalRow(m_results[RowDrift], m_dDrift, tc.DriftNorm, "/ч");

    const double x = GetDetectionLimit(s.MeanArea);
    // Only here does ExtraNorm serve as the limit norm: norm set 2 with dosing entry 1 uses it,
    // while the same set with entry 0 uses LimitNorm.
    const double limitNorm = (m_nNormSet == 2 || m_nNormSet == 3) && m_nDosing == 1 ? tc.ExtraNorm : tc.LimitNorm;
    CResult& limit = m_results[RowLimit];
    limit.actual = ActualText(x, FormatC("%.3e %s", x, tc.LimitUnit));
    limit.norm = FormatC("%.1e %s", limitNorm, tc.LimitUnit);
    // A limit of 0 would pass any positive norm, so it is caught first and gives "Нет".
    limit.verdict = x == 0.0 ? U(kNo) : Compare(limitNorm, x);
}
