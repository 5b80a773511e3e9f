/*
 * Links the program to a D-Bus message bus: requests of other programs arrive as signals and go to
 * the device manager, its own messages leave as signals, and a second start hands over files by a
 * method call. Connect prepares reception before it asks for the name; what arrives before Start
 * or SetOpenHandler waits in lists. Filter, on the connection's thread, collects the senders'
 * users, for which the callbacks wait. m_lock guards the connection and the waiting lists,
 * m_usersLock the table of users, and m_deliveryLock the order in which files are delivered.
 */
#include "app/RemoteBus.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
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
// Connect fills one element of m_subscriptions for each request and one more, at index 8, for
// NameOwnerChanged, so this list and that array must change together.
static_assert(std::size(kRequests) == 8);

// How long the bus may take to answer the program's own calls.
constexpr int kCallTimeoutMs = 5000;

// RequestName: fail instead of waiting in the queue for the name.
constexpr guint32 kDoNotQueue = 4;
// The two answers to RequestName that mean the name is held by this connection: gained just now,
// or owned before.
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kAlreadyOwner = 4;

constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr const char* kBusPath = "/org/freedesktop/DBus";
constexpr const char* kStockSessionConfig = "/usr/share/dbus-1/session.conf";

// A failed GLib call need not have set an error, so a null one gives an empty text.
std::string ErrorText(GError* error) { return error && error->message ? error->message : ""; }

// A call to the bus daemon about a connection name whose answer is one uint32.
bool AskDaemon(GDBusConnection* connection, const char* method, const char* name, guint32& value) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(connection, kBusName, kBusPath, kBusName, method,
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    // The reason of a failure is dropped: the caller learns only that there is no answer, and
    // value keeps what it held.
    g_clear_error(&error);
    if (!reply) return false;
    g_variant_get(reply, "(u)", &value);
    g_variant_unref(reply);
    return true;
}

// The desktop's application interface as far as the program offers it: a
// second start asks it to come to the front (Activate) or to open files (Open).
GDBusInterfaceInfo* ApplicationInterfaceInfo() {
    // Parsed on the first call and kept for the life of the program, because the interface
    // returned belongs to the node and would go with it.
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.Application'>"
        "<method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
        "<method name='Open'><arg type='as' name='uris' direction='in'/>"
        "<arg type='a{sv}' name='platform_data' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    return node->interfaces[0];
}

// Whether the connection of that unique name is still on the bus.
bool NameHasOwner(GDBusConnection* connection, const char* name) {
    GVariant* reply = g_dbus_connection_call_sync(connection, kBusName, kBusPath, kBusName, "NameHasOwner",
                                                  g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr);
    // No answer counts as gone; OnMethodCall then does not open the files.
    if (!reply) return false;
    gboolean has = FALSE;
    g_variant_get(reply, "(b)", &has);
    g_variant_unref(reply);
    return has;
}

