// A chromatogram for the peak table: six peaks with set measures (no signal
// behind them), a method with an internal standard, two groups and a
// component that no peak has, and a journal seeded with the sqlite3 tool
// (units, critical values of two points of one station).
#pragma once
#include <string>

#include "chromatogram/ChromatogramFixture.h"

class PeakTableTest : public ChromatogramTest {
protected:
    void SetUp() override {
        ChromatogramTest::SetUp();
        m_journalPath = m_dir.File("Talvero.db");
        m_journal = std::make_unique<CSharedJournal>(m_journalPath);
        Sqlite(m_journalPath,
               "INSERT INTO Parametres(Parametr, Quant, DefValue) VALUES"
               " ('Метан', 'мг/м3', 0), ('Бензол', '%', 0), ('Этан', 'ppm', 0), ('Про''пан', 'мкг', 0),"
               " ('Бутан', 'г', 0), ('Гексан', 'мл', 0);"
               "INSERT INTO Stations(KeyStation, Station) VALUES (1, 'Станция А');"
               "INSERT INTO Places(KeyPlace, Place, Station) VALUES (1, 'Точка 1', 1), (2, 'Точка 2', 1);"
               "INSERT INTO CritValues(Place, KeyParametr, CritValue) VALUES"
               " (1, 2, 1.0), (1, 3, 2.0), (1, 4, 5.0), (1, 5, 0.0), (2, 1, 100.0);");
        FillTable(m_c);
    }
    void TearDown() override {
        m_journal.reset();
        ChromatogramTest::TearDown();
    }

    static cmpeek Peak(const char* name, double time, double width, double area, double height, double conc) {
        cmpeek p = NamedPeak(name, time, area, height, conc);
        p.m_dStart = time - width / 2;
        p.m_dEnd = time + width / 2;
        p.m_dPlates = 1000.0 * time;
        p.m_dAsymmetry = 1.25;
        p.m_dHalfWidth = width / 4;
        return p;
    }

    // Peaks: 0 "Метан" (index 512), 1 "Бензол" (reference, the internal
    // standard, above its critical value), 2 "Этан" (concentration equal to
    // its critical value), 3 "Про'пан" (below), 4 "Бутан" (critical value
    // exactly 0, width 0), 5 unnamed (reference, width 0, last).
    static void FillTable(CChromatogram& c) {
        CPeeksTable& t = c.m_peaks;
        t.push_back(Peak("Метан", 1.0, 0.2, 10.0, 5.0, 3.0));
        t.push_back(Peak("Бензол", 2.0, 0.2, 20.0, 8.0, 50.0));
        t.push_back(Peak("Этан", 3.0, 0.4, 30.0, 9.0, 2.0));
        t.push_back(Peak("Про'пан", 4.0, 0.0, 15.0, 4.0, 1.0));
        t.push_back(Peak("Бутан", 5.0, 0.0, 25.0, 6.0, 7.0));
        t.push_back(Peak("", 6.0, 0.0, 0.0, 0.0, 0.0));
        t[0].SetDopParam(U("Индекс"), "512");
        t[1].m_nReference = 1;
        t[5].m_nReference = 1;
        c.m_passport.m_strPlace = U("Точка 1");
        c.m_passport.m_strStation = U("Станция А");
        CMethodSheet& m = c.m_method;
        m.m_calcPage.m_nCalcMethod = CalcIntStdClassic;
        m.m_calcPage.m_nResponse = ResponseArea;
        m.m_calcPage.m_strStandard = U("Бензол");
        for (const char* name : {"Метан", "Бензол", "Этан", "Гексан"}) {
            CComponent comp;
            comp.m_strName = U(name);
            comp.m_dRetTime = 7.5;
            m.m_calcPage.m_components.push_back(comp);
        }
        m.m_peekGroupPage.AddPair(U("Метан"), U("Алканы"));
        m.m_peekGroupPage.AddPair(U("Этан"), U("Алканы"));
        m.m_peekGroupPage.AddPair(U("Гексан"), U("Пусто"));
        m.m_dopCalcPage.m_bShowNotFound = 1;
    }

    wxString m_journalPath;
    std::unique_ptr<CSharedJournal> m_journal;
    CChromatogram m_c;
};
