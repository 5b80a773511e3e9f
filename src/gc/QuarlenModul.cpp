/*
 * Turns a bus module's address and modificator into its class and the Russian texts that name it,
 * and supplies neutral defaults for work a module kind does not have. BindParams comes first: the
 * address it stores yields type and index, and the modificator it binds refines the type into a
 * variant. The gas predicates read both, and the name, description and composition texts build on
 * them. Each text is worked out at the call, so it can change once the modificator becomes known.
 */
#include "gc/QuarlenModul.h"

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "gc/ParamQueue.h"

void CQuarlenParts::Modul::Process(CSerialADC&) {}
void CQuarlenParts::Modul::DropUnsupportedParams(ParamQueue*) {}
// Leaves notReady untouched, so a module kind with no readiness condition never holds up
// ModulList::AreAllReady.
bool CQuarlenParts::Modul::IsReady(uint32_t&) { return true; }
void CQuarlenParts::Modul::SetFlameThreshold(float) {}
void CQuarlenParts::Modul::CheckErrors(CDeviceErrorList&) {}
void CQuarlenParts::Modul::OnRecordStart(int) {}
void CQuarlenParts::Modul::OnRecordStop(int) {}

// Until this or SetAddress has run, the address is 0, so GetType gives 0, the gas predicates fail
// and the names take their default branch. Address 69 gives type 17 (69 / 4) and index 1 (69 % 4).
void CQuarlenParts::Modul::BindParams(ParamQueue* queue, uint8_t address) {
    m_address = address;
    m_modificator.Bind(queue, address, ParamQueue::kModificator, 98, ParamInDev::ModeRead, ParamInDev::DisplayHex);
    m_version.Bind(queue, address, ParamQueue::kFirmwareVersion, 97, ParamInDev::ModeRead, ParamInDev::DisplayHex);
    m_serial.Bind(queue, address, ParamQueue::kSerialNumber, 96, ParamInDev::ModeRead, ParamInDev::DisplayHex);
}

// Callers test bits and digit ranges of the result, so the not-known mark must not reach them:
// cast directly, -2 would become 4294967294, which has the bit for 2 set and would make a detector
// read as ТХД.
unsigned CQuarlenParts::Modul::GetModificator() const {
    const int s = m_modificator.GetInt();
    return s == -2 ? 0u : static_cast<unsigned>(s);
}

// Below 10000 the bus type decides the class; from 10000 up the ten-thousands digit decides,
// whatever the type. 110002 gives r = 10002, a carrier regulator even at type 17. 105000 passes
// neither test: s is too large for the first and r too small for the second.
bool CQuarlenParts::Modul::IsCarrierGasRegulator() const {
    if (!IsGasModule()) return false;
    const unsigned s = GetModificator(), r = s % 100000;
    return (s < 10000 && GetType() == kModGasCarrier) || (r >= 10000 && r < 20000);
}

// Same scheme as IsCarrierGasRegulator with its own range, so at most one of the two is true for a
// module.
bool CQuarlenParts::Modul::IsHydrogenAirRegulator() const {
    if (!IsGasModule()) return false;
    const unsigned s = GetModificator(), r = s % 100000;
    return (s < 10000 && GetType() == kModGasHydrogenAir) || (r >= 20000 && r < 30000);
}

// There is no fallback on the bus type here: a modificator below 10000, or one not yet known, does
// not make an indicator.
bool CQuarlenParts::Modul::IsGasIndicator() const {
    const unsigned r = GetModificator() % 100000;
    return IsGasModule() && r >= 30000 && r < 40000;
}

// Covers the ten-thousands digits 1 to 3 of the three classes above, so a module classed by bus
// type alone is not unified.
bool CQuarlenParts::Modul::IsUnifiedGasModule() const {
    const unsigned r = GetModificator() % 100000;
    return IsGasModule() && r >= 10000 && r < 40000;
}

wxString CQuarlenParts::Modul::GetGasWord() const {
    if (IsCarrierGasRegulator()) return U("ГН");
    if (IsGasIndicator()) return U("Инд");
    return U("ВВ");
}

wxString CQuarlenParts::Modul::GetDtpWord() const { return (GetModificator() & 2) ? U("ТХД") : U("ДТП"); }

// The low 24 bits are shown here and the top byte by GetSerialAddressText: the word 0x4500012F
// gives "00012f" here, "45" there and "4500012f" from GetSerialWordText.
wxString CQuarlenParts::Modul::GetSerialNumberText() const {
    return FormatC("%06x", static_cast<unsigned>(m_serial.GetWord() & 0xFFFFFF));
}