// Reads to the end of the stream instead of asking for a size first, since files under /proc
// report a size of zero. An empty file is a success with an empty text.
bool ReadWholeFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The bus daemon's own user and command line, as the bus and the system tell.
bool DaemonAdmitsOnlyOwner(GDBusConnection* connection) {
    // The daemon must run under this process's effective user before its command line is looked
    // at. Each answer that is missing gives false, which means no more than that the senders are
    // checked one by one.
    guint32 uid = 0, pid = 0;
    if (!AskDaemon(connection, "GetConnectionUnixUser", kBusName, uid) || uid != static_cast<guint32>(geteuid()) ||
        !AskDaemon(connection, "GetConnectionUnixProcessID", kBusName, pid))
        return false;
    std::string cmdline;
    if (!ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline", cmdline)) return false;
    std::vector<std::string> args;
    // Arguments in cmdline end with a zero byte: "x\0--session\0" gives "x" and "--session", and
    // the last zero adds no empty argument.
    for (size_t at = 0; at < cmdline.size();) {
        const size_t end = cmdline.find('\0', at);
        args.push_back(cmdline.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return CRemoteBus::ConfigAdmitsOnlyOwner(args, ReadWholeFile);
}

}  // namespace

// Walks the daemon's configuration and the files it includes as plain text, and stops with false
// at the first rule that may admit another user. Doubt gives false as well: no root file known, a
// required file that cannot be read, or too many files. That answer only costs a lookup for each
// sender, while true makes OnSignal and OnMethodCall skip the check of the user.
bool CRemoteBus::ConfigAdmitsOnlyOwner(const std::vector<std::string>& daemonArgs,
                                       const std::function<bool(const std::string&, std::string&)>& readFile) {
    std::string root;
    for (size_t i = 0; i < daemonArgs.size(); ++i) {
        const std::string& a = daemonArgs[i];
        // A file named on the command line wins over --session in either order, because --session
        // only fills an empty root. 14 is the length of "--config-file=".
        if (a.rfind("--config-file=", 0) == 0) root = a.substr(14);
        else if (a == "--config-file" && i + 1 < daemonArgs.size()) root = daemonArgs[i + 1];
        else if (a == "--session" && root.empty()) root = kStockSessionConfig;
    }
    if (root.empty()) return false;
    // Each file with whether it may be missing; the files it includes are
    // named relative to its folder.
    std::vector<std::pair<std::string, bool>> files{{root, false}};
    // Group 1 is the tag's attributes, group 2 the name without the blanks around it. The
    // attributes could also match the "dir" of an includedir tag, but the closing tag keeps the
    // two patterns apart.
    const std::regex include(R"(<include([^>]*)>\s*([^<]*?)\s*</include>)");
    const std::regex includeDir(R"(<includedir>\s*([^<]*?)\s*</includedir>)");
    // The search knows nothing of XML, so a match inside a comment counts too and leads to the
    // careful answer.
    const std::regex admitsOthers(R"(<allow\s+(user|group)\s*=|<allow_anonymous|ANONYMOUS)");
    constexpr size_t kMostFiles = 64;
    // The list grows while it is walked, hence an index and not an iterator. Files that include
    // each other would keep it growing; the limit ends that with false when a 65th file comes up.
    for (size_t n = 0; n < files.size(); ++n) {
        if (n >= kMostFiles) return false;
        // Copies, not references: the emplace_back calls below may move the vector's elements
        // while path is still needed by resolve.
        const auto [path, optional] = files[n];
        std::string text;
        if (!readFile(path, text)) {
            if (optional) continue;
            return false;
        }
        if (std::regex_search(text, admitsOthers)) return false;
        // An include "local.conf" in "/etc/dbus-1/session.conf" becomes "/etc/dbus-1/local.conf";
        // an absolute name stays as it is.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const auto resolve = [&](const std::string& name) {
            const std::filesystem::path p(name);
            return (p.is_absolute() ? p : folder / p).string();
        };
        for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
            const std::string attributes = (*it)[1];
            const bool mayBeMissing = attributes.find("ignore_missing=\"yes\"") != std::string::npos ||
                                      attributes.find("if_selinux_enabled=\"yes\"") != std::string::npos;
            files.emplace_back(resolve((*it)[2]), mayBeMissing);
        }
        for (std::sregex_iterator it(text.begin(), text.end(), includeDir), end; it != end; ++it) {
            // With the error code a folder that cannot be opened yields no entries instead of an
            // exception.
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(resolve((*it)[1]), ec))
                if (entry.path().extension() == ".conf") files.emplace_back(entry.path().string(), true);
        }
    }
    return true;
}

CRemoteBus::CRemoteBus(CADCManager& devices, CLogger* log) : m_devices(devices), m_log(log ? *log : GetLogger()) {}

CRemoteBus::~CRemoteBus() { Stop(); }

// Compares with the same names that Connect subscribes to, so the two cannot drift apart.
// RemoteMessageCount is the answer for no request, also for a null member.
RemoteMessage CRemoteBus::RequestOfMember(const char* member) {
    if (!member) return RemoteMessageCount;
    for (RemoteMessage request : kRequests)
        if (std::strcmp(member, GetRemoteMessageName(request)) == 0) return request;
    return RemoteMessageCount;
}

