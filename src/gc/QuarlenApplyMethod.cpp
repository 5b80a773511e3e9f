// Applying a method's instrument block to the gas chromatograph.
#include <string>

#include "base/MessageFlashing.h"
#include "base/NumberFormat.h"
#include "devices/ADCChannel.h"
#include "gc/Quarlen.h"
#include "gc/QuarlenSettingsTransfer.h"
#include "method/MethodSheet.h"

// Without a channel there is no method to announce or load, yet the instrument still goes into the
// preparing state.
void CQuarlen::ApplyMethod(CADCChannel* channel) {
    if (channel) {
        const wxString method = channel->GetMethodPath();
        const std::string name = method.utf8_string();
        const std::string device = GetDisplayName().utf8_string();
        GetMessages().AddMessage(MessageFlashing::Info, FormatC("Запущен метод %s на приборе %s на канале %d",
                                                                name.c_str(), device.c_str(), channel->GetIndex() + 1));
        if (channel->GetLoadDevSettings() && !method.empty()) {
            // Recorded before the attempt, so the name is kept even when the method cannot be
            // applied.
            SetLastLoadMethod(method);
            if (ApplyMethodByName(method))
                GetMessages().AddMessage(MessageFlashing::Info, FormatC("Загружены новые параметры в прибор %s из метода %s",
                                                                        device.c_str(), name.c_str()));
        }
    }
    SetState(StatePreparing);
}

// Gives 1 once the settings have been passed to the device and the hook has run, 0 when the name
// is refused, the sheet does not load or it has no block for this instrument.
int CQuarlen::ApplyMethodByName(const wxString& name) {
    // A name from another program becomes a file only inside the methods folder.
    if (MethodFilePath(name).empty()) {
        GetMessages().AddMessage(MessageFlashing::Warning, RefusedNameText(name));
        return 0;
    }
    CMethodSheet sheet;
    if (!sheet.LoadMethod(name)) return 0;
    CQuarlenSettings* block = sheet.GetDeviceSettings();
    if (!block) return 0;
    CQuarlenSheetCore core(*block);
    core.BindDevice(this);
    core.PagesToDeviceNoService();
    // The hook runs with the lock held, so it must not call SetReloadHook: the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(m_reloadLock);
    if (m_reloadHook) m_reloadHook();
    return 1;
}

// Waits for a hook that is running, so once this returns the previous one is no longer being
// called from ApplyMethodByName.
void CQuarlen::SetReloadHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_reloadLock);
    m_reloadHook = std::move(hook);
}
