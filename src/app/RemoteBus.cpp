#include "app/RemoteBus.h"

#include <unistd.h>

#include <cstring>
#include <iterator>

#include <gio/gio.h>

#include "base/Logger.h"
#include "devices/ADCManager.h"
#include "devices/AcquisitionHost.h"

namespace {

// The eight requests, in the order they are compared.
constexpr RemoteMessage kRequests[] = {
    TalveroPrepareMessage,         TalveroConnectRequestMessage, TalveroStartRequestMessage,
    TalveroSignalRequestMessage,   TalveroSequenceRequestMessage, TalveroStreamRequestMessage,
    TalveroMethodRequestMessage,   TalveroAtmospherePressureRequestMessage,
};
static_assert(std::size(kRequests) == 8);

// How long the bus may take to answer the program's own calls.
constexpr int kCallTimeoutMs = 5000;

// RequestName: fail instead of waiting in the queue for the name.
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

// The user of a sender that the bus cannot name.
constexpr uint32_t kUnknownUser = 0xFFFFFFFFu;

std::string ErrorText(GError* error) { return error && error->message ? error->message : ""; }

}  // namespace

CRemoteBus::CRemoteBus(CADCManager& devices, CLogger* log) : m_devices(devices), m_log(log ? *log : GetLogger()) {}

CRemoteBus::~CRemoteBus() { Stop(); }

RemoteMessage CRemoteBus::RequestOfMember(const char* member) {
    if (!member) return RemoteMessageCount;
    for (RemoteMessage request : kRequests)
        if (std::strcmp(member, GetRemoteMessageName(request)) == 0) return request;
    return RemoteMessageCount;
}

bool CRemoteBus::Route(CADCManager& devices, RemoteMessage message, uint32_t wParam, int32_t lParam) {
    const int device = static_cast<int>(wParam);
    const int highDevice = static_cast<int>(wParam >> 8);
    const int lowChannel = static_cast<int>(wParam & 0xFF);
    switch (message) {
        case TalveroPrepareMessage: devices.OnPrepareRequest(device); return true;
        case TalveroConnectRequestMessage: devices.OnConnectRequest(device, lParam); return true;
        case TalveroStartRequestMessage: devices.OnStartRequest(device, lParam); return true;
        case TalveroSignalRequestMessage: devices.OnSignalRequest(device, lParam); return true;
        case TalveroSequenceRequestMessage: devices.OnSequenceRequest(highDevice, lowChannel, lParam); return true;
        case TalveroStreamRequestMessage: devices.OnStreamRequest(highDevice, lParam); return true;
        case TalveroMethodRequestMessage:
            devices.OnMethodRequest(highDevice, lowChannel, static_cast<uint32_t>(lParam));
            return true;
        case TalveroAtmospherePressureRequestMessage: devices.OnAtmospherePressureRequest(device); return true;
        default: return false;
    }
}

bool CRemoteBus::Start(CAcquisitionHost& host, const wxString& address, GMainContext* context) {
    Stop();
    GError* error = nullptr;
    gchar* busAddress = address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                                        : g_strdup(address.utf8_str().data());
    GDBusConnection* connection = nullptr;
    if (busAddress) {
        connection = g_dbus_connection_new_for_address_sync(
            busAddress,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(busAddress);
    }
    if (!connection) {
        m_log.Printf("! Сеансовая шина D-Bus недоступна, управление от других программ отключено: %s",
                     ErrorText(error).c_str());
        g_clear_error(&error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    // Subscribed before the name is asked for, so that no request addressed
    // to it is lost; the callbacks run in the context given.
    if (context) g_main_context_push_thread_default(context);
    for (size_t i = 0; i < std::size(kRequests); ++i)
        m_subscriptions[i] = g_dbus_connection_signal_subscribe(
            connection, nullptr, kInterface, GetRemoteMessageName(kRequests[i]), kPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &CRemoteBus::OnSignal, this, nullptr);
    if (context) g_main_context_pop_thread_default(context);
    m_pContext = context ? g_main_context_ref(context) : nullptr;

    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", kName, kDoNotQueue), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
        nullptr, &error);
    if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        m_bOwnsName = result == kPrimaryOwner || result == kAlreadyOwner;
    }
    g_clear_error(&error);

    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pConnection = connection;
    }
    host.SetBroadcastTransport(
        [this](RemoteMessage message, uint32_t wParam, int32_t lParam) { Emit(message, wParam, lParam); });
    m_pHost = &host;
    return true;
}