// Turns a request into a call of the device manager and queues it there. The numbers are captured
// by value because the call may run after this function has returned; the manager is captured by
// reference and must outlive its queue. False means that the message is not one of the requests.
// Handle sees to it that this runs on the GUI thread.
bool CRemoteBus::Route(CADCManager& devices, RemoteMessage message, uint32_t wParam, int32_t lParam) {
    const int device = static_cast<int>(wParam);
    // The sequence, stream and method requests carry the device above the low eight bits: 0x0203
    // (515) is device 2 and channel 3. The other requests use the whole of wParam as the device.
    const int highDevice = static_cast<int>(wParam >> 8);
    const int lowChannel = static_cast<int>(wParam & 0xFF);
    std::function<void()> request;
    switch (message) {
        case TalveroPrepareMessage: request = [&devices, device] { devices.OnPrepareRequest(device); }; break;
        case TalveroConnectRequestMessage:
            request = [&devices, device, lParam] { devices.OnConnectRequest(device, lParam); };
            break;
        case TalveroStartRequestMessage:
            request = [&devices, device, lParam] { devices.OnStartRequest(device, lParam); };
            break;
        case TalveroSignalRequestMessage:
            request = [&devices, device, lParam] { devices.OnSignalRequest(device, lParam); };
            break;
        case TalveroSequenceRequestMessage:
            request = [&devices, highDevice, lowChannel, lParam] {
                devices.OnSequenceRequest(highDevice, lowChannel, lParam);
            };
            break;
        case TalveroStreamRequestMessage:
            request = [&devices, highDevice, lParam] { devices.OnStreamRequest(highDevice, lParam); };
            break;
        case TalveroMethodRequestMessage:
            request = [&devices, highDevice, lowChannel, lParam] {
                // The cast keeps the bits of a signed value: -1 on the bus arrives as 4294967295.
                devices.OnMethodRequest(highDevice, lowChannel, static_cast<uint32_t>(lParam));
            };
            break;
        case TalveroAtmospherePressureRequestMessage:
            request = [&devices, device] { devices.OnAtmospherePressureRequest(device); };
            break;
        default: return false;
    }
    // In the order they came, also behind a request still connecting a device.
    devices.TakeRequest(std::move(request));
    return true;
}

