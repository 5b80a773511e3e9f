#include "method/CompEvent.h"

#include <iterator>
#include <utility>

wxString WEvents::GetEventName(int kind) {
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

void WEvents::SortEvents() {
    const int n = GetCount();
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j) {
            auto a = m_events.find(i), b = m_events.find(j);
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

void WEvents::CopyFrom(const WEvents& source) {
    if (&source == this) return;
    for (int i = 0; const CompEvent* e = source.Lookup(i); ++i) m_events[i] = *e;
    RemoveFrom(source.GetCount());
}
