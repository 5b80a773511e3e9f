// The quantitation library: concentrations, calibration fits and curve values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calclib/CalcLib.h"
#include "helpers/RunProcess.h"
#include "helpers/TempDir.h"
#include "method/Component.h"

namespace {

// Independent evaluation of a form from its definition: the terms it uses by
// form % 6, over X, 1/X or lg X, and lg Y for the third family.
double Reference(int form, double x, const double k[4]) {
    static const bool uses[6][4] = {
        {false, true, false, false}, {true, true, false, false}, {false, true, true, false},
        {true, true, true, false},   {false, true, true, true},  {true, true, true, true},
    };
    const int family = form / 6;
    const double t = family == 0 ? x : family == 1 ? 1.0 / x : std::log10(x);
    double sum = 0.0;
    for (int p = 0; p < 4; ++p)
        if (uses[form % 6][p]) sum += k[p] * std::pow(t, p);
    return family == 2 ? std::pow(10.0, sum) : sum;
}

// The coefficients of a form: the given ones where the form has the term, 0 elsewhere.
std::vector<double> Restrict(int form, const double k[4]) {
    const int terms = form % 6;
    const bool has0 = terms % 2 == 1, has2 = terms >= 2, has3 = terms >= 4;
    return {has0 ? k[0] : 0.0, k[1], has2 ? k[2] : 0.0, has3 ? k[3] : 0.0};
}

void ExpectNear(double actual, double expected, double rel) {
    EXPECT_NEAR(actual, expected, rel * std::max(1.0, std::fabs(expected)));
}

}  // namespace

// Data generated exactly from known coefficients fit back to them for all 18
// forms; the library's curve and the component's curve agree with the data.
TEST(CalcLibFit, EveryFormFitsBackItsCoefficients) {
    const double xs[] = {0.5, 1.0, 2.0, 3.5, 5.0, 8.0, 13.0};
    const double linear[4] = {1.5, 2.0, -0.3, 0.04};
    const double logs[4] = {0.3, 1.1, -0.05, 0.01};
    for (int form = 0; form < CalibFormCount; ++form) {
        SCOPED_TRACE(GetCalibFormName(form).utf8_string());
        const std::vector<double> known = Restrict(form, form >= 12 ? logs : linear);
        std::vector<double> ys;
        for (double x : xs) ys.push_back(Reference(form, x, known.data()));

        CCalcLib lib;
        double k[4] = {9, 9, 9, 9};
        lib.KAbsolutLowSquare(form, 7, xs, ys.data(), k);
        EXPECT_STREQ(lib.GetLastReason(), "");
        for (int i = 0; i < 4; ++i) ExpectNear(k[i], known[static_cast<size_t>(i)], 1e-9);

        CComponent c;
        c.m_nForm = form;
        std::copy(k, k + 4, c.m_k);
        for (size_t i = 0; i < ys.size(); ++i) {
            ExpectNear(lib.GetYAtFormula(form, xs[i], k), ys[i], 1e-9);
            ExpectNear(lib.CAbsolutLowSquare(form, xs[i], k), ys[i], 1e-9);
            ExpectNear(c.CurveValue(xs[i]), ys[i], 1e-9);
        }
    }
}

// Where a form has no value: 1/X and lg X at X = 0, lg X below 0, unknown forms.
TEST(CalcLibFit, CurveOutsideItsDomainIsZero) {
    CCalcLib lib;
    const double k[4] = {1, 2, 3, 4};
    EXPECT_EQ(lib.GetYAtFormula(7, 0.0, k), 0.0);
    EXPECT_EQ(lib.GetYAtFormula(13, 0.0, k), 0.0);
    EXPECT_EQ(lib.GetYAtFormula(13, -5.0, k), 0.0);
    EXPECT_EQ(lib.GetYAtFormula(18, 2.0, k), 0.0);
    EXPECT_EQ(lib.GetYAtFormula(-1, 2.0, k), 0.0);
    // Only the form's own terms count: "Y=k1*X" ignores k0, k2 and k3.
    EXPECT_DOUBLE_EQ(lib.GetYAtFormula(0, 3.0, k), 6.0);
    // Base 10: lg Y = 2 lg X + 1 at X = 10 gives Y = 1000.
    const double kl[4] = {1, 2, 0, 0};
    EXPECT_DOUBLE_EQ(lib.GetYAtFormula(13, 10.0, kl), 1000.0);
}

TEST(CalcLibFit, ClassicFitsAreMeansOfLevelRatios) {
    CCalcLib lib;
    {
        const double r[] = {2, 4, 5}, q[] = {1, 3, 2.5};
        double k1 = 0;
        lib.KAbsolutClassic(3, r, q, &k1);
        EXPECT_DOUBLE_EQ(k1, (0.5 + 0.75 + 0.5) / 3);
    }
    {
        // (q/qs)/(r/rs): (1/2)/(10/5) = 0.25 and (3/2)/(20/10) = 0.75; the
        // level without a standard response is left out.
        const double r[] = {10, 20, 30}, q[] = {1, 3, 4}, rs[] = {5, 10, 0}, qs[] = {2, 2, 2};
        double k1 = 0;
        lib.KIntStandartClasic(3, r, q, rs, qs, &k1);
        EXPECT_DOUBLE_EQ(k1, 0.5);
        EXPECT_STREQ(lib.GetLastReason(), "");
    }
}

