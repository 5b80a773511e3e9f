// Where the program's own files lie: the report templates ("Templates"), the
// style sheets of the HTML reports ("install/_Templates"), the help pages
// ("Help"), the sounds and the plug-ins. They are found from the program file
// itself, never from the folder the program was started in:
//  - an installed program (<prefix>/bin/talvero) has them in
//    <prefix>/share/talvero, where the build's install step puts them;
//  - a program run from its build (<build>/bin/talvero, the test programs in
//    <build>/tests) has them in the build folder, which the build fills.
#pragma once
#include <wx/string.h>

// The running program's file (symbolic links resolved); empty when the
// system cannot tell.
wxString RunningProgramFile();

// The folder of the program's own files for the program file given.
wxString ProgramFilesFolderOf(const wxString& programFile);

// The folder of the running program's own files.
wxString ProgramFilesFolder();
