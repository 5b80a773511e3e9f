// The analysis report of a chromatogram under test: the sample chromatogram
// with two more peaks, named and grouped by its method "Газ-1" (internal
// standard "Этан", calibrated components, two groups, a report page with
// every section on), a journal seeded with the sqlite3 tool, the options the
// report reads at known values, a fixed clock and time zone, and fakes for
// the settings dialog and the picture renderer.
#pragma once
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include <wx/filefn.h>

#include "base/ProgrammSetup.h"
#include "chromatogram/ChromatogramFixture.h"
#include "helpers/EnvScope.h"
#include "helpers/RecordingCanvas.h"
#include "helpers/TestLog.h"
#include "reports/web/ChromatogramReport.h"

// The options the report reads, at the values of the golden report, and
// restored afterwards.
class CReportOptionsScope {
public:
    CReportOptionsScope() {
        ProgrammSetup& o = GetProgrammSetup();
        for (const IntOption& option : Ints()) {
            m_saved.push_back((o.*option.get)());
            (o.*option.set)(option.value);
        }
        m_savedOrder.resize(static_cast<size_t>(o.GetColumnOrderCount()));
        o.GetColumnOrder(m_savedOrder.data(), static_cast<int>(m_savedOrder.size()));
        for (int i = 0; i < kColumns; ++i) m_savedWidths.push_back(o.GetColumnWidth(i));
        // Every column but the width ("Ширина", 4), which is 0 wide; 17 names
        // an extra parameter that no peak has.
        const std::vector<int> order = {0, 6, 1, 3, 2, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
        o.SetColumnOrder(order.data(), static_cast<int>(order.size()));
        for (int i = 0; i < kColumns; ++i) o.SetColumnWidth(i, i == 4 ? 0 : 60);
    }
    ~CReportOptionsScope() {
        ProgrammSetup& o = GetProgrammSetup();
        size_t i = 0;
        for (const IntOption& option : Ints()) (o.*option.set)(m_saved[i++]);
        o.SetColumnOrder(m_savedOrder.data(), static_cast<int>(m_savedOrder.size()));
        for (int c = 0; c < kColumns; ++c) o.SetColumnWidth(c, m_savedWidths[static_cast<size_t>(c)]);
    }
    CReportOptionsScope(const CReportOptionsScope&) = delete;
    CReportOptionsScope& operator=(const CReportOptionsScope&) = delete;

private:
    static constexpr int kColumns = 20;
    using Getter = int (ProgrammSetup::*)() const;
    using Setter = void (ProgrammSetup::*)(int);
    struct IntOption {
        Getter get;
        Setter set;
        int value;
    };
    static std::vector<IntOption> Ints() {
        using P = ProgrammSetup;
        return {{&P::GetCheckViewReport, &P::SetCheckViewReport, 1}, {&P::GetHideUnrecognized, &P::SetHideUnrecognized, 0},
                {&P::GetHideRepers, &P::SetHideRepers, 0},           {&P::GetSpecialVersion, &P::SetSpecialVersion, 0},
                {&P::GetNameIndex, &P::SetNameIndex, 0},             {&P::GetDrawRiscRep, &P::SetDrawRiscRep, 1},
                {&P::GetNumZnakovC, &P::SetNumZnakovC, 3},           {&P::GetNumZnakovH, &P::SetNumZnakovH, 2},
                {&P::GetNumZnakovS, &P::SetNumZnakovS, 4},           {&P::GetNumZnakovT, &P::SetNumZnakovT, 3},
                {&P::GetFloatType, &P::SetFloatType, 1}};
    }
    std::vector<int> m_saved;
    std::vector<int> m_savedOrder;
    std::vector<int> m_savedWidths;
};

// "Параметры отчёта" answered by the test.
class CFakeParamsDialog : public IReportParamsDialog {
public:
    bool answer = true;                     // OK
    std::function<void(CMtdReport&)> edit;  // what the operator changes
    int asked = 0;
    CMethodSheet* method = nullptr;         // the method the page was shown over

