// Timed integration events of a method: from a given time on, forbid or allow
// peak marking, join peaks, switch the marking of negative peaks, or give one
// of the marking parameters a new value.
#pragma once
#include <map>
#include <vector>

#include <wx/string.h>

// The kinds of timed events. Times and the values of the width kinds are
// minutes; heights mV; areas mV*min.
enum CompEventKind : int {
    evForbidMarking = 0,   // "Запретить разметку пиков"
    evAllowMarking = 1,    // "Разрешить разметку пиков"
    evJoinPeaks = 2,       // "Объединить пики"
    evEndJoin = 3,         // "Закончить объединение пиков"
    evMaxWidth = 4,        // "Максимальная ширина", min
    evMaxSeparation = 5,   // "Максимальное расстояние разделенных", min
    evWidth = 6,           // "Ширина", min
    evMinHeight = 7,       // "Минимальную высота", mV
    evMaxRiderArea = 8,    // "Макс. площадь наездника", mV*min
    evMinArea = 9,         // "Минимальную площадь", mV*min
    evWidthDoubling = 10,  // "Увеличение ширины вдвое", min
    evNegativeOn = 11,     // "Включить разметку отрицательных пиков"
    evNegativeOff = 12,    // "Отключить разметку отрицательных пиков"
};

// One timed event.
struct CompEvent {
    wxString m_strText;     // display name of the kind
    int m_nKind = evForbidMarking;
    double m_dTime = 0.0;   // start time, min
    double m_dValue = 0.0;  // for the kinds that carry a value (4 to 10)
    bool m_bValue = false;  // the value is present

    // Kinds 4 to 10 carry a value.
    static bool KindHasValue(int kind) { return kind >= evMaxWidth && kind <= evWidthDoubling; }

    bool operator==(const CompEvent&) const = default;
};

// The holder of a method's timed events: a map from the keys 0 .. n-1 to the
// events, kept in ascending time. The peak-marking page owns one; the events
// dialog edits it in place, and the page's copy and the method file fill and
// read the map directly.
class WEvents {
public:
    using Map = std::map<int, CompEvent>;

    // The name of a kind (empty for an unknown kind); events read from a
    // method file take their text from it.
    static wxString GetEventName(int kind);
    // The text of a kind in the list of the event dialog (empty for an
    // unknown kind); events entered there take it as their text.
    static wxString GetListText(int kind);
    // The caption of the value of a kind in the event dialog.
    static wxString GetValueCaption(int kind);
    // An event as the event dialog enters it: the kind, its start time, the
    // value (kept only for the kinds that carry one) and the list text.
    static CompEvent MakeEvent(int kind, double time, double value);
    // One line of the events list: the text, a value when the event has one
    // ("%.3f"), then " с ", the time ("%.3f") and " мин".
    static wxString FormatLine(const CompEvent& event);
    // The lines of the events in key order.
    std::vector<wxString> GetLines() const;

    // The entries of the range-event dialog (0 to 9) and the value caption of each.
    static constexpr int kRangeEntryCount = 10;
    static wxString GetRangeEntryText(int entry);
    static wxString GetRangeCaption(int entry);

    int GetCount() const { return static_cast<int>(m_events.size()); }
    const Map& GetEvents() const { return m_events; }
    Map& GetEvents() { return m_events; }
    // The event under a key; nullptr when there is none.
    const CompEvent* Lookup(int key) const;
    void SetAt(int key, const CompEvent& event) { m_events[key] = event; }
    // Appends an event under key n (the count); call SortEvents afterwards to
    // keep the list in time order.
    void Add(const CompEvent& event) { m_events[GetCount()] = event; }
    void RemoveAll() { m_events.clear(); }
    // The number of events found under the keys 0, 1, 2 ... before the first
    // missing key.
    int CountFromZero() const;
    // Removes the events under key, key + 1, ... up to the first missing key.
    void RemoveFrom(int key);
    // Removes the event under key (0 <= key < count), moving the later ones
    // down one key. Returns the line to select afterwards: key when it still
    // exists, else the new last line, -1 when none is left.
    int RemoveAt(int key);
    // Takes a copy of the source's events under the keys 0, 1, 2 ... and drops
    // this holder's events from the source's count upward.
    void CopyFrom(const WEvents& source);
    // Reorders the events by time: for every pair of keys i < j the events are
    // exchanged when the time under i is later than the time under j.
    void SortEvents();

protected:
    Map m_events;
};