void CRemoteBus::Stop() {
    if (CAcquisitionHost* host = m_pHost.exchange(nullptr)) host->SetBroadcastTransport(nullptr);
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        std::swap(connection, m_pConnection);
    }
    if (!connection) return;
    for (unsigned& id : m_subscriptions) {
        if (id) g_dbus_connection_signal_unsubscribe(connection, id);
        id = 0;
    }
    // Closing the connection gives the name back.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    if (m_pContext) {
        g_main_context_unref(m_pContext);
        m_pContext = nullptr;
    }
    m_bOwnsName = false;
}

bool CRemoteBus::IsConnected() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_pConnection && !g_dbus_connection_is_closed(m_pConnection);
}

void CRemoteBus::Emit(RemoteMessage message, uint32_t wParam, int32_t lParam) {
    const char* member = GetRemoteMessageName(message);
    if (!*member) return;
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_pConnection) connection = G_DBUS_CONNECTION(g_object_ref(m_pConnection));
    }
    if (!connection) return;
    g_dbus_connection_emit_signal(connection, nullptr, kPath, kInterface, member,
                                  g_variant_new("(ui)", static_cast<guint32>(wParam), static_cast<gint32>(lParam)),
                                  nullptr);
    g_object_unref(connection);
}

void CRemoteBus::OnSignal(GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                          const char* member, GVariant* parameters, void* self) {
    (void)path;
    (void)interface;
    auto* bus = static_cast<CRemoteBus*>(self);
    const RemoteMessage request = RequestOfMember(member);
    if (request == RemoteMessageCount || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ui)"))) return;
    guint32 wParam = 0;
    gint32 lParam = 0;
    g_variant_get(parameters, "(ui)", &wParam, &lParam);
    uint32_t uid = 0;
    if (!bus->IsSameUser(connection, sender, uid)) {
        if (uid == kUnknownUser)
            bus->m_log.Printf("$ WMsg Запрос %s от программы %s не принят: она отключилась от шины, её пользователь "
                              "неизвестен",
                              member, sender ? sender : "?");
        else
            bus->m_log.Printf("$ WMsg Запрос %s от программы %s другого пользователя (uid %u) не принят", member,
                              sender ? sender : "?", uid);
        return;
    }
    bus->Handle(request, wParam, lParam);
}

bool CRemoteBus::IsSameUser(GDBusConnection* connection, const char* sender, uint32_t& uid) const {
    // The bus knows the user of a connection only while it lasts: a sender
    // that has left already cannot be vouched for and is refused.
    uid = kUnknownUser;
    if (!sender) return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        kCallTimeoutMs, nullptr, &error);
    g_clear_error(&error);
    if (!reply) return false;
    guint32 value = 0;
    g_variant_get(reply, "(u)", &value);
    g_variant_unref(reply);
    uid = value;
    return value == static_cast<guint32>(geteuid());
}

void CRemoteBus::Handle(RemoteMessage request, uint32_t wParam, int32_t lParam) {
    CAcquisitionHost* host = m_pHost;
    if (!host) return;
    CADCManager& devices = m_devices;
    if (host->IsGuiThread())
        Route(devices, request, wParam, lParam);
    else
        host->PostToGui([&devices, request, wParam, lParam] { Route(devices, request, wParam, lParam); });
}
