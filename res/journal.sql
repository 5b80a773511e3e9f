-- The analysis journal "Talvero.db": the schema of an empty journal.
--
-- The program embeds this file and creates a new journal from it when the
-- database folder holds none. Dates are text in the sortable form
-- 'YYYY-MM-DD HH:MM:SS' (local time); NULL is "no date".
--
-- Stored queries are views. A view returns the columns its record set binds
-- and, after them, one column per query parameter under the parameter's name
-- (QueryAnalys, QueryStation, QueryPlace); the program selects from the view
-- with "WHERE <parameter> = ?" and binds the value. The program compares
-- names without regard to case (Russian included) through the collation
-- RUNOCASE, which it registers on its connection. No index, table or view
-- depends on it, so that any SQLite client can check and read the journal:
-- LeftResusultsQuery folds the names itself, and the analyses are found by
-- station through StationKey, the station's name folded to lower case by the
-- program's Russian rules. The program writes the key with each analysis it
-- adds and fills the key of every row that lacks it (rows written by other
-- tools or by earlier versions) when it opens the journal and after each of
-- its own writes; a changed station clears the key.

PRAGMA user_version = 2;

-- One row per analysis. KeyAnalys is never reused, even after the last
-- analysis was deleted: a chromatogram that still names a deleted key must not
-- reach an unrelated analysis.
CREATE TABLE Analyses (
    KeyAnalys INTEGER PRIMARY KEY AUTOINCREMENT,
    Station   TEXT,
    Place     TEXT,
    "Date"    TEXT,
    Operator  TEXT,
    AnDate    TEXT,
    FileName  TEXT,
    Comment   TEXT,
    Sample    TEXT,
    Method    TEXT,
    StationKey TEXT
);
CREATE INDEX AnalysesByDate ON Analyses ("Date");
-- The journal search and the reports select the days of one station, named
-- without regard to case. The index holds every column of the analysis, so
-- that a search reads the few pages of its rows' entries and not a page of
-- the table for each row.
CREATE INDEX AnalysesByStation ON Analyses
    (StationKey, "Date", KeyAnalys, Station, Place, Operator, AnDate, FileName, Comment, Sample, Method);
CREATE TRIGGER AnalysesStationChanged AFTER UPDATE OF Station ON Analyses
BEGIN
    UPDATE Analyses SET StationKey = NULL WHERE KeyAnalys = NEW.KeyAnalys;
END;

-- One row per component of an analysis; a name occurs once per analysis.
CREATE TABLE Results (
    Analys   INTEGER NOT NULL,
    Parametr TEXT,
    Value    REAL
);
CREATE UNIQUE INDEX ResultsByAnalys ON Results (Analys, Parametr);

-- The components dictionary.
CREATE TABLE Parametres (
    KeyParametr INTEGER PRIMARY KEY AUTOINCREMENT,
    Parametr    TEXT,
    Quant       TEXT,
    DefValue    REAL
);

-- Sampling stations and the sampling points of each station.
CREATE TABLE Stations (
    KeyStation INTEGER PRIMARY KEY AUTOINCREMENT,
    Station    TEXT
);

CREATE TABLE Places (
    KeyPlace INTEGER PRIMARY KEY AUTOINCREMENT,
    Place    TEXT,
    Station  INTEGER
);
CREATE INDEX PlacesByStation ON Places (Station);

-- Critical value of a component under control at a sampling point.
CREATE TABLE CritValues (
    Place       INTEGER NOT NULL,
    KeyParametr INTEGER NOT NULL,
    CritValue   REAL,
    PRIMARY KEY (Place, KeyParametr)
);

-- Rows that belong to a deleted row go with it.
CREATE TRIGGER AnalysesDeleteResults AFTER DELETE ON Analyses
BEGIN
    DELETE FROM Results WHERE Analys = OLD.KeyAnalys;
END;

CREATE TRIGGER StationsDeletePlaces AFTER DELETE ON Stations
BEGIN
    DELETE FROM Places WHERE Station = OLD.KeyStation;
END;

CREATE TRIGGER PlacesDeleteCritValues AFTER DELETE ON Places
BEGIN
    DELETE FROM CritValues WHERE Place = OLD.KeyPlace;
END;

CREATE TRIGGER ParametresDeleteCritValues AFTER DELETE ON Parametres
BEGIN
    DELETE FROM CritValues WHERE KeyParametr = OLD.KeyParametr;
END;

-- The results of analysis QueryAnalys (rows are added, edited and deleted in
-- the table Results).
CREATE VIEW ResultsQuery AS
SELECT Parametr, Value, Analys,
       Analys AS QueryAnalys
FROM Results;

