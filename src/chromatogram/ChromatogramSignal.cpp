// The chromatogram's signal operations: filters with undo, the zero line,
// drift compensation, the overlay, noise and drift.
#include <algorithm>
#include <cmath>

#include "base/ProgrammSetup.h"
#include "chromatogram/Chromatogram.h"
#include "chromatogram/Filters.h"

namespace {

// The low-pass filter: seven second-order sections, each preceded by its gain;
// numerator 1 + b1 z^-1 + z^-2, denominator 1 + a1 z^-1 + a2 z^-2.
struct LowPassSection {
    double gain, b1, a1, a2;
};
constexpr LowPassSection kLowPass[] = {
    {0.00076270105415290001, -1.071327616694, -1.954496705867, 0.95521320699339995},
    {0.01518478526645, -1.860885164223, -1.9576677115850001, 0.95978014049350002},
    {0.075075202136320004, -1.941671871534, -1.962965434052, 0.96734443008719995},
    {0.19021840839449999, -1.96415612881, -1.969045910932, 0.97586407506049999},
    {0.33009377083710001, -1.9730406830260001, -1.9749929147159999, 0.98389201731480003},
    {0.45053349492029998, -1.9770157830570001, -1.980546349353, 0.9909015089405},
    {0.51905714447969997, -1.9786071294230001, -1.9859643271530001, 0.99706844946679996},
};
constexpr int kLowPassSections = static_cast<int>(std::size(kLowPass));

void LowPass(float* destination, const float* source, int count) {
    double a[3 * kLowPassSections], b[3 * kLowPassSections];
    // Coefficients are packed three to a section, section k starting at 3 * k, in the order of
    // rising delay. For the first section the numerator becomes about 0.000763, -0.000817,
    // 0.000763.
    for (int k = 0; k < kLowPassSections; ++k) {
        const LowPassSection& s = kLowPass[k];
        a[3 * k] = 1.0;
        a[3 * k + 1] = s.a1;
        a[3 * k + 2] = s.a2;
        // The gain before a section scales its numerator.
        b[3 * k] = s.gain;
        b[3 * k + 1] = s.gain * s.b1;
        b[3 * k + 2] = s.gain;
    }
    DigFilterSos filter(kLowPassSections);
    filter.LoadCoefficients(a, b);
    filter.FilterArray(source, destination, count);
}

// Each sample becomes the area above the chord of the window of n samples
// around it (times the step); samples too near either end become 0.
void AreaAboveChord(float* destination, const float* v, int count, int n, double step) {
    // The window really spans 2 * half + 1 samples, so n = 4 and n = 5 both take five.
    const int half = n / 2;
    // Clearing first covers the ends and signals too short for one window. It also means
    // destination and source must be different buffers, or the signal would be lost before it is
    // read.
    std::fill(destination, destination + count, 0.0f);
    // With 10 samples and n = 4, samples 3 to 7 are computed and the rest stay 0.
    const int first = half + 1, last = count - half - 1;
    if (first > last) return;
    double sum = 0.0;
    for (int j = first - half; j <= first + half; ++j) sum += v[j];
    for (int i = first; i <= last; ++i) {
        // The sum slides along with the window: one sample enters, one leaves, so the cost does
        // not grow with the window width.
        if (i > first) sum += static_cast<double>(v[i + half]) - v[i - half - 1];
        const int a = i - half, b = i + half;
        const float ends = (v[a] + v[b]) / 2.0f;
        // Taking off half of each end sample turns the sum into a trapezoid area, and the last
        // term removes the area under the chord. For 1, 2, 5, 4, 3: 15 - 2 - 4 * 2 = 5, before the
        // step is applied.
        const float area = static_cast<float>(sum) - ends - static_cast<float>(b - a) * ends;
        destination[i] = area * static_cast<float>(step);
    }
}

// A count of samples from a ratio that may be anything: min .. max.
int SampleCount(double ratio, int min, int max) {
    // The negated comparison also catches a NaN, which yields min. The upper limit is tested
    // before the cast, since converting a double too large for an int is undefined.
    if (!(ratio >= min)) return min;
    return ratio >= max ? max : static_cast<int>(ratio);
}

}  // namespace

// Replaces any earlier copy with the present signal, so it must run before the samples are
// changed.
void CChromatogram::SaveRawSignal() {
    m_rawLattice = m_lattice.Samples();
    m_bRawIsSignal = false;
}

// Declares the current signal to be the raw one and drops the copy; while the flag is set,
// m_rawLattice is empty and must not be read as a signal.
void CChromatogram::RawIsSignal() {
    m_rawLattice = SampleVector();
    m_bRawIsSignal = true;
}

// Takes a copy only when none is held, so an existing raw signal is not overwritten by an already
// changed one.
void CChromatogram::KeepRawCopy() {
    if (m_bRawIsSignal) SaveRawSignal();
}

