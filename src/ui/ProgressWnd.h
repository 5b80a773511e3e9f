// A small window on top of the others that shows the progress of a long
// operation running on the GUI thread: a few lines of text, a bar, a Cancel
// button, and the percentage in its caption. The operation keeps the window
// alive by calling PeekAndPump between its steps and stops when Cancelled()
// turns true:
//
//   CProgressWnd progress(this, U("Загрузка"));
//   progress.GoModal("Progress");        // the main window is disabled meanwhile
//   progress.SetRange(0, 100, 1);
//   progress.SetText("Загрузка параметров из прибора...\r\n      Нажмите Esc или \"Отмена\" для выхода.");
//   while (...) {
//       progress.SetPos(done);
//       progress.PeekAndPump(true);       // true: Esc cancels
//       if (progress.Cancelled()) break;
//   }
//   progress.Hide();                      // the object's end closes the window
//
// The object outlives its window: without a window the operations change
// nothing (see each). The window's last position is kept in the user
// settings (key "Settings", values "X" and "Y").
#pragma once
#include <functional>

#include <wx/string.h>
#include <wx/weakref.h>

class wxButton;
class wxCloseEvent;
class wxCommandEvent;
class wxFrame;
class wxGauge;
class wxKeyEvent;
class wxStaticText;
class wxWindow;
class wxWindowDestroyEvent;

class CProgressWnd {
public:
    enum : int { ID_CANCEL = 10, ID_TEXT = 11, ID_BAR = 12 };

    CProgressWnd();
    // Stores the title, then Create.
    CProgressWnd(wxWindow* parent, const wxString& title, bool smooth = false);
    // DestroyWindow.
    virtual ~CProgressWnd();
    CProgressWnd(const CProgressWnd&) = delete;
    CProgressWnd& operator=(const CProgressWnd&) = delete;

    // Creates and shows the window owned by parent (null: the main window) at
    // its stored position (centred when there is none or it is off every
    // display). False when the window cannot be made.
    bool Create(wxWindow* parent, const wxString& title, bool smooth = false);
    // Creates the window when there is none (owned by the main window),
    // disables the main window until the window is destroyed (DestroyWindow or
    // the object's end) and works modal: the window takes the focus at each pump.
    bool GoModal(const wxString& title = "Progress", bool smooth = false);

    // With a window only: the bar's range and step (the stored range stays
    // 0 to 100, step 1, until a window exists).
    void SetRange(int lower, int upper, int step = 1);
    // Stores the step; the previous step.
    int SetStep(int step);
    // Without a window: the stored position, nothing changes. With one: shows
    // the window, stores the position, rewrites the caption "title [p%]" when
    // the percentage p (position × 100 / (upper − lower)) changed, moves the
    // bar; the previous position.
    int SetPos(int position);
    int OffsetPos(int delta);  // SetPos(position + delta)
    int StepIt();              // SetPos(position + step)
    // With a window: the text area shows the printf-style text (UTF-8 format
    // and %s arguments, C locale), cut at 511 characters.
    void SetText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Empties the text, puts the position to 0 and clears cancelled.
    void Clear();
    void Show();  // shows a hidden window without activating it
    void Hide();

    // Dispatches what is pending for the program's windows. cancelOnEsc: an
    // Esc pressed in the window meanwhile cancels.
    void PeekAndPump(bool cancelOnEsc = true);
    // For a window whose operation runs elsewhere and never pumps: Esc in the
    // window, and closing it, cancel at once, and OnCancel then tells
    // onCancel (when given). The window shows without taking the focus, so
    // Esc pressed in the main window cancels too while the window shows.
    void CancelAtOnce(std::function<void()> onCancel);
    bool Cancelled() const { return m_bCancelled; }
    // Cancel: sets cancelled and hides the window; when modal the window is
    // closed at once (the main window stays disabled until DestroyWindow or the
    // object's end); then the main window comes to the front.
    void OnCancel();
    // Saves the position (a window that exists), enables the main window again
    // when modal, destroys the window. False when there was no window.
    bool DestroyWindow();

    wxFrame* GetWindow() const { return m_pWnd; }
    const wxString& GetTitle() const { return m_strTitle; }

private:
    // Sizes the text area to its text (at least 4 lines of 390 pixels; a line
    // wider than the screen is broken), then the button, the bar and the window.
    void Layout();
    void RestorePosition();
    void SavePosition();
    void OnCharHook(wxKeyEvent& event);
    void OnMainCharHook(wxKeyEvent& event);
    void StopWatchingMain();
    void OnCancelClick(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnWindowDestroy(wxWindowDestroyEvent& event);
    void OnWindowGone();  // forgets the window and its controls
    static wxWindow* MainWindow();

    wxFrame* m_pWnd = nullptr;
    wxStaticText* m_pText = nullptr;
    wxGauge* m_pBar = nullptr;
    wxButton* m_pCancel = nullptr;
    wxWeakRef<wxWindow> m_pDisabledMain;  // the main window GoModal disabled
    wxWeakRef<wxWindow> m_pWatchedMain;   // the main window whose Esc cancels (CancelAtOnce)

    wxString m_strTitle = "Progress";
    wxString m_strCancelLabel = wxString::FromUTF8(" Отмена ");
    bool m_bCancelled = false;
    bool m_bModal = false;
    bool m_bPersistent = true;
    bool m_bEscSeen = false;
    bool m_bCancelOnEsc = false;
    std::function<void()> m_onCancel;
    int m_nPos = 0;
    int m_nShownPercent = 0;
    int m_nStep = 1;
    int m_nUpper = 100;
    int m_nLower = 0;
    int m_nTextLines = 4;
};
