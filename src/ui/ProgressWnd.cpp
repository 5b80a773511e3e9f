/*
 * Shows a small floating frame with a text, a gauge and a cancel button while the caller works in
 * its own code, not in an event loop. The caller creates the frame, moves the gauge through SetPos
 * and its relatives, and calls PeekAndPump regularly, which lets clicks and keys arrive. The
 * button, Esc and, after CancelAtOnce, the close box and Esc in the main window end in OnCancel,
 * which sets m_bCancelled. The child pointers are valid only while m_pWnd is set; OnWindowGone
 * clears them together, whoever destroys the frame. DestroyWindow also gives back a main window
 * that GoModal disabled.
 */
#include "ui/ProgressWnd.h"

#include <algorithm>
#include <cstdarg>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/arrstr.h>

#include "base/ControlMath.h"
#include "base/NumberFormat.h"
#include "base/SettingsStore.h"

namespace {

constexpr int kWidth = 390;   // of the text area
constexpr int kMargin = 10;
// Counted in characters after the UTF-8 text is decoded, not in bytes.
constexpr size_t kMaxText = 511;

// One key for all windows of this class: a persistent one opens where the last persistent one was
// closed.
wxString PositionKey() { return wxString(kTalveroKey) + "\\Settings"; }

// GetMetric gives -1 where the desktop has no such metric; 2 pixels then stand in for it.
int EdgeMetric(wxSystemMetric metric, wxWindow* w) {
    const int v = wxSystemSettings::GetMetric(metric, w);
    return v > 0 ? v : 2;
}

int TextWidth(const wxWindow* window, const wxString& text) { return window->GetTextExtent(text).x; }

// The text with every line that is wider than the room broken into lines that fit.
wxString BreakLongLines(const wxWindow* window, const wxString& text, int room) {
    wxString result;
    // The '\0' turns off wxSplit's escape character, by default a backslash, so that paths in the
    // text stay whole.
    const wxArrayString lines = wxSplit(text, '\n', '\0');
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) result += '\n';
        wxString line;
        for (const wxUniChar c : lines[i]) {
            // Breaks between characters, not words. The empty test leaves at least one character
            // on a line even when that alone is wider than the room, so no empty lines are made.
            if (!line.empty() && TextWidth(window, line + c) > room) {
                result += line + '\n';
                line.clear();
            }
            line += c;
        }
        result += line;
    }
    return result;
}

}  // namespace

CProgressWnd::CProgressWnd() = default;

CProgressWnd::CProgressWnd(wxWindow* parent, const wxString& title, bool smooth) : m_strTitle(title) {
    Create(parent, title, smooth);
}

// Destroying the object while modal also enables the main window again, through DestroyWindow.
CProgressWnd::~CProgressWnd() { DestroyWindow(); }

wxWindow* CProgressWnd::MainWindow() { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; }

