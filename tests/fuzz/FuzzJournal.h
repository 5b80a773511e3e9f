// A small journal for the fuzz targets that run report queries: two analyses
// with their results and units, in a folder of the process, opened once.
#pragma once
#include "FuzzSupport.h"
#include "db/DaoDatabase.h"
#include "db/Journal.h"

inline CDaoDatabase& FuzzJournal() {
    static const TempDir folder;
    static CDaoDatabase db;
    if (!db.IsOpen()) {
        OpenJournal(db, folder.File("Talvero.db"));
        db.ExecuteScript(
            "INSERT INTO Analyses (KeyAnalys, Station, Place, \"Date\", Sample, Method) VALUES"
            " (1, 'Ст1', 'Т1', '2024-03-05 10:30:00', 'S1', 'M1'), (2, 'ст1', NULL, '2024-03-06 00:00:00', NULL, 'M2');"
            "INSERT INTO Results (Analys, Parametr, Value) VALUES (1, 'CO', 1.5), (1, 'NO2', -2), (2, 'CO', NULL);"
            "INSERT INTO Parametres (Parametr, Quant, DefValue) VALUES ('CO', 'мг/м3', 0);");
    }
    return db;
}
