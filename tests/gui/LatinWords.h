// Finds the Latin words of a window that are not the program's to show in
// Latin letters: every text GTK shows in it (labels of static texts,
// buttons, check boxes, radio buttons, box titles and tabs), its title and
// the tooltips of its controls, word by word, against the words a Russian
// laboratory reads in Latin letters (helpers/LatinText.h); and its buttons
// that say "ОК" in Cyrillic letters.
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
#include "helpers/LatinText.h"

namespace latinwords {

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
    CheckWords(WithoutNames(text), shown, found);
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

// Buttons that say "ОК" in Cyrillic letters (the toolkit's translation of
// its stock label) where every other button of the program says "OK" in
// Latin ones.
inline void CollectCyrillicOk(GtkWidget* widget, std::vector<std::string>& found, bool inButton = false) {
    if (!gtk_widget_get_visible(widget)) return;
    if (GTK_IS_LABEL(widget)) {
        const char* text = gtk_label_get_text(GTK_LABEL(widget));
        if (inButton && text && std::string(text) == "ОК")
            found.push_back("a button says \"ОК\" in Cyrillic letters, not \"OK\"");
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next)
            CollectCyrillicOk(GTK_WIDGET(c->data), found, inButton || GTK_IS_BUTTON(widget));
        g_list_free(children);
    }
}

}  // namespace latinwords

// The Latin words a window shows that are not allowed, and its buttons that
// say "ОК" in Cyrillic letters, one line each.
inline std::vector<std::string> LatinWords(wxWindow* window) {
    std::vector<std::string> found;
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) latinwords::Check(top->GetTitle().utf8_string(), found);
    if (GtkWidget* widget = window->GetHandle()) {
        latinwords::CollectTexts(widget, found);
        latinwords::CollectCyrillicOk(widget, found);
    }
    return found;
}

// Fails the running test with the Latin words that are not allowed (and the
// Cyrillic "ОК" of a button) in every window of the program a window test
// shows (windows the tests make of the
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
