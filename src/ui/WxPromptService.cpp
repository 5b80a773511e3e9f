/*
 * Shows modal message boxes for calls from the main thread and from others. The MB_ style bits are
 * mapped to a wxMessageDialog and its result back to an ID code. Off the main thread, Show queues
 * the dialog on the GUI event loop and blocks until a promise delivers the answer or the loop has
 * stopped.
 */
#include "ui/WxPromptService.h"

#include <chrono>
#include <future>
#include <memory>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include "base/StringTable.h"

namespace {

int ShowOnGuiThread(const wxString& text, unsigned style, const wxString& caption) {
    long wxStyle = 0;
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL: wxStyle = wxOK | wxCANCEL; break;
        case MB_YESNO: wxStyle = wxYES_NO; break;
        case MB_YESNOCANCEL: wxStyle = wxYES_NO | wxCANCEL; break;
        default: wxStyle = wxOK; break;
    }
    switch (style & MB_ICONMASK) {
        case MB_ICONERROR: wxStyle |= wxICON_ERROR; break;
        case MB_ICONQUESTION: wxStyle |= wxICON_QUESTION; break;
        case MB_ICONINFORMATION: wxStyle |= wxICON_INFORMATION; break;
        default: wxStyle |= wxICON_WARNING; break;
    }
    // The second button is Cancel in an OK/Cancel box and No in a box with Yes and No.
    if (style & MB_DEFBUTTON2) wxStyle |= (style & MB_TYPEMASK) == MB_OKCANCEL ? wxCANCEL_DEFAULT : wxNO_DEFAULT;
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxMessageDialog dlg(parent, text, caption.empty() ? LoadStr(IDR_MAINFRAME_CAPTION) : caption, wxStyle);
    if ((style & MB_TYPEMASK) == MB_YESNO || (style & MB_TYPEMASK) == MB_YESNOCANCEL)
        dlg.SetYesNoLabels(LoadStr(320), LoadStr(321));
    if ((style & MB_TYPEMASK) == MB_OKCANCEL || (style & MB_TYPEMASK) == MB_YESNOCANCEL)
        dlg.SetOKCancelLabels(wxID_OK, wxString::FromUTF8("Отмена"));
    switch (dlg.ShowModal()) {
        case wxID_YES: return IDYES;
        case wxID_NO: return IDNO;
        case wxID_CANCEL: return IDCANCEL;
        default: return IDOK;
    }
}

}  // namespace

int CWxPromptService::Show(const wxString& text, unsigned style, const wxString& caption) {
    // Without an application object there is no event queue to post to, so the calling thread
    // shows the box itself.
    if (wxThread::IsMain() || !wxTheApp) return ShowOnGuiThread(text, style, caption);
    // A device thread waits for the operator's answer; when the program's
    // event loop has ended the box will never be shown, and the thread gets
    // the cautious default answer instead of waiting forever.
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> answered = answer->get_future();
    // The shared pointer keeps the promise alive: if Show has already given up waiting, the queued
    // call may still run and set an answer that nobody reads.
    wxTheApp->CallAfter([answer, text, style, caption] { answer->set_value(ShowOnGuiThread(text, style, caption)); });
    // wait_for returns as soon as the answer is there; the 100 ms only set how often the loop is
    // checked.
    while (answered.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (!wxTheApp || !wxTheApp->IsMainLoopRunning()) return DefaultAnswer(style);
    return answered.get();
}

void CWxPromptService::Beep(unsigned type) {
    (void)type;
    if (wxThread::IsMain()) wxBell();
}