// Drops an earlier connection, then opens and prepares a new one; the calls to the bus block the
// caller. After NoBus no connection is left; after the other two answers it is kept, so that a
// program that did not get the name can still use it for HandOver.
CRemoteBus::Claim CRemoteBus::Connect(const wxString& address, GMainContext* context) {
    Stop();
    m_strConnectError.clear();
    GError* error = nullptr;
    // An empty address means the session bus. If its address cannot be found, error is set and
    // connection stays null, so this failure and a failed connection end in the same branch below.
    gchar* busAddress = address.empty() ? g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error)
                                        : g_strdup(address.utf8_str().data());
    GDBusConnection* connection = nullptr;
    if (busAddress) {
        // A connection of the object's own and not the one GLib shares within the process, so that
        // Stop can close it without cutting off others.
        connection = g_dbus_connection_new_for_address_sync(
            busAddress,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        g_free(busAddress);
    }
    if (!connection) {
        m_strConnectError = wxString::FromUTF8(ErrorText(error));
        g_clear_error(&error);
        return Claim::NoBus;
    }
    // The program goes on when the bus goes away; with this flag set GLib would end the process.
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    // GLib calls filters on its worker thread as messages are read, ahead of the subscribed
    // callbacks. A sender's user is therefore already being asked for when its request reaches
    // OnSignal.
    m_filter = g_dbus_connection_add_filter(connection, &CRemoteBus::Filter, this, nullptr);
    // Subscribed and offered before the name is asked for, so that no
    // request or call addressed to it is lost; the callbacks run in the
    // context given. Connections that leave are forgotten in the same order
    // as their requests are taken.
    if (context) g_main_context_push_thread_default(context);
    for (size_t i = 0; i < std::size(kRequests); ++i)
        m_subscriptions[i] = g_dbus_connection_signal_subscribe(
            connection, nullptr, kInterface, GetRemoteMessageName(kRequests[i]), kPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &CRemoteBus::OnSignal, this, nullptr);
    m_subscriptions[std::size(kRequests)] = g_dbus_connection_signal_subscribe(
        connection, kBusName, kBusName, "NameOwnerChanged", kBusPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        &CRemoteBus::OnNameOwnerChanged, this, nullptr);
    static const GDBusInterfaceVTable vtable = {&CRemoteBus::OnMethodCall, nullptr, nullptr, {}};
    m_application = g_dbus_connection_register_object(connection, kPath, ApplicationInterfaceInfo(), &vtable, this,
                                                      nullptr, nullptr);
    // Subscriptions and the registered object note the thread's default context at the moment they
    // are made, so it is needed only up to here. Push and pop must pair on the same thread.
    if (context) g_main_context_pop_thread_default(context);
    m_pContext = context ? g_main_context_ref(context) : nullptr;

    // Stays so when RequestName fails or times out as well: the connection works, but the name was
    // not gained.
    Claim claim = Claim::HeldByAnother;
    GVariant* reply = g_dbus_connection_call_sync(
        connection, kBusName, kBusPath, kBusName, "RequestName", g_variant_new("(su)", kName, kDoNotQueue),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        m_bOwnsName = result == kPrimaryOwner || result == kAlreadyOwner;
        if (m_bOwnsName) claim = Claim::Owner;
    }
    g_clear_error(&error);

    m_lookups = 0;
    // While this is false each sender's user is looked up, which covers signals that arrive before
    // the daemon has been examined.
    m_bOnlyOwnUser = DaemonAdmitsOnlyOwner(connection);
    std::lock_guard<std::mutex> lock(m_lock);
    // Emit, HandOver and Start see the connection from here on.
    m_pConnection = connection;
    return claim;
}

// Uses the connection of an earlier Connect, so the name can be claimed before a host exists, or
// connects by itself. Not owning the name is no failure here: only a missing bus gives false.
bool CRemoteBus::Start(CAcquisitionHost& host, const wxString& address, GMainContext* context) {
    bool connected;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        connected = m_pConnection != nullptr;
    }
    if (!connected && Connect(address, context) == Claim::NoBus) {
        m_log.Printf("! Сеансовая шина D-Bus недоступна, управление от других программ отключено: %s",
                     m_strConnectError.utf8_str().data());
        return false;
    }
    // The function given to the host holds this object's address. Stop takes it back, so the host
    // must still exist when Stop runs.
    host.SetBroadcastTransport(
        [this](RemoteMessage message, uint32_t wParam, int32_t lParam) { Emit(message, wParam, lParam); });
    std::vector<PendingRequest> pending;
    {
        // Setting the host and taking the list under one lock leaves a request two ways: it is in
        // the list, or it finds the host. The list is handled after the lock is released because
        // Handle takes the same lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_pHost = &host;
        pending.swap(m_pendingRequests);
    }
    for (const PendingRequest& r : pending) Handle(r.request, r.wParam, r.lParam);
    return true;
}

