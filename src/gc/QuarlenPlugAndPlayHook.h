// The plug-and-play run that the settings command offers when the user
// cancels the loading of the instrument's parameters (perhaps the
// instrument's composition changed). The driver's plug-and-play sequence is
// installed here at start-up; without one the question is still asked and a
// Yes runs nothing.
#pragma once
#include <functional>

#include <wx/string.h>

class CQuarlen;

// Runs plug-and-play on the driver; startLine is the work log's line that
// opens the run. Its result is the sequence's own.
using QuarlenPlugAndPlayRunner = std::function<int(CQuarlen& device, const wxString& startLine)>;

// Installs the runner (an empty one removes it); the previous one.
QuarlenPlugAndPlayRunner SetQuarlenPlugAndPlayRunner(QuarlenPlugAndPlayRunner runner);
const QuarlenPlugAndPlayRunner& GetQuarlenPlugAndPlayRunner();
