// Finds the texts of a window that the window cuts: every label GTK shows
// (static texts, buttons, check boxes, radio buttons, box titles) that got
// less room than its text needs in its font, and every column of a grid or a
// list whose header or cells are narrower than their text.
#pragma once
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/bookctrl.h>
#include <wx/grid.h>
#include <wx/msgdlg.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/tokenzr.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include "gui/WindowWatch.h"
#include "ui/GridCtrl.h"

namespace textfit {

// The width the window's layout gave each shown static text, by its GTK
// label.
using LaidOutWidths = std::map<GtkWidget*, int>;

inline void CollectLaidOut(wxWindow* window, LaidOutWidths& widths) {
    if (!window->IsShown()) return;
    if (auto* label = dynamic_cast<wxStaticText*>(window))
        if (GtkWidget* widget = label->GetHandle()) widths[widget] = label->GetSize().x;
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) CollectLaidOut(child, widths);
}

inline void CollectLabels(GtkWidget* widget, const LaidOutWidths& laidOut, std::vector<std::string>& cut) {
    // Menus are GTK's to lay out and never cut by a window.
    if (!gtk_widget_get_mapped(widget) || GTK_IS_MENU_SHELL(widget)) return;
    if (GTK_IS_LABEL(widget)) {
        const char* text = gtk_label_get_text(GTK_LABEL(widget));
        int minimum = 0, natural = 0;
        gtk_widget_get_preferred_width(widget, &minimum, &natural);
        // A static text has the width the window's layout gave it: GTK
        // allocates it when it next lays the window out, which on a loaded
        // machine may not have happened yet when the text was changed by a
        // timer (its allocation is then that of the text before).
        const auto given = laidOut.find(widget);
        const int allocated = given != laidOut.end() ? given->second : gtk_widget_get_allocated_width(widget);
        // (A width of 1 is a label that GTK has not laid out yet.)
        if (text && *text && allocated > 1 && allocated + 1 < natural)
            cut.push_back("\"" + std::string(text) + "\": " + std::to_string(allocated) + " of " + std::to_string(natural) +
                          " pixels");
        return;
    }
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c; c = c->next) CollectLabels(GTK_WIDGET(c->data), laidOut, cut);
        g_list_free(children);
        // A frame's title is not among its children.
        if (GTK_IS_FRAME(widget))
            if (GtkWidget* title = gtk_frame_get_label_widget(GTK_FRAME(widget))) CollectLabels(title, laidOut, cut);
    }
}

// The widest line of a text in a window's font.
inline int TextWidth(const wxWindow* window, const wxString& text, const wxFont& font) {
    int widest = 0;
    wxStringTokenizer lines(text, "\n");
    while (lines.HasMoreTokens()) {
        int w = 0, h = 0;
        window->GetTextExtent(lines.GetNextToken(), &w, &h, nullptr, nullptr, &font);
        widest = std::max(widest, w);
    }
    return widest;
}

inline std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

inline void CollectGrid(wxGrid* grid, std::vector<std::string>& cut) {
    // The header needs its text and room for the sort mark; a cell its text
    // within the cell margins.
    constexpr int kHeaderRoom = 20, kCellRoom = 4;
    for (int c = 0; c < grid->GetNumberCols(); ++c) {
        const int width = grid->GetColSize(c);
        if (width <= 0) continue;  // a hidden column
        const wxString title = grid->GetColLabelValue(c);
        const int need = TextWidth(grid, title, grid->GetLabelFont()) + kHeaderRoom;
        if (!title.empty() && width < need)
            cut.push_back("header \"" + Utf8(title) + "\": " + std::to_string(width) + " of " + std::to_string(need));
        for (int r = 0; r < grid->GetNumberRows(); ++r) {
            const wxString text = grid->GetCellValue(r, c);
            const int cellNeed = TextWidth(grid, text, grid->GetCellFont(r, c)) + kCellRoom;
            if (!text.empty() && width < cellNeed) {
                cut.push_back("cell \"" + Utf8(text) + "\" under \"" + Utf8(title) + "\": " + std::to_string(width) +
                              " of " + std::to_string(cellNeed));
                break;
            }
        }
    }
}

inline void CollectList(wxListCtrl* list, std::vector<std::string>& cut) {
    if (!list->InReportView()) return;
    constexpr int kRoom = 12;
    for (int c = 0; c < list->GetColumnCount(); ++c) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        list->GetColumn(c, column);
        const int width = list->GetColumnWidth(c);
        const int need = TextWidth(list, column.GetText(), list->GetFont()) + kRoom;
        if (!column.GetText().empty() && width < need)
            cut.push_back("column \"" + Utf8(column.GetText()) + "\": " + std::to_string(width) + " of " +
                          std::to_string(need));
    }
}