wxString CQuarlenParts::Modul::GetSerialWordText() const { return FormatC("%08x", m_serial.GetWord()); }

wxString CQuarlenParts::Modul::GetSerialAddressText() const { return FormatC("%02x", m_serial.GetWord() >> 24); }

// The digits are read as hex: 0x0805 is 2053, which splits into 8 and 5 and prints "8.05". The
// padding keeps it from reading as 8.5.
wxString CQuarlenParts::Modul::GetVersionText() const {
    const int v = GetVersion();
    return FormatC("%x.%02x", v / 256, v % 256);
}

wxString CQuarlenParts::Modul::GetModificatorDecimalText() const {
    return FormatC("%d", static_cast<int>(GetModificator()));
}

wxString CQuarlenParts::Modul::GetDescription() const {
    const int i = GetIndex(), c = GetChannel() + 1;
    switch (GetType()) {
    case kModImt: return FormatC("Измеритель малых токов %d", c);
    case kModDtp:
        return (GetModificator() & 2) ? FormatC("Детектор термохимический %d", c)
                                      : FormatC("Детектор по теплопроводности %d", c);
    case kModAdc: return FormatC("Модуль АЦП %d", c);
    case kModGasCarrier:
    case kModGasHydrogenAir: {
        // The index runs from 0 to 3, so carrier types number their channels 1 to 8 and
        // hydrogen-air types 9 to 16: index 1 gives 3,4 or 11,12. The offset follows the bus type,
        // while the wording follows the modificator.
        const int base = GetType() == kModGasCarrier ? 2 * i : 2 * i + 8;
        return IsCarrierGasRegulator() ? FormatC("Регулятор потока газов %d,%d", base + 1, base + 2)
                                       : FormatC("Регулятор водорода-воздуха %d,%d", base + 1, base + 2);
    }
    case kModKran2: return FormatC("Блок двух кранов %d", i + 1);
    case kModKran4: return FormatC("Блок четырёх кранов %d", i + 1);
    case kModPodzhig: return FormatC("Доп. плата поджига %d", i + 1);
    case kModFrige: return FormatC("Плата захолаживания %d", i + 1);
    case kModFlap: return FormatC("Плата управления клапанами %d", i + 1);
    case kModProgIsp: return FormatC("Программируемый испаритель %d", i + 1);
    default: return FormatC("Неизвестное устройство addr=%d", GetAddress());
    }
}

wxString CQuarlenParts::Modul::GetLongName() const {
    const int i = GetIndex(), c = GetChannel() + 1;
    switch (GetType()) {
    case kModImt: return FormatC("ИМТ (Канал%d, Модуль%d)", c, i + 1);
    case kModDtp: return GetDtpWord() + FormatC(" (Канал%d, Модуль%d)", c, i + 1);
    case kModAdc: return FormatC("АЦП (Канал%d, Модуль%d)", c, i + 1);
    case kModGasCarrier:
    // Pairs are counted within the bus type here, without the offset of GetDescription: index 1
    // gives 3.4 for either gas type.
    case kModGasHydrogenAir: return GetGasWord() + FormatC("-%d.%d (Модуль%d)", 2 * i + 1, 2 * i + 2, i + 1);
    case kModKran2: return FormatC("Крн-%d.%d (Модуль%d)", 2 * i + 1, 2 * i + 2, i + 1);
    // A four-crane block shows its first and last crane, so index 1 gives 5.8.
    case kModKran4: return FormatC("Крн-%d.%d (Модуль%d)", 4 * i + 1, 4 * i + 4, i + 1);
    case kModPodzhig: return FormatC("Подж-%d (Модуль%d)", i + 1, i + 1);
    case kModFrige: return FormatC("Холод-%d (Модуль%d)", i + 1, i + 1);
    case kModFlap: return FormatC("Клпн-%d.%d (Модуль%d)", 2 * i + 1, 2 * i + 2, i + 1);
    case kModProgIsp: return FormatC("ПрогИсп-%d (Модуль%d)", i + 1, i + 1);
    default: return FormatC("???%d (Модуль%d)", GetAddress(), i + 1);
    }
}

