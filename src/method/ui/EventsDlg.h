// The timed events of a method's peak marking: the list that edits them in
// place ("События"), the dialog that enters one event ("Добавить
// событие...") and the dialog that enters an event over a time range chosen
// on a chromatogram ("Добавить событие"), whose caller turns it into a pair.
#pragma once
#include <wx/dialog.h>

#include "method/CompEvent.h"

class wxChoice;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

// "Добавить событие...": a kind, its start time and, for kinds 4 to 10, a value.
class AddEvent : public wxDialog {
public:
    enum : int { IDD = 292, IDC_KIND = 2329, IDC_VALUE = 2213, IDC_CAPTION = 2335, IDC_START = 2334 };
    explicit AddEvent(wxWindow* parent);

    // The event the dialog enters (text by kind, value only for kinds 4 to 10).
    CompEvent GetEvent() const { return WEvents::MakeEvent(m_nKind, m_dStart, m_dValue); }

    int m_nKind = 0;
    double m_dValue = 0;
    wxString m_strCaption;
    double m_dStart = 0;

private:
    // Takes the kind, then enables and titles the value by it.
    void UpdateCaption();
};

// "Добавить событие": one of ten entries over a time range; the caller sets
// the start and end times before showing it.
class AddEvent2 : public wxDialog {
public:
    enum : int { IDD = 310, IDC_ENTRY = 2341, IDC_END = 2336, IDC_VALUE = 2213, IDC_CAPTION = 2335, IDC_START = 2334 };
    explicit AddEvent2(wxWindow* parent);

    int m_nEntry = 0;
    double m_dEnd = 0;
    double m_dValue = 0;
    wxString m_strCaption;
    double m_dStart = 0;

private:
    void OnInit(wxInitDialogEvent& event);
    void UpdateCaption();
};

// "События": the list of a method's timed events, edited in place.
class CEventsDlg : public wxDialog {
public:
    enum : int { IDD = 290, IDC_LIST = 2330, IDC_ADD = 2333, IDC_DELETE = 2331, IDC_CHANGE = 2339 };
    CEventsDlg(wxWindow* parent, WEvents& events);

    // Sorts the events, then shows one line per event.
    void FillList();
    wxListBox* GetList() const { return m_list; }

    void OnAdd();
    void OnDelete();
    void OnChange();

private:
    WEvents& m_events;
    wxListBox* m_list;
};
