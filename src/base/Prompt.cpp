/*
 * Routes message boxes and beeps to whichever prompt service is installed and passes its answer
 * back. With none installed, a box becomes one line on stderr and DefaultAnswer picks its cautious
 * reply, while a beep is dropped.
 */
#include "base/Prompt.h"

#include <atomic>
#include <cstdio>

#include "base/StringTable.h"

namespace {

// Not owned: a service must outlive its installation.
std::atomic<IPromptService*> g_service{nullptr};

}  // namespace

void SetPromptService(IPromptService* service) { g_service.store(service); }
IPromptService* GetPromptService() { return g_service.load(); }

int DefaultAnswer(unsigned style) {
    // The mask drops the icon and default-button bits: 0x104 & 0x0F is 0x04, so the answer is
    // IDNO.
    switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
        case MB_YESNOCANCEL:
            return IDCANCEL;
        case MB_YESNO:
            return IDNO;
        default:
            return IDOK;
    }
}

int TalveroMessageBox(const wxString& text, unsigned style, const wxString& caption) {
    if ((style & MB_ICONMASK) == 0) style |= MB_ICONWARNING;
    // One load serves both the null test and the call, so a concurrent swap cannot slip a null
    // between them.
    if (IPromptService* s = g_service.load()) return s->Show(text, style, caption);
    const wxString title = caption.empty() ? LoadStr(IDR_MAINFRAME_CAPTION) : caption;
    std::fprintf(stderr, "%s: %s\n", title.utf8_str().data(), text.utf8_str().data());
    return DefaultAnswer(style);
}

void MessageBeep(unsigned type) {
    if (IPromptService* s = g_service.load()) s->Beep(type);
}

int TalveroMessageBox(int stringId, unsigned style) { return TalveroMessageBox(LoadStr(stringId), style); }

int CScriptedPrompt::Show(const wxString& text, unsigned style, const wxString& caption) {
    m_prompts.push_back({text, style, caption});
    if (!m_answers.empty()) {
        const int a = m_answers.front();
        m_answers.erase(m_answers.begin());
        return a;
    }
    return m_fallback ? m_fallback(style) : DefaultAnswer(style);
}