wxString CQuarlenParts::Modul::GetShortName() const {
    const int i = GetIndex(), c = GetChannel() + 1;
    switch (GetType()) {
    case kModImt: return FormatC("ИМТ-%d", c);
    case kModDtp: return GetDtpWord() + FormatC("-%d", c);
    case kModAdc: return FormatC("АЦП-%d", c);
    case kModGasCarrier:
    case kModGasHydrogenAir: return GetGasWord() + FormatC("-%d.%d", 2 * i + 1, 2 * i + 2);
    // The short form runs the two numbers together: index 1 gives 34, and 58 for a four-crane
    // block.
    case kModKran2: return FormatC("Крн-%d%d", 2 * i + 1, 2 * i + 2);
    case kModKran4: return FormatC("Крн-%d%d", 4 * i + 1, 4 * i + 4);
    case kModPodzhig: return FormatC("Подж-%d", i + 1);
    case kModFrige: return FormatC("Холод-%d", i + 1);
    case kModFlap: return FormatC("Клпн-%d%d", 2 * i + 1, 2 * i + 2);
    case kModProgIsp: return FormatC("ПрогИсп-%d", i + 1);
    default: return FormatC("???%d", GetAddress());
    }
}

// Only detectors use k; the others number themselves from their index, so the caller must advance
// k per detector, not per module.
wxString CQuarlenParts::Modul::GetCompositionEntry(int k) const {
    const int i = GetIndex();
    switch (GetType()) {
    case kModImt: return FormatC("ИМТ-%d", k);
    case kModDtp: return GetDtpWord() + FormatC("-%d", k);
    case kModAdc: return FormatC("АЦП-%d", k);
    case kModGasCarrier:
    case kModGasHydrogenAir: {
        const int base = GetType() == kModGasCarrier ? 2 * i : 2 * i + 8;
        return (IsCarrierGasRegulator() ? U("ГН") : U("ВВ")) + FormatC("-%d.%d", base + 1, base + 2);
    }
    case kModKran2: return FormatC("Крн-%d.%d", 2 * i + 1, 2 * i + 2);
    case kModKran4: return FormatC("Крн-%d.%d", 4 * i + 1, 4 * i + 4);
    case kModPodzhig: return FormatC("Подж-%d", i + 1);
    case kModFrige: return FormatC("Холод-%d", i + 1);
    case kModProgIsp: return FormatC("ПрогИсп-%d", i + 1);
    case kModFlap: return FormatC("Клапан-%d.%d", 2 * i + 1, 2 * i + 2);
    default: return U("???");
    }
}

wxString GetModuleKindText(int type, unsigned s) {
    // Last digit and ten-thousands digit: 120001 gives d1 = 1 and d4 = 2.
    const unsigned d1 = s % 10, d4 = (s % 100000) / 10000;
    switch (type) {
    case kModImt:
        if (s == 0) return U("Логарифмический ИМТ");
        if (s >= 1000 && s <= 1998) return U("Линейный ИМТ");
        if (s == 1999) return U("Линейный ИМТ с делителем на 10");
        // Within this range only the last digit counts: 2001 is with the measurement, 2000
        // without. Values outside the listed ranges, such as 3000, get the plain name.
        if (s >= 2000 && s <= 2999) return d1 == 1 ? U("ЭЗД с измерением 300В") : U("ЭЗД без измерения 300В");
        return U("ИМТ");
    case kModDtp: {
        // The bits combine freely: 5 (4 + 1) gives the pulse text followed by the micro one.
        wxString text = (s & 1) ? U("Импульсный") : U("Постоянного напряжения");
        if (s & 2) text += U(" ТХД");
        if (s & 4) text += U(" микро ДТП");
        if (s & 8) text += U(" коэффициент Um");
        return text;
    }
    case kModGasCarrier:
    case kModGasHydrogenAir: {
        // Must come before the digit tests: both values have d4 = 0 and would end as unknown.
        if (s == 0 || s == 1000)
            return type == kModGasCarrier ? U("Газ носитель аналоговый") : U("Водород-воздух аналоговый");
        const char* const ranges[] = {"аналоговый", "цифровой, обычный диапазон", "цифровой, расширенный диапазон"};
        // The bound keeps the index inside the three-entry table; last digits 3 to 9 leave the
        // range blank.
        const char* range = d1 < 3 ? ranges[d1] : "";
        if (d4 == 1) return FormatC("Газ носитель унифицированный %s", range);
        if (d4 == 2) return FormatC("Водород-воздух унифицированный %s", range);
        if (d4 == 3) return U("Индикатор газа");
        return FormatC("Неизвестный %s", range);
    }
    case kModKran4:
        return FormatC("%s, %s, %s", (s & 1) ? "2" : "1",
                       (s & 2) ? "ДРП:есть, 3полож:есть" : "ДРП:нет, 3-полож:нет", (s & 16) ? "WT-350:есть" : "WT-350:нет");
    case kModPodzhig: return (s & 1) ? U("Плата отключения 300В") : U("Дополнительная плата поджига");
    case kModFlap:
        return s == 1 ? U("Плата клапанов (3 клапана по 50 переключений)")
                      : U("Плата клапанов (16 клапанов по 10 переключений)");
    default: return wxString();
    }
}
