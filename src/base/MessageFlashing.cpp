/*
 * Sends each device message to the log as a marked entry and keeps warnings and errors in a list
 * guarded by one mutex. AddMessage adds to that list and trims it, Clear empties it, and GetItems
 * copies it out.
 */
#include "base/MessageFlashing.h"

#include "base/Logger.h"

MessageFlashing::MessageFlashing(int limit, CLogger* log) : m_limit(limit), m_log(log) {}

wxString MessageFlashing::GetTypeMarker(int type) {
    switch (type) {
    case Status:
        return "t";
    case PlugAndPlay:
        return "#";
    case Event:
        return "-";
    case Warning:
        return "*";
    case Error:
        return "!";
    default:
        // Info has no marker of its own and ends up here.
        return " ";
    }
}

void MessageFlashing::AddMessage(int type, const wxString& text) {
    if (type >= Warning) {
        // The lock ends with this block, so the log is written without holding it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_items.push_back(MessageItem{text, type, wxDateTime::UNow()});
        // The newest item makes the limit: the oldest goes.
        while (!m_items.empty() && static_cast<int>(m_items.size()) >= m_limit) m_items.pop_front();
    }
    CLogger& log = m_log ? *m_log : GetLogger();
    log.Printf("%s %s", GetTypeMarker(type).utf8_string().c_str(), text.utf8_str().data());
}

void MessageFlashing::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_items.clear();
}

std::vector<MessageFlashing::MessageItem> MessageFlashing::GetItems() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return {m_items.begin(), m_items.end()};
}
