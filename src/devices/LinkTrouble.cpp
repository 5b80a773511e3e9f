/*
 * Builds the sentences for a failed connection or a lost link from small pieces: times, attempt
 * counts, advice and the device's name. ConnectFailureReport first asks the device for the text it
 * kept and makes one from the result code only when there is none, so a single reason ends up in
 * both the message box and the log line. LinkLostText does the same job for a link that broke
 * during work, with the cause worded by the caller. Nothing is remembered between calls.
 */
#include "devices/LinkTrouble.h"

#include <cerrno>

#include "base/ErrnoText.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/DeviceKinds.h"
#include "devices/SerialADC.h"

namespace {

// FormatC takes its %s arguments as C strings, so the std::string made here has to live until the
// call that uses its c_str() returns.
std::string Utf8(const wxString& text) { return text.utf8_string(); }

// What a result of Connect says when the device told nothing more.
wxString ResultText(int result) {
    switch (result) {
        case ConnectPortNotOpened: return U("порт не открылся");
        case ConnectPortNotConfigured: return U("порт не принял настройки линии");
        case ConnectNoAnswer: return U("прибор не ответил");
        case ConnectReaderNotStarted: return U("не удалось запустить поток приёма данных");
        // A code without a case of its own can only be told by its number.
        default: return FormatC("подключение не удалось (код %d)", result);
    }
}

}  // namespace

wxString LinkAdvice(LinkKind kind) {
    if (kind == LinkKind::Network)
        return U("Проверьте, что прибор включён и подключён к сети, а его адрес и порт совпадают с заданными в "
                 "программе.");
    return U("Проверьте, что прибор включён, кабель подключён к этому порту, а адрес прибора и скорость обмена "
             "совпадают с заданными в программе.");
}

wxString LinkTroubleText(const wxString& place, const wxString& what, LinkKind kind) {
    return place + ": " + what + ". " + LinkAdvice(kind);
}

// Rounds half up to tenths: 4020 ms gives (4020 + 50) / 100 = 40 tenths, shown as "4", and 1450 ms
// gives 15, shown as "1.5". A time under 50 ms shows as "0".
wxString SecondsText(uint64_t ms) {
    // To a tenth of a second, without a tenth of 0 ("4", not "4.0").
    const uint64_t tenths = (ms + 50) / 100;
    if (tenths % 10 == 0) return FormatC("%llu", static_cast<unsigned long long>(tenths / 10));
    return FormatC("%llu.%llu", static_cast<unsigned long long>(tenths / 10), static_cast<unsigned long long>(tenths % 10));
}

// The last digit picks the word form except for 11 to 14, which take the plural of large numbers:
// 21 gives "попытка" but 11 "попыток", 22 gives "попытки" but 12 "попыток".
wxString AttemptsText(int count) {
    const int tens = count % 100, units = count % 10;
    const char* word = "попыток";
    if (units == 1 && tens != 11) word = "попытка";
    else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) word = "попытки";
    return FormatC("%d %s", count, word);
}

wxString NoAnswerText(uint64_t ms, const char* who, const CConnectAttempts& attempts, const char* about) {
    const std::string each = Utf8(SecondsText(ms));
    if (attempts.count <= 1) return FormatC("%s не ответил за %s с%s", who, each.c_str(), about);
    // The total comes from waitedMs, not from count times ms, because the pauses between attempts
    // belong to it.
    return FormatC("%s не ответил%s: %s по %s с, всего %s с", who, about, Utf8(AttemptsText(attempts.count)).c_str(),
                   each.c_str(), Utf8(SecondsText(attempts.waitedMs)).c_str());
}

wxString WithAttempts(const wxString& what, const CConnectAttempts& attempts) {
    if (attempts.count <= 1) return what;
    return what + FormatC("; %s, всего %s с", Utf8(AttemptsText(attempts.count)).c_str(),
                          Utf8(SecondsText(attempts.waitedMs)).c_str());
}

wxString LineRefusedText(int baud) { return FormatC("порт не принял настройки линии (%d бод)", baud); }

wxString ProbeMissText(int heard, int rate1, int rate2, uint64_t msEach, const char* what) {
    const std::string seconds = Utf8(SecondsText(msEach));
    // Silence and bytes without frames get separate sentences, since they send the reader to
    // different causes: with bytes received, something on the line is at least sending.
    if (heard == 0)
        return FormatC("прибор не прислал ни одного байта ни на %d, ни на %d бод (по %s с на каждой скорости)", rate1,
                       rate2, seconds.c_str());
    return FormatC("от прибора пришло %d байт, но ни на %d, ни на %d бод в них нет %s (по %s с на каждой скорости)",
                   heard, rate1, rate2, what, seconds.c_str());
}

wxString DeviceNameAndKind(const CSerialADC& device) {
    const wxString name = device.GetName();
    const wxString kind = GetDeviceKinds().GetName(device.GetKind());
    // A name equal to the kind is dropped, or the text would read "ЭХД+КД, ЭХД+КД".
    if (name.empty() || name == kind) return kind;
    return name + ", " + kind;
}

CConnectFailureReport ConnectFailureReport(const CSerialADC& device, int result, const CConnectAttempts& attempts) {
    // The attempts go to the device, which works them into its own text. WithAttempts is therefore
    // applied only to the fallback below; on both paths it could tell them twice.
    wxString reason = device.GetConnectFailureText(attempts);
    if (reason.empty())
        reason = LinkTroubleText(device.GetLinkPlace(), WithAttempts(ResultText(result), attempts),
                                 device.IsOnNetwork() ? LinkKind::Network : LinkKind::Serial);
    // The device index counts from 0, the number shown from 1.
    const int number = device.GetDeviceIndex() + 1;
    const std::string who = Utf8(DeviceNameAndKind(device));
    CConnectFailureReport report;
    report.message = LoadStr(178) + "\n\n" + FormatC("Прибор %d (%s). ", number, who.c_str()) + reason;
    report.logLine = FormatC("! Ошибка подключения прибора %d (%s). ", number, who.c_str()) + reason;
    return report;
}

wxString PortLostText(int error) {
    if (error == EIO || error == ENXIO || error == ENODEV)
        return U("порт не работает: линия оборвана (прибор закрыл её, или кабель либо адаптер отсоединён)");
    return U("порт не работает (") + ErrnoText(error) + ")";
}

wxString LinkLostText(const CSerialADC& device, const wxString& what, bool recording) {
    // The leading period closes the fault code's own text, to which this is appended.
    wxString text = ". " + device.GetLinkPlace() + ": " + what + ".";
    if (recording) text += U(" Запись остановлена, полученные точки сохранены.");
    text += U(" Прибор отключён. ") + LinkAdvice(device.IsOnNetwork() ? LinkKind::Network : LinkKind::Serial);
    return text;
}

const char* LineErrorText(uint32_t flags) {
    // Several flags may be set at once and the order of the tests decides which is told:
    // CE_OVERRUN together with CE_FRAME gives the overrun text only.
    if (flags & CE_RXOVER) return "Переполнение входного буфера ";
    if (flags & CE_OVERRUN) return "Переполнение буфера на один символ. Следующий байт будет потерян. ";
    if (flags & CE_RXPARITY) return "Аппаратная ошибка чётности. ";
    if (flags & CE_FRAME) return "Аппаратная ошибка кадра. ";
    if (flags & CE_BREAK) return "Аппаратная ошибка обрыва. ";
    return "Какие-то другие ошибки. ";
}
