// What the tests of the network autosampler "ДАЖ-Ривол" share: the
// JSON-RPC sampler played on a loopback TCP peer (answers by method, replies
// set once, a status that the test sets and an injection reported after
// each "inject" when the test lets it), the fixture that adds, connects and
// links the sampler, and the requests it sent.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "helpers/LoopbackPeer.h"
#include "helpers/TempDir.h"
#include "samplers/SamplerTest.h"

namespace vxo_test {

using namespace sampler_test;

inline std::string Between(std::string_view text, std::string_view from, std::string_view to) {
    const size_t at = text.find(from);
    if (at == std::string_view::npos) return std::string();
    const size_t begin = at + from.size();
    return std::string(text.substr(begin, text.find(to, begin) - begin));
}
inline std::string MethodOf(std::string_view request) { return Between(request, "\"method\":\"", "\""); }
inline std::string IdOf(std::string_view request) { return Between(request, ",\"id\":", "}"); }
// The method, with the two kinds of "config.get" told apart.
inline std::string KeyOf(std::string_view request) {
    const std::string method = MethodOf(request);
    if (method != "config.get") return method;
    return request.find("\"version\"") != std::string_view::npos ? "config.get/device" : "config.get/axis";
}

inline std::string Request(const std::string& method, const std::string& params, const std::string& id) {
    return "{\"jsonrpc\":\"2.0\",\"method\":\"" + method + "\",\"params\":" + params + ",\"id\":" + id + "}";
}

inline const std::string kDeviceNames =
    "[\"version\",\"vials\",\"fill_spd\",\"inject_spd\",\"tbefore_inject\",\"tafter_inject\",\"vial_depth\","
    "\"injector_depth\",\"syringe\",\"syringe_in_spd\",\"syringe_out_spd\"]";
inline const std::string kAxisNames = "[\"x_axis_shift\",\"z_axis_zone10\",\"z_axis_zone11\",\"z_axis_zone20\",\"z_axis_zone21\"]";

// The sampler's side. Replies may hold "%ID%" for the request's id; those
// set for a key go out in order, the last one from then on, in place of the
// usual answer.
// A status says "inject" true once the sampler has injected: after an
// "inject" request while injects is set, until the next "sampling".
struct CVxoPlay {
    std::mutex lock;
    bool silent = false;
    int status = 0;
    bool injects = false;
    bool injected = false;
    std::map<std::string, std::deque<std::string>> once;
    // Runs on the peer's thread before each answer (a test may hold it there); set before connecting.
    std::function<void(std::string_view request)> beforeAnswer;

    void SetStatus(int value) {
        std::lock_guard<std::mutex> guard(lock);
        status = value;
    }
    void SetInjects(bool on) {
        std::lock_guard<std::mutex> guard(lock);
        injects = on;
    }
    // From now on the injection awaited is reported.
    void Inject() {
        std::lock_guard<std::mutex> guard(lock);
        injects = injected = true;
    }

