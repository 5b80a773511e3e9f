/*
 * Keeps a method's timed events under consecutive integer keys and turns them into the Russian
 * texts of the event and range-event dialogs. The texts build on one name table: the list text
 * overrides three of its entries, and captions and range entries draw on both. The editing
 * functions rely on keys running from 0 to n-1 without gaps, and appended events reach time order
 * only through SortEvents.
 */
#include "method/CompEvent.h"

#include <iterator>
#include <utility>

#include "base/NumberFormat.h"

wxString WEvents::GetEventName(int kind) {
    // Indexed by kind, so the order must follow CompEventKind; moving an entry would rename other
    // kinds.
    static const char* const names[] = {
        "Запретить разметку пиков",
        "Разрешить разметку пиков",
        "Объединить пики",
        "Закончить объединение пиков",
        "Максимальная ширина",
        "Максимальное расстояние разделенных",
        "Ширина",
        "Минимальную высота",
        "Макс. площадь наездника",
        "Минимальную площадь",
        "Увеличение ширины вдвое",
        "Включить разметку отрицательных пиков",
        "Отключить разметку отрицательных пиков",
    };
    if (kind < 0 || kind >= static_cast<int>(std::size(names))) return wxString();
    return wxString::FromUTF8(names[kind]);
}

wxString WEvents::GetListText(int kind) {
    switch (kind) {
        case evMaxSeparation:
            return wxString::FromUTF8("Макс.расст.между пиками с общ.баз.линией");
        case evMinHeight:
            return wxString::FromUTF8("Минимальная высота");
        case evMinArea:
            return wxString::FromUTF8("Минимальная площадь");
        default:
            return GetEventName(kind);
    }
}

wxString WEvents::GetValueCaption(int kind) {
    // The two negative-peak kinds carry no value but still show their own text; the other kinds
    // without a value get the general caption.
    if (CompEvent::KindHasValue(kind) || kind == evNegativeOn || kind == evNegativeOff) return GetListText(kind);
    return wxString::FromUTF8("Дополнительный параметр");
}

CompEvent WEvents::MakeEvent(int kind, double time, double value) {
    CompEvent e;
    e.m_nKind = kind;
    e.m_dTime = time;
    e.m_dValue = value;
    // The value is stored for any kind; FormatLine prints it only when this flag is set.
    e.m_bValue = CompEvent::KindHasValue(kind);
    e.m_strText = GetListText(kind);
    return e;
}

wxString WEvents::FormatLine(const CompEvent& e) {
    wxString line = e.m_strText;
    if (e.m_bValue) line += FormatC(" %.3f", e.m_dValue);
    return line + FormatC(" с %.3f мин", e.m_dTime);
}

std::vector<wxString> WEvents::GetLines() const {
    std::vector<wxString> lines;
    for (const auto& [key, e] : m_events) lines.push_back(FormatLine(e));
    return lines;
}

wxString WEvents::GetRangeEntryText(int entry) {
    switch (entry) {
        case 0:
            return GetEventName(evForbidMarking);
        case 1:
            return GetEventName(evJoinPeaks);
        case 9:
            return wxString::FromUTF8("Разметить отрицательные пики");
        default:
            // Entries 2 to 8 stand for kinds 4 to 10, the ones with a value: entry 2 gives
            // evMaxWidth, entry 8 evWidthDoubling.
            return entry > 1 && entry < 9 ? GetListText(entry + 2) : wxString();
    }
}

wxString WEvents::GetRangeCaption(int entry) {
    if (entry >= 2 && entry <= 9) return GetRangeEntryText(entry);
    return wxString::FromUTF8("Дополнительный параметр");
}

void WEvents::SortEvents() {
    const int n = GetCount();
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j) {
            auto a = m_events.find(i), b = m_events.find(j);
            // Only the events move, the keys stay: times 5, 3, 4 under keys 0, 1, 2 become 3, 5, 4
            // and then 3, 4, 5.
            if (a != m_events.end() && b != m_events.end() && a->second.m_dTime > b->second.m_dTime)
                std::swap(a->second, b->second);
        }
}

const CompEvent* WEvents::Lookup(int key) const {
    const auto it = m_events.find(key);
    return it == m_events.end() ? nullptr : &it->second;
}

int WEvents::CountFromZero() const {
    int n = 0;
    while (m_events.count(n)) ++n;
    return n;
}

void WEvents::RemoveFrom(int key) {
    for (auto it = m_events.find(key); it != m_events.end(); it = m_events.find(++key)) m_events.erase(it);
}

int WEvents::RemoveAt(int key) {
    const int n = GetCount();
    if (key < 0 || key >= n) return -1;
    // With keys 0 to 2, removing key 1 moves event 2 down, erases key 2 and returns 1; removing
    // key 2 also returns 1.
    for (int i = key; i + 1 < n; ++i) m_events[i] = m_events[i + 1];
    m_events.erase(n - 1);
    if (key < n - 1) return key;
    return n - 1 > 0 ? key - 1 : -1;
}

void WEvents::CopyFrom(const WEvents& source) {
    if (&source == this) return;
    for (int i = 0; const CompEvent* e = source.Lookup(i); ++i) m_events[i] = *e;
    // Copying two events over five overwrites keys 0 and 1, and this drops 2 to 4; an empty source
    // leaves nothing.
    RemoveFrom(source.GetCount());
}
