// A device kind registered by a test for its lifetime, with its settings
// window when given; the table's entry and window of that kind before it
// come back afterwards.
#pragma once
#include <memory>
#include <utility>

#include "devices/DeviceKinds.h"

class CKindScope {
public:
    template <class Device>
    static CKindScope Of(int kind, const char* name, DeviceSettingsWindow window = {}) {
        return CKindScope({kind, wxString::FromUTF8(name), true, [] { return std::make_unique<Device>(); }},
                          std::move(window));
    }
    explicit CKindScope(CDeviceKindInfo info, DeviceSettingsWindow window = {}) : m_kind(info.kind) {
        m_old = GetDeviceKinds().Register(std::move(info));
        m_oldWindow = GetDeviceKinds().SetSettingsWindow(m_kind, std::move(window));
    }
    CKindScope(CKindScope&& other) noexcept
        : m_kind(std::exchange(other.m_kind, -1)), m_old(std::move(other.m_old)), m_oldWindow(std::move(other.m_oldWindow)) {}
    ~CKindScope() {
        if (m_kind < 0) return;
        CDeviceKinds& kinds = GetDeviceKinds();
        kinds.Unregister(m_kind);
        if (m_old.kind >= 0) kinds.Register(m_old);
        kinds.SetSettingsWindow(m_kind, m_oldWindow);
    }
    CKindScope(const CKindScope&) = delete;
    CKindScope& operator=(const CKindScope&) = delete;

private:
    int m_kind;
    CDeviceKindInfo m_old;
    DeviceSettingsWindow m_oldWindow;
};