// Returns true without touching title or style when the window already exists.
bool CProgressWnd::Create(wxWindow* parent, const wxString& title, bool smooth) {
    if (m_pWnd) return true;
    m_strTitle = title;
    if (!parent) parent = MainWindow();
    auto* frame = new wxFrame();
    long style = wxCAPTION | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW;
    if (parent) style |= wxFRAME_FLOAT_ON_PARENT;
    if (!frame->Create(parent, wxID_ANY, title, wxPoint(0, 0), wxSize(kWidth, 130), style)) {
        // No native window was made, so a plain delete is right here; once created, the frame goes
        // through Destroy.
        delete frame;
        return false;
    }
    m_pWnd = frame;
    frame->Bind(wxEVT_DESTROY, &CProgressWnd::OnWindowDestroy, this);
    frame->Bind(wxEVT_CHAR_HOOK, &CProgressWnd::OnCharHook, this);
    frame->SetCursor(wxCursor(wxCURSOR_ARROWWAIT));

    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    const wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_pText = new wxStaticText(panel, ID_TEXT, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    // A gauge needs a range of at least 1, even when both bounds are equal.
    m_pBar = new wxGauge(panel, ID_BAR, std::max(m_nUpper - m_nLower, 1), wxDefaultPosition, wxDefaultSize,
                         wxGA_HORIZONTAL | (smooth ? wxGA_SMOOTH : 0));
    m_pCancel = new wxButton(panel, ID_CANCEL, m_strCancelLabel);
    m_pText->SetFont(font);
    m_pCancel->SetFont(font);
    m_pCancel->Bind(wxEVT_BUTTON, &CProgressWnd::OnCancelClick, this);
    Layout();
    // Comes after Layout because centring needs the final size.
    RestorePosition();
    Show();
    return true;
}

// Text on top, below it the bar with the button at its right, ending flush with the text. With a
// text 390 wide and a button 80 wide, the button starts at 10 + 390 - 80 = 320, the bar is 320 -
// 10 - 10 = 300 wide and the client area 410. The text area never gets narrower than kWidth or
// lower than m_nTextLines lines.
void CProgressWnd::Layout() {
    wxWindow* panel = m_pText->GetParent();
    const int ex = EdgeMetric(wxSYS_EDGE_X, m_pWnd);
    const int ey = EdgeMetric(wxSYS_EDGE_Y, m_pWnd);
    const wxArrayString lines = wxSplit(m_pText->GetLabelText(), '\n', '\0');
    int width = kWidth;
    for (const wxString& line : lines) width = std::max(width, TextWidth(m_pText, line));
    const int lineCount = std::max(m_nTextLines, static_cast<int>(lines.size()));
    const wxRect text(kMargin, kMargin, width, m_pText->GetTextExtent("M").y * lineCount);

    wxSize button = m_pCancel->GetTextExtent(m_strCancelLabel + "  ");
    button.x += 4 * ex;
    button.y += 3 * ey;
    button.IncTo(m_pCancel->GetBestSize());  // never below what the desktop's button needs
    const wxRect cancel(text.GetRight() + 1 - button.x, text.GetBottom() + 1 + kMargin, button.x, button.y);
    const wxRect bar(text.x, cancel.y + ey, cancel.x - kMargin - text.x, cancel.height - 2 * ey);

    m_pText->SetSize(text);
    m_pCancel->SetSize(cancel);
    m_pBar->SetSize(bar);
    const wxSize client(text.width + 2 * kMargin, text.height + button.y + 3 * kMargin);
    panel->SetSize(client);
    m_pWnd->SetClientSize(client);
}

void CProgressWnd::RestorePosition() {
    int x = -1, y = -1;
    if (m_bPersistent) {
        CRegKey key;
        if (key.Open(CSettingsStore::User(), PositionKey())) {
            x = static_cast<int>(RegReadDword(key, "X", static_cast<uint32_t>(-1)));
            y = static_cast<int>(RegReadDword(key, "Y", static_cast<uint32_t>(-1)));
        }
    }
    // A missing value reads as -1 and centres the window, as does a point on no connected display.
    if (x < 0 || y < 0 || wxDisplay::GetFromPoint(wxPoint(x, y)) == wxNOT_FOUND)
        m_pWnd->Centre();
    else
        m_pWnd->Move(x, y);
}

void CProgressWnd::SavePosition() {
    const wxPoint pos = m_pWnd->GetPosition();
    CRegKey key;
    if (!key.Create(CSettingsStore::User(), PositionKey())) return;
    RegWriteDword(key, "X", static_cast<uint32_t>(pos.x));
    RegWriteDword(key, "Y", static_cast<uint32_t>(pos.y));
}

// Does not block: it disables the main window and returns, and the caller goes on working.
// DestroyWindow must follow, since nothing else here enables the main window again.
bool CProgressWnd::GoModal(const wxString& title, bool smooth) {
    wxWindow* main = MainWindow();
    if (!m_pWnd && !Create(main, title, smooth)) return false;
    if (main && main != m_pWnd) {
        main->Disable();
        m_pDisabledMain = main;
    }
    m_pWnd->Enable();
    m_bModal = true;
    return true;
}

// Has no effect before the window exists.
void CProgressWnd::SetRange(int lower, int upper, int step) {
    if (!m_pWnd) return;
    m_pBar->SetRange(std::max(upper - lower, 1));
    m_nLower = lower;
    m_nUpper = upper;
    m_nStep = step;
}

int CProgressWnd::SetStep(int step) {
    const int old = m_nStep;
    m_nStep = step;
    return old;
}

// Shows a hidden window again and returns the previous position. The gauge counts from 0: with the
// range 10 to 60, position 35 sets it to 25 of 50. Positions outside the range are clamped for the
// gauge, but m_nPos keeps them.
int CProgressWnd::SetPos(int position) {
    if (!m_pWnd) return m_nPos;
    Show();
    const int old = m_nPos;
    m_nPos = position;
    const int percent = ProgressPercent(position, m_nLower, m_nUpper);
    // The title is set only when the percentage changes, which spares the window system work in
    // tight loops.
    if (percent != m_nShownPercent) {
        m_nShownPercent = percent;
        m_pWnd->SetTitle(ProgressCaption(m_strTitle, percent));
    }
    m_pBar->SetValue(std::clamp(position - m_nLower, 0, m_pBar->GetRange()));
    return old;
}

int CProgressWnd::OffsetPos(int delta) { return m_pWnd ? SetPos(m_nPos + delta) : m_nPos; }

int CProgressWnd::StepIt() { return m_pWnd ? SetPos(m_nPos + m_nStep) : m_nPos; }

void CProgressWnd::SetText(const char* format, ...) {
    if (!m_pWnd) return;
    va_list args;
    va_start(args, format);
    const std::string utf8 = VFormatCStd(format, args);
    va_end(args);
    wxString text = wxString::FromUTF8(utf8.c_str());
    if (text.length() > kMaxText) text.Truncate(kMaxText);
    text.Replace("\r\n", "\n");
    // Lines may take nine tenths of the display less the margins: 1920 * 9 / 10 - 20 = 1708 pixels
    // on a 1920 wide one.
    const int screen = wxDisplay(m_pWnd).GetClientArea().width;
    // SetLabelText, unlike SetLabel, shows an ampersand as it is.
    m_pText->SetLabelText(BreakLongLines(m_pText, text, std::max(kWidth, screen * 9 / 10 - 2 * kMargin)));
    Layout();
}

void CProgressWnd::Clear() {
    m_nPos = 0;
    m_bCancelled = false;
    if (!m_pWnd) return;
    m_pText->SetLabelText(wxString());
    m_pBar->SetValue(0);
    m_pWnd->Refresh();
    m_pWnd->Update();
}

void CProgressWnd::Show() {
    if (!m_pWnd || m_pWnd->IsShown()) return;
    // Leaves the keyboard focus where it is. Update paints at once, as the busy caller may not
    // return to the event loop soon.
    m_pWnd->ShowWithoutActivating();
    m_pWnd->Refresh();
    m_pWnd->Update();
}

void CProgressWnd::Hide() {
    if (m_pWnd && m_pWnd->IsShown()) m_pWnd->Hide();
}

// Without CancelAtOnce an Esc is only noted; PeekAndPump decides after its Yield whether it
// cancels.
void CProgressWnd::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE)
        event.Skip();
    else if (m_bCancelOnEsc)
        OnCancel();
    else
        m_bEscSeen = true;
}

