// Remote control by other programs over the user's D-Bus session bus.
//
// Each of the nineteen remote-control messages (base/RemoteMessages.h) is a
// signal of the interface "org.orvanix.Talvero" on the object path
// "/org/orvanix/Talvero", whose member is the message's name and whose body is
// "(ui)": wParam as uint32, lParam as int32 (floats and CRCs travel as their
// 32 bits).
//  - Replies and announcements are emitted without a destination, so that
//    every listening program gets them: the bus becomes the broadcast
//    transport of the acquisition host.
//  - Requests are the eight request members, emitted to all or addressed to
//    the name "org.orvanix.Talvero", which the program asks for without
//    queueing (a second copy of the program runs without it). A request with
//    a body of another type, or from a program of another user, is ignored.
//    The program learns the user of each connection once, when its name
//    appears on the bus (the question goes out from the connection's own
//    thread as that announcement is read, ahead of anything the sender sends),
//    and keeps it while the connection lasts: a sender that posts and leaves at
//    once is still known, and a flood of requests costs one question. A
//    sender whose user the bus could not name is refused. A bus that admits
//    only the program's own user (the daemon runs as that user and its
//    configuration lets no other user and no anonymous client connect, as a
//    stock session bus does) needs no question at all: every sender on it is
//    the program's user. The program does not listen to its own replies.
//  - Requests are handed to the device manager's handlers on the GUI thread.
//
// The name is also how a second start of the program finds the first: the
// program offers the desktop's application interface
// ("org.freedesktop.Application": Activate and Open, with file URIs) on the
// same object path, takes the name as early in its start-up as it can
// (Connect), and a second start hands its files to the name's owner
// (HandOver) instead of opening the same journal and ports once more.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <wx/string.h>

#include "base/RemoteMessages.h"

class CADCManager;
class CAcquisitionHost;
class CLogger;
struct _GDBusConnection;
struct _GDBusMessage;
struct _GMainContext;

class CRemoteBus {
public:
    static constexpr const char* kName = "org.orvanix.Talvero";
    static constexpr const char* kPath = "/org/orvanix/Talvero";
    static constexpr const char* kInterface = "org.orvanix.Talvero";

    static constexpr const char* kApplicationInterface = "org.freedesktop.Application";

    // log: null for the program's work log.
    explicit CRemoteBus(CADCManager& devices, CLogger* log = nullptr);
    // Stop().
    ~CRemoteBus();
    CRemoteBus(const CRemoteBus&) = delete;
    CRemoteBus& operator=(const CRemoteBus&) = delete;

    // What a start found on the bus: it holds the name now (the first
    // program), another program holds it, or there is no bus.
    enum class Claim { Owner, HeldByAnother, NoBus };
    // Connects to the bus (address: a D-Bus address, empty for the user's
    // session bus), subscribes to the requests, offers the application
    // interface and asks for the name, without queueing for it. Requests and
    // calls are received in the main context given (null: the default one,
    // which the GUI's loop runs); requests that come before Start wait for it.
    Claim Connect(const wxString& address = wxString(), _GMainContext* context = nullptr);
    // Why the last Connect found no bus.
    const wxString& GetConnectError() const { return m_strConnectError; }
    // Connects (unless Connect did) and becomes the host's broadcast
    // transport; requests are handled on the host's GUI thread. Without a
    // bus: one line in the work log, false, and the program works without
    // remote control.
    bool Start(CAcquisitionHost& host, const wxString& address = wxString(), _GMainContext* context = nullptr);
    // Leaves the host without transport and closes the connection. Call it
    // on the thread that runs the main context given to Start, or once that
    // context is no longer run.
    void Stop();

    bool IsConnected() const;
    // The connection's own name on the bus (":1.42"); empty without one.
    wxString GetUniqueName() const;
    // The program holds the name "org.orvanix.Talvero".
    bool OwnsName() const { return m_bOwnsName; }

    // Any thread: emits the message to every listener.
    void Emit(RemoteMessage message, uint32_t wParam, int32_t lParam);

    // A second start, connected while another program holds the name: asks
    // it to open the files (absolute paths; with none, only to come to the
    // front), passing the launcher's start-up notification id. True once it
    // has taken them within timeoutMs; else false and the bus's reason.
    bool HandOver(const std::vector<wxString>& files, const wxString& startupId, int timeoutMs, wxString* error);

