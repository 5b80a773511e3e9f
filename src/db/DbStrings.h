// Texts of the journal database in the string table (res/strings.inc).
#pragma once

enum DbStringId : int {
    IDS_CHROMATOGRAM_NOT_FOUND = 179,     // %1 the file
    IDS_ASK_DELETE_ANALYSES = 197,        // "Удалить выделенные анализы ?"
    IDS_ASK_DELETE_ANALYSIS = 198,        // "Удалить анализ ?"
    IDS_ASK_DELETE_CHROMATOGRAMS = 199,   // " Удалить хроматограмму(ы) ?"
    IDS_ASK_DELETE_STATION = 200,         // %1 the station
    IDS_ASK_DELETE_PLACE = 201,           // %1 the sampling point
    IDS_ASK_END_CONTROL = 202,            // "Отменить контроль выделенных компонентов ?"
    IDS_ASK_DELETE_COMPONENT = 203,       // %1 the component
    IDS_SEARCH_LIMIT = 225,               // %d the number of analyses shown
    IDS_DB_REPAIR_DONE = 205,        // "Реставрация базы данных завершена"
    IDS_DB_COMPACT_DONE = 206,       // "Сжатие базы данных завершено"
    IDS_DB_ASK_REPAIR = 207,         // "Ошибка открытия базы данных, произвести попытку реставрации ?"
    IDS_DB_NOT_OPEN = 64100,
    IDS_DB_FILE_MISSING = 64101,     // %1 the file
    IDS_DB_FILE_READ_ONLY = 64102,   // %1 the file
    IDS_DB_FOLDER_READ_ONLY = 64103, // %1 the folder
    IDS_DB_NOT_A_DATABASE = 64104,   // %1 the file
    IDS_DB_CORRUPT = 64105,
    IDS_DB_BUSY = 64106,
    IDS_DB_FULL = 64107,
    IDS_DB_IO = 64108,
    IDS_DB_CONSTRAINT = 64109,
    IDS_DB_ERROR = 64110,
    IDS_DB_MISSING_OBJECT = 64111,   // %1 the file, %2 the object
    IDS_DB_CREATE_FAILED = 64112,    // %1 the file
    IDS_DB_NOT_UPDATABLE = 64113,
    IDS_DB_NO_CURRENT = 64114,
    IDS_DB_DAMAGED_KEPT = 64115,     // %1 the file set aside
    IDS_DB_ROWS_LOST = 64116,
    IDS_DB_READ_ONLY = 64117,
    IDS_DB_ROW_GONE = 64118,
    IDS_DB_CHECK_FAILED = 64120,     // %1 the file
    IDS_DB_IN_USE = 64121,           // %1 the file
    IDS_DB_ROWS_NOT_CARRIED = 64122, // %1 the tables with their counts
    IDS_DB_ORPHAN_RESULTS = 64123,   // %1 the count
    IDS_DB_COUNT_UNKNOWN = 64124,
    IDS_DB_FILE_NOT_DELETED = 64130,      // %1 the file, %2 the reason
    IDS_DB_MAX_CHARS = 64131,             // %1 the number of characters
    IDS_DB_BAD_DATE = 64132,
    IDS_DB_NOT_A_NUMBER = 64133,
};
