/*
 * Supplies the chromatogram window's commands from one constant table and answers lookups on it by
 * id. The table is built inside the first call that needs it and then stays unchanged, so
 * references and pointers into it can be kept while the program runs. The lookup by id scans that
 * table, and the check-mark question is answered through the lookup, so both follow a changed row
 * without further edits. The popup titles stand apart in a switch and have to be kept in step with
 * the enumeration by hand.
 */
#include "views/ChromatogramCommands.h"

#include <algorithm>

namespace {
using P = ChromatogramPopup;
// These three names make the adjacent bools of a row readable: a named value marks the feature as
// present, a plain false as absent. The compiler can't notice a name in the wrong column, since
// they are all the same true, so the column order has to be checked by eye.
constexpr bool kSep = true;
constexpr bool kCheck = true;
constexpr bool kBar = true;
}  // namespace

// The position of a row matters only relative to rows of the same popup; 57602 belongs to MainMenu
// and can stand between File rows without splitting them. A separator belongs to the row below it,
// so moving 32795 moves the line above it too. A command may have keys in both places as long as
// they differ: 32841 has Ins in its text and A in the last column. Rows without extra keys hold
// nullptr there, so a reader of that column has to test for null first.
const std::vector<CChromatogramCommand>& ChromatogramCommands() {
    // id, text, popup, separator above, check mark, toolbar button, extra keys
    static const std::vector<CChromatogramCommand> table = {
        // The chromatogram as a file, in the database and on paper.
        {57603, "&Сохранить\tCtrl+S", P::File, false, false, kBar, nullptr},
        {57604, "Сохранить к&ак...", P::File, false, false, false, nullptr},
        {57602, "&Закрыть\tCtrl+W", P::MainMenu, false, false, false, nullptr},
        {33104, "Сохранить в &БД\tCtrl+Alt+S", P::File, false, false, false, nullptr},
        {33109, "&Найти в БД", P::File, false, false, false, nullptr},
        {33111, "Крит. значения", P::File, false, false, false, nullptr},
        {32795, "&Паспорт...", P::File, kSep, false, kBar, nullptr},
        {33191, "Э&кспорт хроматограммы", P::File, false, false, false, nullptr},
        {33172, "&Удалить", P::File, false, false, false, nullptr},
        {32877, "Отчёт по хроматограмме\tCtrl+P", P::File, kSep, false, kBar, nullptr},
        {33154, "Напечатать отчёт", P::File, false, false, kBar, nullptr},
        {57607, "&Печать...", P::File, false, false, false, nullptr},
        {57608, "Печать &без диалога", P::File, false, false, false, nullptr},
        {57609, "П&росмотр печати", P::File, false, false, false, nullptr},
        // Editing the signal and the concentrations.
        {57643, "&Отменить", P::Edit, false, false, kBar, nullptr},
        // Ctrl+C copies the table also when the table itself has the focus, so
        // it goes before the focused window: in the accelerator table.
        {33168, "&Копировать таблицу пиков", P::Edit, kSep, false, false, "Ctrl+C,Ctrl+Insert"},
        {33226, "Копировать &выделенные строки\tCtrl+Shift+C", P::Edit, false, false, false, nullptr},
        {32872, "&Фильтрация...", P::Edit, kSep, false, false, nullptr},
        {33145, "Компенсация дрейфа", P::Edit, false, false, kBar, nullptr},
        {33188, "Вычесть нулевую хроматограмму", P::Edit, false, false, false, nullptr},
        {33151, "Вырезать участок", P::Edit, false, kCheck, kBar, nullptr},
        {33169, "Скопировать концентрации", P::Edit, kSep, false, false, nullptr},
        {33163, "Объемные -> Массовые", P::Edit, false, false, false, nullptr},
        {33164, "Массовые -> Объемные", P::Edit, false, false, false, nullptr},
        // Marking, identification and the peaks one by one.
        {32812, "&Автоматически ...", P::Peaks, false, false, kBar, nullptr},
        {33187, "Авторазметка области", P::Peaks, false, false, false, nullptr},
        {32841, "&Добавить пик\tIns", P::Peaks, kSep, kCheck, kBar, "A"},
        {32855, "Неразделённый слева", P::Peaks, false, kCheck, kBar, nullptr},
        {32856, "Неразделённый справа", P::Peaks, false, kCheck, kBar, nullptr},
        {33143, "Событийность", P::Peaks, false, kCheck, kBar, nullptr},
        {33157, "Инвертировать пик", P::Peaks, false, false, false, nullptr},
        {32810, "&Удалить пик\tDel", P::Peaks, kSep, false, kBar, "D"},
        {32813, "Удалить &все\tAlt+Del", P::Peaks, false, false, kBar, nullptr},
        {33173, "Удалить &нераспознанные\tAlt+Shift+Del", P::Peaks, false, false, false, nullptr},
        {32864, "&Идентификация", P::Peaks, kSep, false, kBar, nullptr},
        {33186, "Идентификация области", P::Peaks, false, false, false, nullptr},
        {33185, "Изменение компонента", P::Peaks, false, false, false, nullptr},
        {33171, "Добавить внешний компонент", P::Peaks, false, false, false, nullptr},
        {32865, "Вычислить &концентрации", P::Peaks, kSep, false, kBar, nullptr},
        // The method and the calibration built from chromatograms.
        {32805, "&Метод хроматограммы...", P::Calibration, false, false, kBar, nullptr},
        {32863, "+ Ко&мпоненты", P::Calibration, kSep, false, false, nullptr},
        {32861, "+ Точка &градуировки", P::Calibration, false, false, false, nullptr},
        {33181, "+ Реперы", P::Calibration, false, false, false, nullptr},
        {33138, "&Объединить...", P::MainMenu, false, false, false, nullptr},
        // What the chart shows.
        {32779, "&Показать всё", P::View, false, false, kBar, nullptr},
        {32818, "Всё по в&ремени", P::View, false, false, kBar, nullptr},
        {32831, "Всё по &высоте", P::View, false, false, kBar, nullptr},
        {33174, "Отменить масштаб\tCtrl+Z", P::View, false, false, kBar, nullptr},
        {33153, "Показать/спрятать группы", P::View, kSep, kCheck, kBar, nullptr},
        {33150, "Скрыть нераспознанные пики", P::View, false, kCheck, kBar, nullptr},
        {33184, "Скрывать не реперы", P::View, false, kCheck, false, nullptr},
        {33232, "Добавить", P::Overlay, false, false, false, nullptr},
        {33235, "Удалить", P::Overlay, false, false, false, nullptr},
        // The run that records into the window.
        {32871, "Остановить запись", P::Recording, false, false, kBar, nullptr},
        {33167, "Остановить серию", P::Recording, false, false, kBar, nullptr},
        {33148, "Продлить запись на 30 минут", P::Recording, false, false, kBar, nullptr},
        // The peak table's header menu.
        {33220, "Показывать группы", P::HeaderMenu, false, kCheck, false, nullptr},
        {33221, "Не показывать группы в градуировочной хроматограмме", P::HeaderMenu, false, kCheck, false, nullptr},
    };
    return table;
}