// Undoes Connect and Start, and does nothing more when there is no connection, so it can be called
// repeatedly; Connect and the destructor rely on that. The host is detached first, so that it
// sends nothing more into a connection that is closing.
void CRemoteBus::Stop() {
    if (CAcquisitionHost* host = m_pHost.exchange(nullptr)) host->SetBroadcastTransport(nullptr);
    GDBusConnection* connection = nullptr;
    {
        // Taken out under the lock: Emit and HandOver, which add their reference under the same
        // lock, get either a connection that still exists or none.
        std::lock_guard<std::mutex> lock(m_lock);
        std::swap(connection, m_pConnection);
    }
    if (!connection) return;
    for (unsigned& id : m_subscriptions) {
        if (id) g_dbus_connection_signal_unsubscribe(connection, id);
        id = 0;
    }
    if (m_filter) g_dbus_connection_remove_filter(connection, m_filter);
    m_filter = 0;
    if (m_application) g_dbus_connection_unregister_object(connection, m_application);
    m_application = 0;
    // Closing the connection gives the name back. The close runs on the
    // connection's thread after any filter call under way there.
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    {
        // Cleared after the close, when the filter can no longer add entries.
        std::lock_guard<std::mutex> lock(m_usersLock);
        m_users.clear();
        m_questions.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pendingRequests.clear();
    }
    // An IsSameUser still waiting wakes, finds its sender gone from the table and returns false
    // without using up its timeout.
    m_usersAnswered.notify_all();
    if (m_pContext) {
        g_main_context_unref(m_pContext);
        m_pContext = nullptr;
    }
    m_bOwnsName = false;
    m_bOnlyOwnUser = false;
}

bool CRemoteBus::IsConnected() const {
    std::lock_guard<std::mutex> lock(m_lock);
    // The pointer stays set when the bus closes the connection from its side, so both are tested.
    return m_pConnection && !g_dbus_connection_is_closed(m_pConnection);
}

wxString CRemoteBus::GetUniqueName() const {
    std::lock_guard<std::mutex> lock(m_lock);
    const char* name = m_pConnection ? g_dbus_connection_get_unique_name(m_pConnection) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

void CRemoteBus::Emit(RemoteMessage message, uint32_t wParam, int32_t lParam) {
    const char* member = GetRemoteMessageName(message);
    // A message without a bus name is not sent.
    if (!*member) return;
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The reference keeps the connection alive while the signal is sent without the lock, even
        // if Stop runs meanwhile.
        if (m_pConnection) connection = G_DBUS_CONNECTION(g_object_ref(m_pConnection));
    }
    if (!connection) return;
    // A null destination makes it a broadcast. The call queues the signal and does not wait for
    // anyone to take it. The body "(ui)" is the form that OnSignal expects of requests too.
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
    // The type is tested before g_variant_get, which demands a value that matches its format;
    // other bodies are dropped without a log line.
    if (request == RemoteMessageCount || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ui)"))) return;
    guint32 wParam = 0;
    gint32 lParam = 0;
    g_variant_get(parameters, "(ui)", &wParam, &lParam);
    uint32_t uid = 0;
    // uid tells the two refusals apart: it stays kUnknownUser when no answer came, and otherwise
    // holds the number of the other user.
    if (!bus->m_bOnlyOwnUser && !bus->IsSameUser(connection, sender, uid)) {
        if (uid == kUnknownUser)
            bus->m_log.Printf("$ WMsg Запрос %s от программы %s не принят: шина не назвала её пользователя",
                              member, sender ? sender : "?");
        else
            bus->m_log.Printf("$ WMsg Запрос %s от программы %s другого пользователя (uid %u) не принят", member,
                              sender ? sender : "?", uid);
        return;
    }
    bus->Handle(request, wParam, lParam);
}

void CRemoteBus::OnNameOwnerChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                                    GVariant* parameters, void* self) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sss)"))) return;
    const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
    g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
    // Unique names begin with ":", and an empty new owner means that the connection has left. The
    // entry is erased here and not in Filter, which runs ahead of the callbacks: a request still
    // queued would lose its sender's entry and have to ask about a connection that is gone.
    if (name[0] != ':' || *newOwner) return;
    auto* bus = static_cast<CRemoteBus*>(self);
    std::lock_guard<std::mutex> lock(bus->m_usersLock);
    bus->m_users.erase(name);
}