// Internal standard by absolute coefficients: the standard's curve (here
// Y=k1*X through (2,1), (4,3): k1 = 14/20) corrects each level's quantity by
// fs(rs)/qs = 1.4 and 2.8/3; the component's Y=k1*X is fitted on (10, 7),
// (20, 5.6): k1 = 182/500.
TEST(CalcLibFit, InternalStandardByAbsoluteCoefficients) {
    const double r[] = {10, 20}, q[] = {5, 6}, rs[] = {2, 4}, qs[] = {1, 3};
    CCalcLib lib;
    double k[4] = {9, 9, 9, 9};
    lib.KIntStandartLowSquare(0, 0, 2, r, q, rs, qs, k);
    EXPECT_NEAR(k[1], 0.364, 1e-12);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_EQ(k[2], 0.0);
    EXPECT_EQ(k[3], 0.0);
}

// Degenerate input gives zero coefficients and a reason, never NaN.
TEST(CalcLibFit, DegenerateFitsGiveZerosAndAReason) {
    const double nan = std::nan("");
    struct Case {
        const char* what;
        int form;
        std::vector<double> r, q;
    };
    const Case cases[] = {
        {"no levels", 1, {}, {}},
        {"fewer levels than coefficients", 5, {1, 2, 3}, {1, 2, 3}},
        {"all levels at one response", 3, {2, 2, 2, 2}, {1, 2, 3, 4}},
        {"reciprocal form at zero responses", 7, {0, 0, 0}, {1, 2, 3}},
        {"logarithmic form with non-positive values", 13, {-1, 2, 3}, {1, 0, -3}},
        {"unknown form", 18, {1, 2, 3}, {1, 2, 3}},
        {"negative form", -1, {1, 2, 3}, {1, 2, 3}},
        {"not-a-number levels", 0, {nan, nan}, {1, 2}},
        {"overflowing powers", 4, {1e200, 2e200, 3e200}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCalcLib lib;
        double k[4] = {7, 7, 7, 7};
        lib.KAbsolutLowSquare(c.form, static_cast<int>(c.r.size()), c.r.data(), c.q.data(), k);
        for (double v : k) EXPECT_EQ(v, 0.0);
        EXPECT_FALSE(wxString::FromUTF8(lib.GetLastReason()).empty());
    }

    CCalcLib lib;
    double k1 = 7;
    const double zero[] = {0, 0}, one[] = {1, 1};
    lib.KAbsolutClassic(0, nullptr, nullptr, &k1);
    EXPECT_EQ(k1, 0.0);
    EXPECT_FALSE(wxString::FromUTF8(lib.GetLastReason()).empty());
    k1 = 7;
    lib.KAbsolutClassic(2, zero, one, &k1);
    EXPECT_EQ(k1, 0.0);
    EXPECT_FALSE(wxString::FromUTF8(lib.GetLastReason()).empty());
    k1 = 7;
    lib.KIntStandartClasic(2, one, one, zero, one, &k1);
    EXPECT_EQ(k1, 0.0);
    EXPECT_FALSE(wxString::FromUTF8(lib.GetLastReason()).empty());

    // A standard whose own curve cannot be fitted leaves the component at zero.
    double k[4] = {7, 7, 7, 7};
    const double r[] = {1, 2}, q[] = {1, 2};
    lib.KIntStandartLowSquare(0, 5, 2, r, q, r, q, k);
    for (double v : k) EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(wxString::FromUTF8(lib.GetLastReason()).empty());

    // A good fit afterwards clears the reason.
    lib.KAbsolutClassic(2, one, one, &k1);
    EXPECT_EQ(k1, 1.0);
    EXPECT_STREQ(lib.GetLastReason(), "");
}

TEST(CalcLibConcentration, HandComputedCases) {
    CCalcLib lib;
    EXPECT_DOUBLE_EQ(lib.CAbsolutClasic(12.5, 0.4), 5.0);

    const double k[4] = {2, 3, 0, 0};
    EXPECT_DOUBLE_EQ(lib.CAbsolutLowSquare(1, 10, k), 32.0);
    const double kr[4] = {1, 8, 0, 0};
    EXPECT_DOUBLE_EQ(lib.CAbsolutLowSquare(7, 4, kr), 3.0);

    // Internal standard: 1.2 * (30/60) * (0.5/2) * 100.
    EXPECT_DOUBLE_EQ(lib.CIntStandartClasic(30, 60, 0.5, 2, 1.2), 15.0);
    EXPECT_EQ(lib.CIntStandartClasic(30, 0, 0.5, 2, 1.2), 0.0);
    EXPECT_EQ(lib.CIntStandartClasic(30, 60, 0.5, 0, 1.2), 0.0);

    // By absolute coefficients: f(10) = 1 + 2*10 = 21, fs(20) = 0.5*20 = 10;
    // 21/10 * (0.4/2) * 100.
    const double kc[4] = {1, 2, 0, 0}, ks[4] = {0, 0.5, 0, 0};
    EXPECT_DOUBLE_EQ(lib.CIntStandartLowSquare(1, 0, 10, 20, 0.4, 2, kc, ks), 42.0);
    EXPECT_EQ(lib.CIntStandartLowSquare(1, 0, 10, 0, 0.4, 2, kc, ks), 0.0);

    // Internal reference of 20 %: (50/25) * 20 * 100 / 80.
    EXPECT_DOUBLE_EQ(lib.CEtalon(50, 25, 20), 50.0);
    EXPECT_EQ(lib.CEtalon(50, 0, 20), 0.0);
    EXPECT_EQ(lib.CEtalon(50, 25, 100), 0.0);
}

TEST(CalcLibConcentration, NormalizationSharesSumToTheTotal) {
    CCalcLib lib;
    const double r[] = {10, 30, 60}, k[] = {1, 2, 0.5};
    double out[3] = {};
    lib.CNormalization(3, r, k, 80, out);
    EXPECT_DOUBLE_EQ(out[0], 8.0);
    EXPECT_DOUBLE_EQ(out[1], 48.0);
    EXPECT_DOUBLE_EQ(out[2], 24.0);

    const double r2[] = {1.7, 0.003, 123.4, 55.5, 9.25}, k2[] = {1.1, 0.9, 1.0, 1.3, 0.7};
    double out2[5] = {};
    lib.CNormalization(5, r2, k2, 100, out2);
    double sum = 0;
    for (double v : out2) sum += v;
    EXPECT_NEAR(sum, 100.0, 1e-12);

    // Nothing to share: zeros, not NaN.
    const double zeros[] = {0, 0};
    double out3[2] = {5, 5};
    lib.CNormalization(2, zeros, k, 100, out3);
    EXPECT_EQ(out3[0], 0.0);
    EXPECT_EQ(out3[1], 0.0);
}

// The least squares of the polynomial forms agree with numpy's polyfit on the
// same scattered data: Y on X, Y on 1/X and lg Y on lg X.
TEST(CalcLibFit, PolynomialFormsAgreeWithNumpyPolyfit) {
    std::vector<double> xs, ys;
    for (int i = 0; i < 12; ++i) {
        const double x = 150.0 + 9000.0 * i;
        xs.push_back(x);
        // Responses of the size of peak areas; a smooth curve with
        // deterministic scatter, positive everywhere.
        ys.push_back(3.0 + 0.8 * x + 0.00005 * x * x + 600 * std::sin(3.7 * i));
    }
    const int forms[] = {1, 3, 5, 7, 9, 11, 13, 15, 17};

    TempDir dir;
    const std::string dataPath = (dir.Path() / "data.txt").string();
    const std::string scriptPath = (dir.Path() / "fit.py").string();
    {
        std::ofstream data(dataPath);
        data.precision(17);
        for (size_t i = 0; i < xs.size(); ++i) data << xs[i] << ' ' << ys[i] << '\n';
        std::ofstream script(scriptPath);
        script << "import sys\nimport numpy as np\n"
                  "d = np.loadtxt(sys.argv[1])\nx, y = d[:, 0], d[:, 1]\n"
                  "for form in [int(f) for f in sys.argv[2:]]:\n"
                  "    fam, deg = form // 6, (form % 6) // 2 + 1\n"
                  "    t, v = (x, y) if fam == 0 else (1 / x, y) if fam == 1 else (np.log10(x), np.log10(y))\n"
                  "    c = np.polyfit(t, v, deg)[::-1]\n"
                  "    print(' '.join(repr(float(a)) for a in list(c) + [0.0] * (4 - len(c))))\n";
    }
    std::vector<std::string> command = {TALVERO_PYTHON, scriptPath, dataPath};
    for (int f : forms) command.push_back(std::to_string(f));
    std::string output;
    ASSERT_EQ(RunProcess(command, &output), 0) << output;

    std::istringstream lines(output);
    for (int form : forms) {
        SCOPED_TRACE(GetCalibFormName(form).utf8_string());
        double expected[4];
        ASSERT_TRUE(lines >> expected[0] >> expected[1] >> expected[2] >> expected[3]);
        CCalcLib lib;
        double k[4];
        lib.KAbsolutLowSquare(form, static_cast<int>(xs.size()), xs.data(), ys.data(), k);
        // Coefficients of very different sizes (k3 of a cubic in areas is
        // tiny): each is compared relative to itself.
        for (int i = 0; i < 4; ++i) {
            if (expected[i] == 0.0)
                EXPECT_EQ(k[i], 0.0) << i;
            else
                EXPECT_NEAR(k[i], expected[i], 1e-7 * std::fabs(expected[i])) << i;
        }
    }
}
