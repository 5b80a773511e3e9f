/*
 * Turns the numbers the driver keeps for mode, status and error into Russian texts by table
 * lookup, and reads the numbers an operator types into grid cells. Neither half reports failure:
 * an unknown code gives an empty text and unreadable input gives 0.
 */
#include "samplers/network/VxoTexts.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <iterator>

#include "base/NumberText.h"

namespace vxo {

namespace {

// Empty for a value outside the table and for a nullptr entry, so callers may pass whatever number
// the sampler sent.
wxString Pick(const char* const* texts, size_t count, int value) {
    if (value < 0 || static_cast<size_t>(value) >= count || !texts[value]) return wxString();
    return wxString::FromUTF8(texts[value]);
}

}  // namespace

wxString ModeText(int mode) {
    // The position is the mode number, so 3 gives "Юстировка"; nullptr keeps the place of a mode
    // without text.
    static const char* const kTexts[] = {
        nullptr,
        "Загрузка параметров",
        "Сохранение параметров",
        "Юстировка",
        "Смена виалы",
        nullptr,
        "Ожидание готовности прибора",
        "Промывка перед дозированием",
        "Промывка пробой",
        "Промывка после дозированием",
        "Устранение пузырьков",
        "Взятие пробы из виалы",
        "Взятие внутреннего стандарта",
        "Дозирование",
        nullptr,
        nullptr,
        "Загрузка настроек из метода",
    };
    return Pick(kTexts, std::size(kTexts), mode);
}

wxString StatusText(int status) {
    static const char* const kTexts[] = {
        nullptr, "Юстировка", "Взятие пробы", "Промывка", "Дозирование", "Стоп", "Отключен", "Смена шприца", "Ошибка",
    };
    return Pick(kTexts, std::size(kTexts), status);
}

wxString ErrorText(int error) {
    static const char* const kTexts[] = {
        nullptr,
        "Неисправен концевик карусели",
        "Неисправен концевик шприца",
        "Неисправен концевик рамы",
        "Виала не найдена",
        "Не найден испаритель",
        "Неверная последовательность команд",
        "Неверный номер виалы",
        "Неверный объем пробы",
        "Неверный номер испарителя",
        "Перегрев драйвера двигателя",
    };
    return Pick(kTexts, std::size(kTexts), error);
}

double LeadingNumber(const wxString& text) {
    double value = 0;
    return AtofLenient(text, value) ? value : 0.0;
}

int LeadingWholeNumber(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long value = std::strtol(utf8.data(), nullptr, 10);
    // Clamps instead of wrapping: 3000000000 gives INT_MAX whether long has 32 or 64 bits.
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return value < 0 ? INT_MIN : INT_MAX;
    return static_cast<int>(value);
}

}  // namespace vxo