// Runs on the connection's worker thread, so it must not wait for a bus answer: that same thread
// reads the answers. It starts the questions about users and stores the replies to them. Returning
// the message passes it on; null means it was consumed, and then the filter has to release it.
GDBusMessage* CRemoteBus::Filter(GDBusConnection* connection, GDBusMessage* message, gboolean incoming, void* self) {
    if (!incoming) return message;
    auto* bus = static_cast<CRemoteBus*>(self);
    switch (g_dbus_message_get_message_type(message)) {
        case G_DBUS_MESSAGE_TYPE_SIGNAL: {
            // On a bus that admits only its owner nobody's user is needed, so nothing is asked.
            if (bus->m_bOnlyOwnUser) break;
            const char* sender = g_dbus_message_get_sender(message);
            const char* member = g_dbus_message_get_member(message);
            if (!sender || !member) break;
            GVariant* body = g_dbus_message_get_body(message);
            if (std::strcmp(sender, kBusName) == 0 && std::strcmp(member, "NameOwnerChanged") == 0) {
                // A new connection: its user is asked now, while it is surely there.
                if (!body || !g_variant_is_of_type(body, G_VARIANT_TYPE("(sss)"))) break;
                const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
                g_variant_get(body, "(&s&s&s)", &name, &oldOwner, &newOwner);
                if (name[0] == ':' && *newOwner) bus->AskUser(connection, name);
            } else if (RequestOfMember(member) != RemoteMessageCount) {
                // A sender that was on the bus before the program.
                bus->AskUser(connection, sender);
            }
            break;
        }
        case G_DBUS_MESSAGE_TYPE_METHOD_RETURN:
        case G_DBUS_MESSAGE_TYPE_ERROR: {
            std::unique_lock<std::mutex> lock(bus->m_usersLock);
            // The reply serial ties an answer to its question. Replies to the program's other
            // calls are not in the table and pass on to their callers.
            const auto question = bus->m_questions.find(g_dbus_message_get_reply_serial(message));
            if (question == bus->m_questions.end()) break;
            // An error reply or an unexpected body leaves this value, so that a waiting IsSameUser
            // ends at once and not by timeout.
            uint32_t uid = kUnknownUser;
            GVariant* body = g_dbus_message_get_body(message);
            if (g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_RETURN && body &&
                g_variant_is_of_type(body, G_VARIANT_TYPE("(u)")))
                g_variant_get(body, "(u)", &uid);
            const auto user = bus->m_users.find(question->second);
            // The sender may have left and been erased since the question went out; its entry is
            // not made again.
            if (user != bus->m_users.end()) user->second = uid;
            bus->m_questions.erase(question);
            // Released before the notification, so that a woken thread does not run straight into
            // a held lock.
            lock.unlock();
            bus->m_usersAnswered.notify_all();
            // The answer was the program's own question: nobody else waits for it.
            g_object_unref(message);
            return nullptr;
        }
        default: break;
    }
    return message;
}

// Asks once for each sender in the table: emplace fails when there is an entry, be it still
// asking, answered or unknown. It only sends, and the answer comes through Filter, so it can be
// called on the connection's thread.
void CRemoteBus::AskUser(GDBusConnection* connection, const std::string& sender) {
    std::lock_guard<std::mutex> lock(m_usersLock);
    if (!m_users.emplace(sender, kAsking).second) return;
    GDBusMessage* question = g_dbus_message_new_method_call(kBusName, kBusPath, kBusName, "GetConnectionUnixUser");
    g_dbus_message_set_body(question, g_variant_new("(s)", sender.c_str()));
    guint32 serial = 0;
    // Sent under the lock, so that the answer cannot be read before its serial is noted.
    if (g_dbus_connection_send_message(connection, question, G_DBUS_SEND_MESSAGE_FLAGS_NONE, &serial, nullptr)) {
        m_questions.emplace(serial, sender);
        ++m_lookups;
    } else {
        // No answer will come to a question that was not sent, so nobody is left waiting for one.
        m_users[sender] = kUnknownUser;
    }
    g_object_unref(question);
}

