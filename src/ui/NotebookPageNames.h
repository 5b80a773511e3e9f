// The toolkit's notebook pages as the assistive technologies (a screen
// reader, any AT-SPI client) see them go. When a page leaves its notebook,
// GTK 3 tells them the page is gone and, in doing so, asks the notebook for
// the tab of the page that has already left it: a critical warning on the
// standard error for every page of every sheet or document window closed
// while such a client listens. Installed once, a page leaving a notebook
// keeps the name its tab gave it and is told gone while the notebook shows no
// tabs (so that nothing asks for its tab).
#pragma once

void KeepNotebookPageNames();
