// A device's messages: every message goes to the work log with the marker of
// its type; warnings and errors are also kept in a short list of the latest
// ones with their local arrival time. Used from the device's threads and the
// GUI thread alike.
#pragma once
#include <list>
#include <mutex>
#include <vector>

#include <wx/datetime.h>
#include <wx/string.h>

class CLogger;

class MessageFlashing {
public:
    struct MessageItem {
        wxString text;
        int type = 0;
        wxDateTime time;  // local time, to the millisecond
    };

    // Message types; types above 6 are kept as well, types below 1 are not.
    enum : int { Status = 1, PlugAndPlay = 2, Event = 3, Info = 4, Warning = 5, Error = 6 };

    // limit: the list holds at most limit - 1 items. log: where the messages
    // go (the program's work log when null).
    explicit MessageFlashing(int limit, CLogger* log = nullptr);

    void AddMessage(int type, const wxString& text);
    void Clear();
    // A copy of the kept items, oldest first.
    std::vector<MessageItem> GetItems() const;

    static wxString GetTypeMarker(int type);

private:
    const int m_limit;
    CLogger* const m_log;
    mutable std::mutex m_mutex;
    std::list<MessageItem> m_items;
};