-- The dictionary components without a result in analysis QueryAnalys. A
-- result counts for a component whatever the case of the letters of its
-- name, as everywhere in the program: Latin letters and the Cyrillic
-- letters of code page 1251. The view folds the names itself, with lower()
-- (which folds the Latin letters) and replace() for each Cyrillic capital,
-- so that every SQLite client reads it; the engine parses only so many
-- nested calls at once, hence three steps. Names of different lengths never
-- match, which spares the folding of most pairs.
CREATE VIEW LeftResusultsQuery AS
WITH
    Dict1(Parametr, F) AS (SELECT Parametr,
        replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower(Parametr), 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п')
        FROM Parametres),
    Dict2(Parametr, F) AS (SELECT Parametr,
        replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(F, 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я')
        FROM Dict1),
    Dict3(Parametr, F) AS (SELECT Parametr,
        replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(F, 'Ђ', 'ђ'), 'Ѓ', 'ѓ'), 'Љ', 'љ'), 'Њ', 'њ'), 'Ќ', 'ќ'), 'Ћ', 'ћ'), 'Џ', 'џ'), 'Ў', 'ў'), 'Ј', 'ј'), 'Ґ', 'ґ'), 'Ё', 'ё'), 'Є', 'є'), 'Ї', 'ї'), 'І', 'і'), 'Ѕ', 'ѕ')
        FROM Dict2),
    Res1(Analys, Parametr, F) AS (SELECT Analys, Parametr,
        replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(lower(Parametr), 'А', 'а'), 'Б', 'б'), 'В', 'в'), 'Г', 'г'), 'Д', 'д'), 'Е', 'е'), 'Ж', 'ж'), 'З', 'з'), 'И', 'и'), 'Й', 'й'), 'К', 'к'), 'Л', 'л'), 'М', 'м'), 'Н', 'н'), 'О', 'о'), 'П', 'п')
        FROM Results),
    Res2(Analys, Parametr, F) AS (SELECT Analys, Parametr,
        replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(F, 'Р', 'р'), 'С', 'с'), 'Т', 'т'), 'У', 'у'), 'Ф', 'ф'), 'Х', 'х'), 'Ц', 'ц'), 'Ч', 'ч'), 'Ш', 'ш'), 'Щ', 'щ'), 'Ъ', 'ъ'), 'Ы', 'ы'), 'Ь', 'ь'), 'Э', 'э'), 'Ю', 'ю'), 'Я', 'я')
        FROM Res1),
    Res3(Analys, Parametr, F) AS (SELECT Analys, Parametr,
        replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(replace(F, 'Ђ', 'ђ'), 'Ѓ', 'ѓ'), 'Љ', 'љ'), 'Њ', 'њ'), 'Ќ', 'ќ'), 'Ћ', 'ћ'), 'Џ', 'џ'), 'Ў', 'ў'), 'Ј', 'ј'), 'Ґ', 'ґ'), 'Ё', 'ё'), 'Є', 'є'), 'Ї', 'ї'), 'І', 'і'), 'Ѕ', 'ѕ')
        FROM Res2)
SELECT p.Parametr,
       a.KeyAnalys AS QueryAnalys
FROM Analyses a, Dict3 p
WHERE NOT EXISTS (SELECT 1 FROM Res3 r
                  WHERE r.Analys = a.KeyAnalys AND length(r.Parametr) = length(p.Parametr) AND r.F = p.F);

-- The sampling points of station QueryStation (rows are added and deleted in
-- the table Places).
CREATE VIEW PlacesQuery AS
SELECT Place, Station, KeyPlace,
       Station AS QueryStation
FROM Places;

-- The critical values of point QueryPlace with name and unit of their
-- component (rows are added, edited and deleted in the table CritValues).
CREATE VIEW CritValuesQuery AS
SELECT p.Parametr, c.CritValue, c.Place, p.Quant, c.KeyParametr,
       c.Place AS QueryPlace
FROM CritValues c JOIN Parametres p ON p.KeyParametr = c.KeyParametr;

CREATE VIEW CritValuesQuery0 AS
SELECT p.Parametr, p.Quant, c.CritValue,
       c.Place AS QueryPlace
FROM CritValues c JOIN Parametres p ON p.KeyParametr = c.KeyParametr;

-- The critical values of the point named QueryPlace of the station named
-- QueryStation (point names are unique only within their station).
CREATE VIEW CritValuesQuery1 AS
SELECT p.Parametr, p.Quant, c.CritValue,
       pl.Place AS QueryPlace, s.Station AS QueryStation
FROM CritValues c
     JOIN Parametres p ON p.KeyParametr = c.KeyParametr
     JOIN Places pl ON pl.KeyPlace = c.Place
     JOIN Stations s ON s.KeyStation = pl.Station;

-- The dictionary components without a critical value at point QueryPlace.
CREATE VIEW LeftCritValuesQuery AS
SELECT p.Parametr, p.KeyParametr, p.DefValue,
       pl.KeyPlace AS QueryPlace
FROM Places pl, Parametres p
WHERE NOT EXISTS (SELECT 1 FROM CritValues c
                  WHERE c.Place = pl.KeyPlace AND c.KeyParametr = p.KeyParametr);