// Whether a grid of the window has yet to fit its columns to their texts.
inline bool FitPending(wxWindow* window) {
    if (auto* grid = dynamic_cast<CGridCtrl*>(window); grid && grid->IsFitPending()) return true;
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && FitPending(child)) return true;
    return false;
}

// Whether a label of the window has yet to get from GTK the size the window's
// layout gave it: a label whose text a timer changed is laid out by GTK only
// when it next lays the window out, which on a loaded machine may come after
// our look at it.
inline bool LabelsSettling(wxWindow* window) {
    if (auto* label = dynamic_cast<wxStaticText*>(window); label && label->IsShown())
        if (GtkWidget* widget = label->GetHandle(); widget && gtk_widget_get_mapped(widget) &&
                                                    gtk_widget_get_allocated_width(widget) != label->GetSize().x)
            return true;
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && LabelsSettling(child)) return true;
    return false;
}

// Whether a window of the shown window is smaller than its sizer needs: the
// window manager (for the top-level window) or a book (for its pages) has
// yet to give it the size its layout asked for. Right after a window is
// shown, GTK may lay it out first at a size it then replaces. A scrolled
// window's sizer fills its virtual size and is left out.
inline bool SizesSettling(wxWindow* window) {
    if (!window->IsShown()) return false;
    if (wxSizer* sizer = window->GetSizer(); sizer && !dynamic_cast<wxScrollHelperBase*>(window)) {
        const wxSize least = sizer->GetMinSize();
        const wxSize has = window->GetClientSize();
        if (has.x < least.x || has.y < least.y) return true;
    }
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel() && SizesSettling(child)) return true;
    return false;
}

// Whether the widget has less room than its content's least size.
inline bool GrowthPending(GtkWidget* widget) {
    int width = 0, height = 0;
    gtk_widget_get_preferred_width(widget, &width, nullptr);
    gtk_widget_get_preferred_height(widget, &height, nullptr);
    return gtk_widget_get_allocated_width(widget) < width || gtk_widget_get_allocated_height(widget) < height;
}

inline void CollectWindows(wxWindow* window, std::vector<std::string>& cut) {
    if (!window->IsShown()) return;
    if (auto* grid = dynamic_cast<wxGrid*>(window)) CollectGrid(grid, cut);
    if (auto* list = dynamic_cast<wxListCtrl*>(window)) CollectList(list, cut);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) CollectWindows(child, cut);
}

}  // namespace textfit

// Every cut text of the window (shown and laid out), one line each.
inline std::vector<std::string> CutTexts(wxWindow* window) {
    std::vector<std::string> cut;
    textfit::CollectWindows(window, cut);
    textfit::LaidOutWidths laidOut;
    textfit::CollectLaidOut(window, laidOut);
    if (GtkWidget* widget = window->GetHandle()) textfit::CollectLabels(widget, laidOut, cut);
    return cut;
}

// Fails the running test with the cut texts of every window a window test shows.
class CTextFitWatch : public CShownWindowWatch {
public:
    int FilterEvent(wxEvent& event) override {
        if (event.GetEventType() == wxEVT_DESTROY) m_tries.erase(dynamic_cast<wxWindow*>(event.GetEventObject()));
        return CShownWindowWatch::FilterEvent(event);
    }

protected:
    bool Check(wxWindow* window, std::vector<std::string>& found) override {
        if (IsGtkOwn(window)) return true;
        if (gtk_widget_get_allocated_width(window->GetHandle()) <= 1 || textfit::FitPending(window))
            return false;  // not laid out yet
        // A window whose content has grown past it waits for the size it
        // asked for (from the window manager); laid out before, its content
        // would be squeezed below its least size.
        if (textfit::GrowthPending(window->GetHandle()) && ++m_tries[window] < kMaxTries) return false;
        // GTK gives the controls their new sizes when it next lays the
        // window out; before a script's step that may not have happened.
        if (GTK_IS_CONTAINER(window->GetHandle())) gtk_container_check_resize(GTK_CONTAINER(window->GetHandle()));
        // Still settling: looked at again later, but not for ever (a label
        // that never gets its size is measured as it stands).
        if ((textfit::LabelsSettling(window) || textfit::SizesSettling(window)) && ++m_tries[window] < kMaxTries)
            return false;
        m_tries.erase(window);
        found = CutTexts(window);
        return true;
    }
    const char* What() const override { return "cut in"; }

private:
    // The dialogs that GTK lays out itself (file and folder choosers, message boxes).
    static bool IsGtkOwn(wxWindow* window) {
        return dynamic_cast<wxFileDialogBase*>(window) || dynamic_cast<wxDirDialogBase*>(window) ||
               dynamic_cast<wxMessageDialogBase*>(window);
    }

    static constexpr int kMaxTries = 1000;
    std::map<wxWindow*, int> m_tries;
};
