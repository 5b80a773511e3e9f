// The windows that edit a method's device blocks belong to the instrument
// (the gas chromatograph's settings sheet in its method-editing mode) and to
// the detector (its settings dialog); the acquisition page of the method
// editor reaches them through these two hooks, which those windows install.
// An editor edits the settings in place and returns true when the user
// confirmed them. Without an installed editor the page cannot create or
// edit that block (it can still delete it).
#pragma once
#include <functional>

class wxWindow;
class CQuarlenSettings;
class EHDSettings;

using InstrumentBlockEditor = std::function<bool(wxWindow* parent, CQuarlenSettings& settings)>;
using DetectorBlockEditor = std::function<bool(wxWindow* parent, EHDSettings& settings)>;

// Install an editor (an empty one removes it); each returns the previous one.
InstrumentBlockEditor SetInstrumentBlockEditor(InstrumentBlockEditor editor);
DetectorBlockEditor SetDetectorBlockEditor(DetectorBlockEditor editor);
const InstrumentBlockEditor& GetInstrumentBlockEditor();
const DetectorBlockEditor& GetDetectorBlockEditor();