void CProgressWnd::PeekAndPump(bool cancelOnEsc) {
    if (m_bModal && m_pWnd && m_pCancel) {
        const wxWindow* focus = wxWindow::FindFocus();
        if (!focus || wxGetTopLevelParent(const_cast<wxWindow*>(focus)) != m_pWnd) m_pCancel->SetFocus();
    }
    if (m_bCancelled || !wxTheApp) return;
    m_bEscSeen = false;
    // With true, a call from inside another Yield returns quietly instead of raising an error.
    wxTheApp->Yield(true);
    // A click on the button during the Yield may have cancelled already; OnCancel must not run
    // twice for it.
    if (m_bEscSeen && cancelOnEsc && !m_bCancelled) OnCancel();
    m_bEscSeen = false;
}

void CProgressWnd::OnCancelClick(wxCommandEvent&) { OnCancel(); }

void CProgressWnd::CancelAtOnce(std::function<void()> onCancel) {
    m_bCancelOnEsc = true;
    m_onCancel = std::move(onCancel);
    if (!m_pWnd) return;
    // OnClose neither skips nor destroys, so the close box leaves the frame's fate to OnCancel:
    // hidden, or destroyed when modal.
    m_pWnd->Bind(wxEVT_CLOSE_WINDOW, &CProgressWnd::OnClose, this);
    // The keys go on to the window that had the focus, the main window's
    // mostly: an Esc there (not in a dialog of its own) is meant for this one.
    wxWindow* main = MainWindow();
    if (main && main != m_pWnd && !m_pWatchedMain) {
        main->Bind(wxEVT_CHAR_HOOK, &CProgressWnd::OnMainCharHook, this);
        m_pWatchedMain = main;
    }
}