    bool AskReportParams(CMtdReport& report, CMethodSheet& over) override {
        ++asked;
        method = &over;
        if (!answer) return false;
        if (edit) edit(report);
        return true;
    }
};

class ChromatogramReportTest : public ChromatogramTest {
protected:
    static constexpr time_t kNow = 1700000000;  // 14.11.2023, 22:13:20 UTC

    void SetUp() override {
        ChromatogramTest::SetUp();
        SeedJournal();
        WriteGasMethod();
        FillReportChromatogram(m_chrom);
    }

    // The components dictionary, one station with one point and a critical
    // value at it, written by the sqlite3 tool.
    void SeedJournal() {
        Sqlite(m_dir.File("Talvero.db"),
               "INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('Метан', 'мг/м3', 1), ('Пропан', '%', 2);"
               "INSERT INTO Stations (Station) VALUES ('Станция А');"
               "INSERT INTO Places (Place, Station) VALUES ('Точка 1', 1);"
               "INSERT INTO CritValues (Place, KeyParametr, CritValue) VALUES (1, 1, 50);");
    }

    // The method "Газ-1": internal standard "Этан", three calibrated
    // components (two ticked for the calibration section), two groups.
    static void WriteGasMethod() {
        CMethodSheet m;
        CMtdComponents& calc = m.m_calcPage;
        calc.m_nCalcMethod = CalcIntStdClassic;
        calc.m_strStandard = U("Этан");
        calc.m_nResponse = ResponseArea;
        auto add = [&](const char* name, int form, std::vector<double> k, std::vector<std::pair<double, double>> levels) {
            CComponent c;
            c.m_strName = U(name);
            c.m_nForm = form;
            c.m_nCoefMode = CalibCoefManual;
            for (size_t i = 0; i < k.size(); ++i) c.m_k[i] = k[i];
            for (auto [area, quantity] : levels) {
                CCalibPoint p;
                p.m_dArea = area;
                p.m_dHeight = area / 2;
                p.m_dQuantity = quantity;
                c.push_back(p);
            }
            calc.m_components.push_back(c);
        };
        add("Метан", 0, {-0.5, 2.0}, {{10, 20}, {20, 40}});
        add("Этан", 6, {0.0, 1.5}, {{5, 10}, {5, 10}});
        add("Пропан", 12, {0.1, 0.05}, {{8, 3}, {16, 7}});
        m.m_peekGroupPage.AddPair(U("Метан"), U("Алканы"));
        m.m_peekGroupPage.AddPair(U("Этан"), U("Стандарт"));
        m.m_peekGroupPage.AddPair(U("Пропан"), U("Алканы"));
        CMtdReport& r = m.m_reportPage;
        r.m_bGroups = 1;
        r.m_bCalibration = 1;
        r.m_nPictureSize = CMtdReport::Picture9x12;
        r.m_bLabelNumber = r.m_bLabelName = r.m_bLabelTime = 1;
        r.m_calibList = {{U("Метан"), 1}, {U("Этан"), 0}, {U("Пропан"), 1}};
        WriteMethod(U("Газ-1"), m);
    }

