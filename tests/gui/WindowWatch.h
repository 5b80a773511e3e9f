// Watches every top-level window that any window test shows: once it is
// laid out, and again after each change of size or page, a derived watch
// checks it and fails the running test with what it found (each finding of
// a kind of window once).
#pragma once
#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/window.h>

class CShownWindowWatch : public wxEventFilter {
public:
    CShownWindowWatch() { wxEvtHandler::AddFilter(this); }
    ~CShownWindowWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_SHOW || type == wxEVT_SIZE || type == wxEVT_BOOKCTRL_PAGE_CHANGED) {
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (window && !window->IsBeingDeleted())
                if (wxWindow* top = wxGetTopLevelParent(window)) Watch(top);
        } else if (type == wxEVT_DESTROY) {
            std::erase(m_pending, dynamic_cast<wxWindow*>(event.GetEventObject()));
        } else if ((type == wxEVT_IDLE || type == wxEVT_TIMER || type == wxEVT_ASYNC_METHOD_CALL) &&
                   !m_pending.empty()) {
            // (Also before the steps of a script, which may close a window before the next idle time.)
            CheckPending();
        }
        return Event_Skip;
    }

protected:
    // What the watch finds wrong in a shown window, one line each; false
    // when the window is not ready to be checked yet (it is checked again).
    virtual bool Check(wxWindow* window, std::vector<std::string>& found) = 0;
    // How a finding begins in the test's failure.
    virtual const char* What() const = 0;

    static std::string ClassName(const wxWindow& window) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(window).name(), nullptr, nullptr, &status);
        const std::string result = status == 0 && name ? name : typeid(window).name();
        std::free(name);
        return result;
    }

private:
    void Watch(wxWindow* window) {
        for (wxWindow* w : m_pending)
            if (w == window) return;
        m_pending.push_back(window);
    }
    void CheckPending() {
        std::vector<wxWindow*> windows;
        windows.swap(m_pending);
        for (wxWindow* window : windows) {
            if (!window->IsShownOnScreen() || window->IsBeingDeleted()) continue;
            std::vector<std::string> found;
            if (!Check(window, found)) {
                m_pending.push_back(window);
                continue;
            }
            const std::string kind = ClassName(*window) + " \"" + window->GetLabel().utf8_string() + "\"";
            for (const std::string& text : found)
                if (m_reported.insert(kind + ": " + text).second) ADD_FAILURE() << What() << " " << kind << ": " << text;
        }
    }

    std::vector<wxWindow*> m_pending;
    std::set<std::string> m_reported;
};
