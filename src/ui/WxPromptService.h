// The message-box service of the running program: a modal wxMessageDialog
// with the caption "Талверо". Safe to call from device threads: the box is
// shown on the GUI thread and the calling thread waits for the answer.
#pragma once
#include "base/Prompt.h"

class wxWindow;

class CWxPromptService : public IPromptService {
public:
    int Show(const wxString& text, unsigned style, const wxString& caption) override;
    void Beep(unsigned type) override;
};