    void Once(const std::string& key, std::vector<std::string> replies) {
        std::lock_guard<std::mutex> guard(lock);
        once[key].assign(replies.begin(), replies.end());
    }
    std::string Answer(std::string_view request) {
        if (beforeAnswer) beforeAnswer(request);
        std::lock_guard<std::mutex> guard(lock);
        if (silent) return std::string();
        const std::string key = KeyOf(request);
        if (key == "sampling") injected = false;
        if (key == "inject" && injects) injected = true;
        std::string reply;
        if (auto it = once.find(key); it != once.end() && !it->second.empty()) {
            reply = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
        } else if (key == "status") {
            reply = "{\"jsonrpc\":\"2.0\",\"result\":{\"status\":" + std::to_string(status) +
                    ",\"error\":0,\"inject\":" + (injected ? "true" : "false") +
                    "},\"id\":%ID%}";
        } else if (key == "config.get/device") {
            reply = "{\"jsonrpc\":\"2.0\",\"result\":{\"version\":\"1.4\",\"vials\":54,\"fill_spd\":12.5,"
                    "\"inject_spd\":30.25,\"tbefore_inject\":3,\"tafter_inject\":4,\"vial_depth\":20,"
                    "\"injector_depth\":40,\"syringe\":2,\"syringe_in_spd\":55.5,\"syringe_out_spd\":60},\"id\":%ID%}";
        } else if (key == "config.get/axis") {
            reply = "{\"jsonrpc\":\"2.0\",\"result\":{\"x_axis_shift\":-1200,\"z_axis_zone10\":10,\"z_axis_zone11\":11,"
                    "\"z_axis_zone20\":20,\"z_axis_zone21\":65535},\"id\":%ID%}";
        } else {
            reply = "{\"jsonrpc\":\"2.0\",\"result\":true,\"id\":%ID%}";
        }
        for (size_t at; (at = reply.find("%ID%")) != std::string::npos;) reply.replace(at, 4, IdOf(request));
        return reply;
    }
};

class VxoSamplerTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        peer.Script().SetFraming(CPeerScript::JsonObjects());
        peer.Script().Add({.when = [](std::string_view) { return true; },
                           .answer = [this](std::string_view r) { return play.Answer(r); }});
        log.log.Start();
    }
    void TearDown() override {
        DisconnectAll(manager);
        manager.SaveAndDeleteDevices();
        RecordingTest::TearDown();
    }

    VxoSampler& Add(const char* address = CLoopbackPeer::kAddress) {
        auto* sampler = dynamic_cast<VxoSampler*>(manager.AddDevice(DeviceVxoSampler));
        EXPECT_NE(sampler, nullptr);
        sampler->SetDopParam(address);
        sampler->SetTcpPort(peer.Port());
        sampler->SetMessageLog(&log.log);
        // TickUntil moves the clock on while the sampler's thread reads and
        // answers: a loaded machine held the thread back for more than the
        // ten seconds of it after which an unanswered request ends the link.
        // Only the test of that end keeps them.
        VxoSampler::Timings patient;
        patient.replyMs = 1u << 30;
        sampler->SetTimings(patient);
        return *sampler;
    }
    // Connects on the GUI thread. When the peer answers, the clock stands
    // until the probe's reply has left: the probe waits on the host's clock,
    // which would otherwise run out ahead of a peer held up on a busy machine.
    int Connect(VxoSampler& sampler, bool answers = true) {
        const size_t sent = peer.Sent().size();
        std::atomic<int> result{-1};
        host.PostToGui([&] { result = sampler.Connect(); });
        if (answers) {
            EXPECT_TRUE(peer.WaitFor([&] { return peer.Sent().size() > sent; }));
        }
        EXPECT_TRUE(TickUntil([&] { return result >= 0; }));
        return result;
    }
    // Connected and the device parameters read.
    void Linked(VxoSampler& sampler) {
        ASSERT_EQ(Connect(sampler), ConnectOk);
        ASSERT_TRUE(TickUntil([&] { return sampler.GetSnapshot().configLoaded; }));
    }
    bool TickUntil(const std::function<bool()>& done) {
        return Eventually([&] {
            host.Advance(100);
            return done();
        });
    }
    std::vector<std::string> Requests(size_t from = 0) {
        auto all = peer.Script().Requests();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
    // The first request of the key since a mark (empty when none).
    std::string First(const std::string& key, size_t from) {
        for (const std::string& r : Requests(from))
            if (KeyOf(r) == key) return r;
        return std::string();
    }
    int Count(const std::string& key, size_t from = 0) {
        int n = 0;
        for (const std::string& r : Requests(from)) n += KeyOf(r) == key;
        return n;
    }
    size_t Mark() { return peer.Script().Requests().size(); }
    bool Logged(const std::string& text) { return log.Utf8Text().find(text) != std::string::npos; }
    int Lines(const std::string& text) {
        const std::string all = log.Utf8Text();
        int n = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
        return n;
    }

    TempDir logDir;
    CTestLog log{logDir};
    CVxoPlay play;
    CLoopbackPeer peer;
    CSamplerManager manager{&store};
};

}  // namespace vxo_test