    // The sample chromatogram with two more peaks: "Метан" (3 min), the
    // reference "Этан" (6 min), "Пропан" (8 min, with the extra parameter
    // "Фактор") and an unnamed peak (9.3 min); a gas passport of method "Газ-1".
    static void FillReportChromatogram(CChromatogram& c) {
        FillSample(c);
        SyntheticSignal more;
        more.samples = c.m_lattice.GetSize();
        more.origin = c.m_lattice.GetOrigin();
        more.peaks = {{8.0, 22.0, 0.09}, {9.3, 6.0, 0.07}};
        const CLattice extra = more.Make();
        for (int i = 0; i < c.m_lattice.GetSize(); ++i) c.m_lattice[i] += extra[i];
        c.SaveRawSignal();
        c.m_peaks.AddPeak(7.5, 8.5, true, 0);
        c.m_peaks.AddPeak(9.0, 9.6, true, 0);
        c.m_peaks[1].m_strName = U("Этан");
        c.m_peaks[1].m_dConc = 5.0;
        c.m_peaks[2].m_strName = U("Пропан");
        c.m_peaks[2].m_dConc = 3.25;
        c.m_peaks[2].SetDopParam(U("Фактор"), "0.97");

        CPassport& p = c.m_passport;
        p.m_strSample = U("Проба №5");
        p.m_strMethod = U("Газ-1");
        p.m_strOperator = U("Иванов И. И.");
        p.m_strPlace = U("Точка 1");
        p.m_strStation = U("Станция А");
        p.m_strFileName = U("/data/Проба 5.stg");
        p.m_nNumberInSeries = 3;
        p.m_dVolume = 1.5;
        p.m_dDilution = 2.0;
        p.m_dNorm = 100.0;
        p.m_dDuration = 12.5;
        p.m_strColumn = "HP-5";
        p.m_nColumnNumber = 2;
        p.m_dFraction = 0.25;
        p.m_dInnerDiameter = 0.32;
        p.m_dColumnLength = 30.0;
        p.m_dKind = CPassport::kKindGas;
        p.m_strEluent = U("Азот: 30 мл/мин");
        p.m_strReagent = U("Колонка: 150 °C");
        p.m_strComment = U("Проверка <отчёта> & \"кавычек\"");
        p.m_timeSampling = 1699950000;  // 14.11.2023, 08:20:00 UTC
        ASSERT_TRUE(c.ReloadMethod(nullptr, false));
    }

    // A builder with the fakes and the fixed clock; the renderer draws on a
    // recording canvas and answers with two lines naming the size.
    void SetServices(CChromatogramReport& report) {
        report.SetParamsDialog(&m_dialog);
        report.SetClock([] { return kNow; });
        report.SetPictureRenderer([this](int width, int height, const ReportPictureDraw& draw) {
            m_pictures.push_back({width, height});
            RecordingCanvas canvas;
            return draw(canvas, width, height) ? wxString::Format("PNG_%dx%d\r\nEND", width, height) : wxString();
        });
    }

    // The report's XML file of a chromatogram (m_chrom unless given) with
    // the chart ranges given; empty when the report is not written.
    std::string WriteReport(CChromatogram* c = nullptr, CChartRanges ranges = {0.5, 10.5, 0.0, 45.0}) {
        CChromatogramReport report;
        SetServices(report);
        const wxString path = m_dir.File("report.xml");
        if (wxFileExists(path)) wxRemoveFile(path);
        if (!report.Prepare(c ? c : &m_chrom, ranges.xFrom, ranges.xTo, ranges.yFrom, ranges.yTo) ||
            !report.WriteXml(path))
            return std::string();
        return ReadText(path);
    }

    // Parses the XML of WriteReport.
    static void Parse(const std::string& bytes, pugi::xml_document& doc) {
        ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size())) << bytes;
    }

    // The names of the root's children in order.
    static std::vector<std::string> Sections(const std::string& bytes) {
        pugi::xml_document doc;
        Parse(bytes, doc);
        std::vector<std::string> names;
        for (pugi::xml_node n : doc.child("root").children()) names.push_back(n.name());
        return names;
    }

    CTimeZoneScope m_tz{"UTC"};
    CEnvScope m_tmp{"TMPDIR", m_dir.Path().c_str()};
    CReportOptionsScope m_options;
    CSharedJournal m_journal{m_dir.File("Talvero.db")};
    CChromatogram m_chrom;
    CFakeParamsDialog m_dialog;
    std::vector<std::pair<int, int>> m_pictures;  // the sizes the renderer was asked for
};