void CProgressWnd::OnMainCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && m_pWnd && m_pWnd->IsShown() && !m_bCancelled)
        OnCancel();
    else
        event.Skip();
}

void CProgressWnd::StopWatchingMain() {
    if (m_pWatchedMain) m_pWatchedMain->Unbind(wxEVT_CHAR_HOOK, &CProgressWnd::OnMainCharHook, this);
    m_pWatchedMain = nullptr;
}

void CProgressWnd::OnClose(wxCloseEvent&) { OnCancel(); }

// The callback runs while the window still exists and may itself destroy it, hence the new test of
// m_pWnd afterwards. When modal, the frame goes but m_bModal stays set, so that DestroyWindow
// still enables the main window.
void CProgressWnd::OnCancel() {
    m_bCancelled = true;
    StopWatchingMain();
    if (m_onCancel) m_onCancel();
    Hide();
    if (m_bModal && m_pWnd) {
        wxFrame* w = m_pWnd;
        OnWindowGone();
        w->Destroy();
    }
    if (wxWindow* main = MainWindow()) main->Raise();
}

// The position is saved first, while m_pWnd is valid. Returns false when there was no window, yet
// ends the modal state even then.
bool CProgressWnd::DestroyWindow() {
    if (m_pWnd && m_bPersistent) SavePosition();
    if (m_bModal) {
        m_bModal = false;
        if (m_pDisabledMain) m_pDisabledMain->Enable();
        m_pDisabledMain = nullptr;
    }
    if (!m_pWnd) return false;
    wxFrame* w = m_pWnd;
    OnWindowGone();
    w->Destroy();
    return true;
}

// Destroy events of child windows travel up to the frame too; only the frame's own one counts.
void CProgressWnd::OnWindowDestroy(wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == m_pWnd) OnWindowGone();
    event.Skip();
}

// Destroy deletes a frame later, at idle time, so it can outlive this object: the handlers bound
// to this must be off before then. A second call does no harm, as the pointers are null.
void CProgressWnd::OnWindowGone() {
    StopWatchingMain();
    if (m_pWnd) {
        m_pWnd->Unbind(wxEVT_DESTROY, &CProgressWnd::OnWindowDestroy, this);
        m_pWnd->Unbind(wxEVT_CHAR_HOOK, &CProgressWnd::OnCharHook, this);
        m_pWnd->Unbind(wxEVT_CLOSE_WINDOW, &CProgressWnd::OnClose, this);
    }
    if (m_pCancel) m_pCancel->Unbind(wxEVT_BUTTON, &CProgressWnd::OnCancelClick, this);
    m_pWnd = nullptr;
    m_pText = nullptr;
    m_pBar = nullptr;
    m_pCancel = nullptr;
}
