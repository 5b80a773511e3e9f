// Finds the Latin words of a window that are not the program's to show in
// Latin letters: every text GTK shows in it (labels of static texts,
// buttons, check boxes, radio buttons, box titles and tabs), its title and
// the tooltips of its controls, word by word, against the words a Russian
// laboratory reads in Latin letters (units, instrument and device names,
// keys, file kinds). Words with a digit (COM3, HT300, dm3) and single
// letters (axes, units) pass as names.
#pragma once
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cxxabi.h>

#include <cstdlib>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <wx/event.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace latinwords {

// The words a window may show in Latin letters.
inline const std::set<std::string>& Allowed() {
    static const std::set<std::string> words = {
        // Acknowledgement, connections and keys.
        "OK", "COM", "TCP", "IP", "USB", "Ctrl", "Shift", "Alt", "Esc", "Del", "Ins", "Enter", "Tab",
        // Kinds of files and data.
        "PDF", "HTML", "RTF", "CSV", "XML", "XSL", "CRC", "RFID", "PnP", "Plug", "and", "Play",
        // Units.
        "ppm", "ppb", "pH", "mV", "mA", "nA", "pA", "Hz",
        // Instrument and part names as their makers write them.
        "HT", "Valco", "KM", "AGC", "Rhenium", "Tungsten"};
    return words;
}

// The Latin words of a text that are not allowed.
inline void Check(const std::string& text, std::vector<std::string>& found) {
    std::string word;
    bool digit = false;
    auto flush = [&] {
        if (word.size() > 1 && !digit && !Allowed().count(word)) found.push_back(word + " in \"" + text + "\"");
        word.clear();
        digit = false;
    };
    for (const char c : text) {
        const bool latin = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool number = c >= '0' && c <= '9';
        if (latin || (number && !word.empty())) {
            word += c;
            digit = digit || number;
        } else {
            flush();
        }
    }
    flush();
}

inline void CollectTexts(GtkWidget* widget, std::vector<std::string>& found) {
    if (!gtk_widget_get_visible(widget) || GTK_IS_MENU_SHELL(widget)) return;
    if (gchar* tip = gtk_widget_get_tooltip_text(widget)) {
        Check(tip, found);
        g_free(tip);
    }
    if (GTK_IS_LABEL(widget)) {
        if (const char* text = gtk_label_get_text(GTK_LABEL(widget))) Check(text, found);
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) CollectTexts(GTK_WIDGET(c->data), found);
        g_list_free(children);
        if (GTK_IS_FRAME(widget))
            if (GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(widget))) CollectTexts(title, found);
        if (GTK_IS_NOTEBOOK(widget)) {
            GtkNotebook* book = GTK_NOTEBOOK(widget);
            for (int p = 0; p < gtk_notebook_get_n_pages(book); ++p)
                if (GtkWidget* tab = gtk_notebook_get_tab_label(book, gtk_notebook_get_nth_page(book, p)))
                    CollectTexts(tab, found);
        }
    }
}

}  // namespace latinwords

// The Latin words a window shows that are not allowed, one line each.
inline std::vector<std::string> LatinWords(wxWindow* window) {
    std::vector<std::string> found;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) latinwords::Check(top->GetTitle().utf8_string(), found);
    if (GtkWidget* widget = window->GetHandle()) latinwords::CollectTexts(widget, found);
    return found;
}

// Watches every top-level window of the program that any window test shows
// (windows the tests make of the toolkit's own classes are not the
// program's): the Latin words it shows that are not allowed fail the
// running test, each word of a kind of window once.
class CLatinWordWatch : public wxEventFilter {
public:
    CLatinWordWatch() { wxEvtHandler::AddFilter(this); }
    ~CLatinWordWatch() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_SHOW || type == wxEVT_BOOKCTRL_PAGE_CHANGED) {
            auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
            if (window && !window->IsBeingDeleted())
                if (wxWindow* top = wxGetTopLevelParent(window)) Watch(top);
        } else if (type == wxEVT_DESTROY) {
            std::erase(m_pending, dynamic_cast<wxWindow*>(event.GetEventObject()));
        } else if ((type == wxEVT_IDLE || type == wxEVT_TIMER || type == wxEVT_ASYNC_METHOD_CALL) &&
                   !m_pending.empty()) {
            CheckPending();
        }
        return Event_Skip;
    }

private:
    static std::string ClassName(const wxWindow& window) {
        int status = 0;
        char* name = abi::__cxa_demangle(typeid(window).name(), nullptr, nullptr, &status);
        const std::string result = status == 0 && name ? name : typeid(window).name();
        std::free(name);
        return result;
    }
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
            const std::string kind = ClassName(*window);
            if (kind.rfind("wx", 0) == 0) continue;  // a test's own frame, or the toolkit's dialog
            for (const std::string& word : LatinWords(window))
                if (m_reported.insert(kind + ": " + word).second)
                    ADD_FAILURE() << "a Latin word in " << kind << ": " << word;
        }
    }

    std::vector<wxWindow*> m_pending;
    std::set<std::string> m_reported;
};