    // What the program does with the files a second start hands over (on
    // the thread of the main context; the files are absolute paths). Files
    // handed over before it is set are given to it when it is.
    using OpenHandler = std::function<void(const std::vector<wxString>& files, const wxString& startupId)>;
    void SetOpenHandler(OpenHandler handler);

    // The routing of a request to the handler of the device manager: device =
    // wParam (prepare, connect, start, signal, atmospheric pressure) or
    // wParam >> 8 (sequence, stream, method), channel = wParam AND 0xFF
    // (sequence, method) or lParam (start). False for a message that is not a
    // request.
    static bool Route(CADCManager& devices, RemoteMessage message, uint32_t wParam, int32_t lParam);
    // The request of that signal member; RemoteMessageCount for another member.
    static RemoteMessage RequestOfMember(const char* member);

    // How many times the bus was asked for a sender's user since Start.
    unsigned UserLookups() const { return m_lookups; }
    // The bus admits only the program's user (decided at Start).
    bool OnlyOwnUser() const { return m_bOnlyOwnUser; }

    // Whether a bus daemon started with these arguments lets only its own
    // user connect: its configuration (the stock session one for
    // "--session", else the "--config-file" given, with the files they
    // include) names no other user or group and admits no anonymous client.
    // readFile gives a file's text, false when it cannot be read.
    static bool ConfigAdmitsOnlyOwner(const std::vector<std::string>& daemonArgs,
                                      const std::function<bool(const std::string&, std::string&)>& readFile);

private:
    static void OnSignal(_GDBusConnection* connection, const char* sender, const char* path, const char* interface,
                         const char* member, struct _GVariant* parameters, void* self);
    static void OnMethodCall(_GDBusConnection* connection, const char* sender, const char* path,
                             const char* interface, const char* method, struct _GVariant* parameters,
                             struct _GDBusMethodInvocation* invocation, void* self);
    static void OnNameOwnerChanged(_GDBusConnection* connection, const char* sender, const char* path,
                                   const char* interface, const char* member, struct _GVariant* parameters, void* self);
    // Runs on the connection's own thread for every message it reads.
    static _GDBusMessage* Filter(_GDBusConnection* connection, _GDBusMessage* message, int incoming, void* self);
    // Asks the bus for the user of a connection name unless that is under way
    // or known; any thread.
    void AskUser(_GDBusConnection* connection, const std::string& sender);
    // The sender runs under the program's user; waits for the bus's answer
    // when the question is under way.
    bool IsSameUser(_GDBusConnection* connection, const char* sender, uint32_t& uid);
    void Handle(RemoteMessage request, uint32_t wParam, int32_t lParam);
    void DeliverFiles(std::vector<wxString> files, const wxString& startupId);

    CADCManager& m_devices;
    CLogger& m_log;
    std::atomic<CAcquisitionHost*> m_pHost{nullptr};
    mutable std::mutex m_lock;  // the connection pointer
    _GDBusConnection* m_pConnection = nullptr;
    _GMainContext* m_pContext = nullptr;
    unsigned m_subscriptions[9] = {};
    unsigned m_filter = 0;
    unsigned m_application = 0;  // the registered application object
    wxString m_strConnectError;
    // Requests that came before Start, and files handed over before the
    // program could take them (under m_lock).
    struct PendingRequest {
        RemoteMessage request;
        uint32_t wParam;
        int32_t lParam;
    };
    std::vector<PendingRequest> m_pendingRequests;
    struct PendingFiles {
        std::vector<wxString> files;
        wxString startupId;
    };
    std::vector<PendingFiles> m_pendingFiles;
    OpenHandler m_openHandler;
    std::mutex m_deliveryLock;  // files reach the handler in the order they came
    std::atomic<bool> m_bOwnsName{false};
    std::atomic<bool> m_bOnlyOwnUser{false};

    // The users of the connections on the bus, by unique name; a name whose
    // question is under way maps to kAsking, one the bus could not name to
    // kUnknownUser.
    static constexpr uint32_t kAsking = 0xFFFFFFFEu;
    static constexpr uint32_t kUnknownUser = 0xFFFFFFFFu;
    std::mutex m_usersLock;
    std::condition_variable m_usersAnswered;
    std::map<std::string, uint32_t> m_users;
    std::map<uint32_t, std::string> m_questions;  // the serial of each question under way -> its name
    std::atomic<unsigned> m_lookups{0};
};
