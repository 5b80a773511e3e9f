// Message boxes of the program. Core code asks its questions through this
// service; the application installs the window implementation at start-up and
// tests install a scripted one, so no test needs a window to answer a prompt.
#pragma once
#include <functional>
#include <vector>
#include <wx/string.h>

// Button sets, icons and answers with the values of the Windows message box,
// which the Parts use.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_TYPEMASK = 0x0F,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON2 = 0x100,  // the second button (No, Cancel) is the default
};
enum : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class IPromptService {
public:
    virtual ~IPromptService() = default;
    // Shows text under the caption (the program's title "Талверо" when the
    // caller gives none); style already has its icon.
    virtual int Show(const wxString& text, unsigned style, const wxString& caption) = 0;
    // Sounds the signal of a refused action; type is the icon of its sound
    // (MB_ICONWARNING: the exclamation).
    virtual void Beep(unsigned type) { (void)type; }
};

// Installs the service (nullptr restores the headless default, which writes
// the text to stderr and answers OK, Cancel or No: never the bolder answer).
void SetPromptService(IPromptService* service);
IPromptService* GetPromptService();

// The application's message box: adds the warning icon to a box without one.
// caption: the caller's ("Предупреждение" ...); empty for the program's title.
int TalveroMessageBox(const wxString& text, unsigned style = MB_OK, const wxString& caption = wxString());
int TalveroMessageBox(int stringId, unsigned style = MB_OK);

// The signal of an action refused without a message (a missing selection, a
// value that does not read): the exclamation sound unless told otherwise.
void MessageBeep(unsigned type = MB_ICONWARNING);

// The default answer of a box of that style when nobody can be asked.
int DefaultAnswer(unsigned style);

// A prompt service for tests: records every prompt and answers with the
// answers queued, or with the given fallback when the queue is empty.
class CScriptedPrompt : public IPromptService {
public:
    struct Asked {
        wxString text;
        unsigned style;
        wxString caption;  // empty: the program's title
    };
    int Show(const wxString& text, unsigned style, const wxString& caption) override;
    void Beep(unsigned type) override {
        (void)type;
        ++m_nBeeps;
    }
    // The beeps sounded since the start or the last Clear.
    int Beeps() const { return m_nBeeps; }
    void Queue(int answer) { m_answers.push_back(answer); }
    void SetFallback(std::function<int(unsigned)> f) { m_fallback = std::move(f); }
    const std::vector<Asked>& Prompts() const { return m_prompts; }
    // The texts of the prompts, in their order.
    std::vector<wxString> Texts() const {
        std::vector<wxString> texts;
        for (const Asked& p : m_prompts) texts.push_back(p.text);
        return texts;
    }
    void Clear() {
        m_prompts.clear();
        m_answers.clear();
        m_nBeeps = 0;
    }

private:
    std::vector<Asked> m_prompts;
    std::vector<int> m_answers;
    std::function<int(unsigned)> m_fallback;
    int m_nBeeps = 0;
};

// Installs a service for the lifetime of a scope.
class CPromptScope {
public:
    explicit CPromptScope(IPromptService* s) : m_old(GetPromptService()) { SetPromptService(s); }
    ~CPromptScope() { SetPromptService(m_old); }
    CPromptScope(const CPromptScope&) = delete;
    CPromptScope& operator=(const CPromptScope&) = delete;

private:
    IPromptService* m_old;
};