// Waits until Filter has stored the sender's user, at most kCallTimeoutMs. It must not run on the
// connection's thread, which has to deliver that answer. With the user known from an earlier
// request it returns without waiting.
bool CRemoteBus::IsSameUser(GDBusConnection* connection, const char* sender, uint32_t& uid) {
    uid = kUnknownUser;
    if (!sender) return false;
    AskUser(connection, sender);
    std::unique_lock<std::mutex> lock(m_usersLock);
    // A missing entry ends the wait as well: the sender has left or Stop has cleared the table.
    const auto answered = [&] {
        const auto user = m_users.find(sender);
        return user == m_users.end() || user->second != kAsking;
    };
    m_usersAnswered.wait_for(lock, std::chrono::milliseconds(kCallTimeoutMs), answered);
    // Looked up anew, because the table may have changed while the wait had released the lock.
    const auto user = m_users.find(sender);
    if (user == m_users.end() || user->second == kAsking) return false;
    uid = user->second;
    return uid == static_cast<uint32_t>(geteuid());
}

// Brings a request to the GUI thread: Route runs directly when this is that thread and is posted
// otherwise. With neither a host nor a connection the request is dropped.
void CRemoteBus::Handle(RemoteMessage request, uint32_t wParam, int32_t lParam) {
    CAcquisitionHost* host = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        host = m_pHost;
        // The program is still starting: the request waits for Start.
        if (!host && m_pConnection) m_pendingRequests.push_back({request, wParam, lParam});
    }
    if (!host) return;
    // The posted function holds the device manager and plain numbers but not this object, so it
    // may still run after the object is gone, as long as the manager exists.
    CADCManager& devices = m_devices;
    if (host->IsGuiThread())
        Route(devices, request, wParam, lParam);
    else
        host->PostToGui([&devices, request, wParam, lParam] { Route(devices, request, wParam, lParam); });
}

// Serves Activate and Open, the calls that HandOver makes in a second start. The invocation must
// be answered exactly once on each path: with an error for another user, otherwise with an empty
// reply. Activate is passed on as an empty list of files.
void CRemoteBus::OnMethodCall(GDBusConnection* connection, const char* sender, const char*, const char*,
                              const char* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                              void* self) {
    auto* bus = static_cast<CRemoteBus*>(self);
    uint32_t uid = 0;
    if (!bus->m_bOnlyOwnUser && !bus->IsSameUser(connection, sender, uid)) {
        bus->m_log.Printf("$ Запрос %s от программы %s другого пользователя не принят", method,
                          sender ? sender : "?");
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.AccessDenied",
                                                   "the program runs under another user");
        return;
    }
    // The bus checked the arguments against the interface.
    std::vector<wxString> files;
    GVariant* platform = nullptr;
    if (std::strcmp(method, "Open") == 0) {
        GVariantIter* uris = nullptr;
        // "@" gives platform a reference of its own, which is released below; the iterator has to
        // be freed as well.
        g_variant_get(parameters, "(as@a{sv})", &uris, &platform);
        const char* uri = nullptr;
        // "&s" lends the text from the message without copying it, so uri is not freed here.
        while (g_variant_iter_loop(uris, "&s", &uri)) {
            GFile* file = g_file_new_for_uri(uri);
            // Null for an address without a local path, such as one of http; it is logged and the
            // other files are still taken.
            if (char* path = g_file_get_path(file)) {
                files.emplace_back(path, *wxConvFileName);
                g_free(path);
            } else {
                bus->m_log.Printf("! Повторный запуск: адрес %s не является файлом, не открыт", uri);
            }
            g_object_unref(file);
        }
        g_variant_iter_free(uris);
    } else {
        g_variant_get(parameters, "(@a{sv})", &platform);
    }
    wxString startupId;
    const char* id = nullptr;
    if (g_variant_lookup(platform, "desktop-startup-id", "&s", &id) ||
        g_variant_lookup(platform, "activation-token", "&s", &id))
        startupId = wxString::FromUTF8(id);
    // The id points into platform, so it had to be copied to startupId before this release.
    g_variant_unref(platform);
    // A second start that gave up waiting has told its user that the program
    // does not answer: its files are not opened behind the user's back. This
    // is asked before the answer goes out: a start that has its answer ends
    // at once, and asked afterwards it would seem to have given up.
    const bool waits = !sender || NameHasOwner(connection, sender);
    // Answered before the files are opened, so that the second start does not wait while they
    // load.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (!waits) {
        bus->m_log.Printf("* Повторный запуск не дождался ответа программы, его файлы не открыты");
        return;
    }
    bus->DeliverFiles(std::move(files), startupId);
}

