// A journal for the journal reports: analyses of 4 to 7 March 2024 at three
// sampling points, written with the sqlite3 tool into a journal the program
// created (the station index, which needs the program's collation, is
// dropped first; the program makes it again when it opens the journal).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "db/DaoDatabase.h"
#include "db/Journal.h"
#include "helpers/RunProcess.h"

inline void SeedReportJournal(const wxString& path) {
    {
        CDaoDatabase db;
        OpenJournal(db, path);
    }
    const std::string sql = R"(
DROP INDEX IF EXISTS AnalysesByStation;
INSERT INTO Analyses (KeyAnalys, Station, Place, "Date", Sample, Method) VALUES
  (1, 'Ст1', 'Т1', '2024-03-05 10:30:00', 'S1', 'M1'),
  (2, 'Ст1', 'Т2', '2024-03-05 14:00:00', 'S2', 'M2'),
  (3, 'Ст1', 'Т1', '2024-03-04 23:59:59', 'S3', 'M1'),
  (4, 'Ст1', 'Т1', '2024-03-06 00:00:00', 'S4', 'M1'),
  (5, 'Ст1', 'Т1', '2024-03-07 08:00:00', 'S5', 'M1'),
  (6, 'Ст2', 'Т1', '2024-03-05 09:00:00', 'S6', 'M1'),
  (7, 'Ст2', 'Т1', '2024-03-05 11:00:00', 'S7', 'M1');
INSERT INTO Results (Analys, Parametr, Value) VALUES
  (1, 'CO', 1.23456789), (1, 'NO2', 0.5), (1, 'A"B', 7),
  (2, 'CO', 2),
  (3, 'CO', 3),
  (4, 'CO', 4),
  (5, 'CO', 5),
  (6, 'CO', 6000000);
INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('CO', 'мг/м3', 0), ('NO2', 'мг/м3', 0), ('A"B', '%', 0);
)";
    std::string out;
    ASSERT_EQ(RunProcess({"sqlite3", "-bail", path.utf8_string(), sql}, &out), 0) << out;
}