void CChromatogram::ApplyFilter() {
    const int n = m_lattice.GetSize();
    if (n <= 5) return;
    const double window = m_filteringPage.m_fWindow;  // s
    const double step = m_lattice.GetStep();          // min
    // The factor 120 turns the step from minutes into seconds and halves the window: 6 s at a step
    // of 0.025 min gives 6 / 3 = 2 samples to a side.
    const int m = SampleCount(window / (step * 120.0), 1, n);
    // The filters read this copy and write into the lattice. As the copy is renewed on each call,
    // a second filter works on the result of the first, and undo goes back one step only.
    SaveRawSignal();
    float* out = m_lattice.GetData();
    const float* raw = m_rawLattice.data();
    switch (m_filteringPage.m_nFilterKind) {
        case 1: FilterMedian(out, raw, n, m); break;
        case 2: FilterOutliers(out, raw, n, m, m_filteringPage.m_fThreshold); break;
        case 3: FilterMovingAverage(out, raw, n, m); break;
        case 4: LowPass(out, raw, n); break;
        case 5: AreaAboveChord(out, raw, n, SampleCount(window / step, 0, 2 * n), step); break;
        default: break;
    }
    m_peaks.Recalculate();
    UpdateAllViews();
}

void CChromatogram::OnEditUndo() {
    if (!m_bFiltered) return;
    // When the raw signal is the current one there is no copy, and assigning the empty vector
    // would erase the samples.
    if (!m_bRawIsSignal) m_lattice.Samples() = m_rawLattice;
    m_peaks.Recalculate();
    UpdateAllViews();
    SetModifiedFlag();
}

void CChromatogram::SubtractZeroChromatogram(const wxString& path) {
    CChromatogram blank;
    if (!blank.OpenFile(path)) return;
    const SampleVector& zero = blank.m_lattice.Samples();
    // Both early returns come before anything is changed; the last loop also relies on the blank
    // having a final sample.
    if (zero.empty()) return;
    SaveRawSignal();
    SetModifiedFlag();
    m_bFiltered = true;
    SampleVector& v = m_lattice.Samples();
    // Samples are paired by index, not by time. Where the blank is shorter, its last value is
    // carried on: a blank of 1, 2, 3 takes 1, 2, 3, 3, 3 from five samples.
    const size_t common = std::min(v.size(), zero.size());
    for (size_t i = 0; i < common; ++i) v[i] -= zero[i];
    for (size_t i = common; i < v.size(); ++i) v[i] -= zero.back();
}

void CChromatogram::CompensateDrift() {
    const int n = m_lattice.GetSize();
    if (n < 3) return;
    SaveRawSignal();
    const SampleVector& raw = m_rawLattice;
    float* v = m_lattice.GetData();
    if (GetProgrammSetup().GetDriftageCompensation()) {
        // The straight line from the first to the last sample.
        const float slope = (raw[static_cast<size_t>(n - 1)] - raw[0]) / static_cast<float>(n);
        for (int i = 0; i < n; ++i)
            v[i] = static_cast<float>(static_cast<double>(raw[static_cast<size_t>(i)]) -
                                      static_cast<double>(i) * slope - raw[0]);
    } else {
        // Each peak's own baseline; samples outside every peak become 0.
        for (int i = 0; i < n; ++i) {
            const int k = m_peaks.PeakAtSample(i);
            if (k < 0) {
                v[i] = 0.0f;
                continue;
            }
            const cmpeek& p = m_peaks[static_cast<size_t>(k)];
            const double t = m_lattice.GetTime(i);
            // Interpolates the baseline between the peak's bounds: from 10 at 2 min to 14 at 4 min
            // it is 12 at 3 min. A peak of zero width uses its start level, avoiding a division by
            // zero.
            const double base = p.m_dStart == p.m_dEnd ? p.m_dBaseStart
                                                        : p.m_dBaseStart + (t - p.m_dStart) *
                                                                               (p.m_dBaseEnd - p.m_dBaseStart) /
                                                                               (p.m_dEnd - p.m_dStart);
            v[i] = static_cast<float>(raw[static_cast<size_t>(i)] - base);
        }
    }
    SetModifiedFlag();
    m_bFiltered = true;
    // Must follow the loop, which still needs the baselines that belong to the raw signal.
    m_peaks.Recalculate();
    UpdateAllViews();
}

// An overlay already present is reused for the new file. If opening fails it is removed as well,
// so the views never keep a half-read overlay.
bool CChromatogram::OpenOverlay(const wxString& path) {
    if (!m_pOverlay) m_pOverlay = std::make_unique<CChromatogram>();
    const bool opened = m_pOverlay->OpenFile(path);
    if (!opened) m_pOverlay.reset();
    UpdateAllViews();
    return opened;
}

// Returns true even when there was no overlay to close.
bool CChromatogram::CloseOverlay() {
    m_pOverlay.reset();
    UpdateAllViews();
    return true;
}

void CChromatogram::GetNoiseAndDrift(double& noise, double& drift) const { m_peaks.CalcNoiseDrift(noise, drift); }

void CChromatogram::GetNoiseAndDriftInRange(double from, double to, double& noise, double& drift) const {
    m_peaks.CalcNoiseDriftInRange(from, to, noise, drift);
}