// m_deliveryLock is held through the handler's call, so that files from several calls are opened
// one after another. The handler must therefore not call DeliverFiles or SetOpenHandler itself:
// the mutex is not recursive and the thread would block on itself.
void CRemoteBus::DeliverFiles(std::vector<wxString> files, const wxString& startupId) {
    std::lock_guard<std::mutex> order(m_deliveryLock);
    OpenHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_openHandler) {
            m_pendingFiles.push_back({std::move(files), startupId});
            return;
        }
        // Copied so that the handler runs without m_lock and may use methods that take it.
        handler = m_openHandler;
    }
    handler(files, startupId);
}

void CRemoteBus::SetOpenHandler(OpenHandler handler) {
    // Files that wait are handed over before any that come meanwhile.
    std::lock_guard<std::mutex> order(m_deliveryLock);
    std::vector<PendingFiles> pending;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_openHandler = handler;
        // With an empty handler the waiting files stay where they are, and later ones join them.
        if (handler) pending.swap(m_pendingFiles);
    }
    for (const PendingFiles& p : pending) handler(p.files, p.startupId);
}

// The calling side of OnMethodCall, used over the connection that Connect left open. True means
// that the owner of the name answered, not that the files are open, since the answer goes out
// before they are. The call blocks for up to timeoutMs.
bool CRemoteBus::HandOver(const std::vector<wxString>& files, const wxString& startupId, int timeoutMs,
                          wxString* error) {
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_pConnection) connection = G_DBUS_CONNECTION(g_object_ref(m_pConnection));
    }
    if (!connection) {
        if (error) *error = m_strConnectError;
        return false;
    }
    GVariantBuilder platform;
    g_variant_builder_init(&platform, G_VARIANT_TYPE("a{sv}"));
    // The key is one of the two that OnMethodCall looks up; without an id the dictionary goes out
    // empty.
    if (!startupId.empty())
        g_variant_builder_add(&platform, "{sv}", "desktop-startup-id", g_variant_new_string(startupId.utf8_str().data()));
    GVariant* parameters = nullptr;
    if (files.empty()) {
        // g_variant_new takes over the builders' contents, so they are not cleared separately, and
        // the call below consumes the floating parameters.
        parameters = g_variant_new("(a{sv})", &platform);
    } else {
        GVariantBuilder uris;
        g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
        for (const wxString& path : files) {
            // A relative path is resolved against this process's working folder, so the URI names
            // the right file whatever folder the running program is in.
            GFile* file = g_file_new_for_path(path.fn_str().data());
            char* uri = g_file_get_uri(file);
            g_variant_builder_add(&uris, "s", uri);
            g_free(uri);
            g_object_unref(file);
        }
        parameters = g_variant_new("(asa{sv})", &uris, &platform);
    }
    GError* failure = nullptr;
    // NO_AUTO_START keeps the bus from launching a program for the name when nobody owns it; the
    // call then fails and the error says so.
    GVariant* reply = g_dbus_connection_call_sync(connection, kName, kPath, kApplicationInterface,
                                                  files.empty() ? "Activate" : "Open", parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, timeoutMs, nullptr, &failure);
    g_object_unref(connection);
    if (reply) {
        g_variant_unref(reply);
        return true;
    }
    if (error) {
        // Rounded up to whole seconds: 2500 ms is shown as 3, and 200 ms as 1 and not 0.
        if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_TIMED_OUT))
            *error = wxString::Format(wxString::FromUTF8("нет ответа за %d с"), (timeoutMs + 999) / 1000);
        else
            *error = wxString::FromUTF8(ErrorText(failure));
    }
    g_clear_error(&failure);
    return false;
}
