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

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include <wx/docview.h>
#include <wx/filename.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "gui/WindowWatch.h"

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
        "HT", "Valco", "KM", "AGC", "Rhenium", "Tungsten",
        // Symbols of chromatography (the dead time).
        "Tm",
        // The service windows of the gas chromatograph as its makers label
        // them (raw value views, a regulator's mode, board loading steps).
        "ulong", "float", "Const", "CPU", "stack"};
    return words;
}

// The names of the open documents: file names are the user's, in whatever
// letters, and show in window titles and tabs.
// (Kept after the document closes: its name may still show in the status line.)
inline std::vector<std::string> DocumentNames() {
    static std::set<std::string> seen;
    if (wxDocManager* docs = wxDocManager::GetDocumentManager())
        for (wxDocument* doc : docs->GetDocumentsVector()) {
            const wxFileName file(doc->GetFilename());
            for (const wxString& name : {doc->GetUserReadableName(), file.GetFullName(), file.GetName()})
                if (!name.empty()) seen.insert(name.utf8_string());
        }
    std::vector<std::string> names(seen.begin(), seen.end());
    // The longest first, so that "a.stg" goes before "a".
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return names;
}

// The Latin words of a text that are not allowed.
inline void Check(const std::string& shown, std::vector<std::string>& found) {
    std::string text = shown;
    for (const std::string& name : DocumentNames())
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) text.replace(at, name.size(), " ");
    // Paths and file names ("/tmp/a/x.stg", "lib.so") are the user's.
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of(" \t\n\"", start);
        if (end == std::string::npos) end = text.size();
        const std::string token = text.substr(start, end - start);
        bool file = token.find('/') != std::string::npos;
        for (size_t dot = token.find('.'); !file && dot != std::string::npos; dot = token.find('.', dot + 1))
            file = dot > 0 && dot + 1 < token.size() && std::isalnum(static_cast<unsigned char>(token[dot - 1])) &&
                   std::isalpha(static_cast<unsigned char>(token[dot + 1]));
        if (file) text.replace(start, token.size(), std::string(token.size(), ' '));
        start = end + 1;
    }
    // Fields of a name pattern ("{year}") are typed as they stand.
    for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', open + 1))
        if (const size_t close = text.find('}', open); close != std::string::npos)
            text.replace(open, close - open + 1, " ");
    std::string word;
    bool digit = false;
    auto flush = [&] {
        if (word.size() > 1 && !digit && !Allowed().count(word)) found.push_back(word + " in \"" + shown + "\"");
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

// Fails the running test with the Latin words that are not allowed in every
// window of the program a window test shows (windows the tests make of the
// toolkit's own classes are not the program's).
class CLatinWordWatch : public CShownWindowWatch {
public:
    int FilterEvent(wxEvent& event) override {
        // The names of the documents as they change (a save under a new
        // name), so that a title still showing one when its document has
        // closed is known.
        if (event.GetEventType() == wxEVT_IDLE) latinwords::DocumentNames();
        return CShownWindowWatch::FilterEvent(event);
    }

protected:
    bool Check(wxWindow* window, std::vector<std::string>& found) override {
        // (Windows the tests make of their own classes are not the program's either.)
        const std::string name = ClassName(*window);
        if (name.rfind("wx", 0) != 0 && name.rfind("(anonymous namespace)::", 0) != 0) found = LatinWords(window);
        return true;
    }
    const char* What() const override { return "a Latin word in"; }
};