const CChromatogramCommand* FindChromatogramCommand(int id) {
    const auto& table = ChromatogramCommands();
    // A linear scan from the top, so ids have to be unique: with a duplicate the first row would
    // answer and the later one could not be reached by id.
    const auto it = std::find_if(table.begin(), table.end(), [id](const CChromatogramCommand& c) { return c.id == id; });
    // The pointer leads to the element inside the static vector, not to a copy; the caller must
    // not delete it.
    return it == table.end() ? nullptr : &*it;
}

bool IsChromatogramCheckCommand(int id) {
    const CChromatogramCommand* command = FindChromatogramCommand(id);
    // The null test has to come first: an id without a row then gives false instead of a read
    // through null. For example 33151 gives true, 32810 has a row but gives false.
    return command && command->check;
}

// The results are string literals, so they need no freeing and stay valid. A new popup needs its
// own case here, because the default accepts it without a compile error.
const char* ChromatogramPopupTitle(ChromatogramPopup popup) {
    switch (popup) {
        case P::File: return "&Хроматограмма";
        case P::Edit: return "&Правка";
        case P::Peaks: return "П&ики";
        case P::Calibration: return "&Градуировка";
        case P::View: return "&Вид";
        case P::Overlay: return "Наложение хроматограммы";
        case P::Recording: return "&Запись";
        case P::HeaderMenu: return "Таблица пиков";
        // None and MainMenu end here: the first is no menu at all, and the second belongs to the
        // main window's menu, so neither gets a title from this switch.
        default: return "";
    }
}
