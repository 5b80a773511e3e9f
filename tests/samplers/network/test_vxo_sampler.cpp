// The network autosampler "ДАЖ-Ривол" against a JSON-RPC sampler played on a
// loopback TCP peer: the requests byte for byte, the replies however they are
// cut, joined, damaged or refused, a link that closes, resets or falls
// silent, the configuration in the registry, and the threads meeting.
#include <gtest/gtest.h>

#include <clocale>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "base/SettingsStore.h"
#include "devices/DeviceKinds.h"
#include "samplers/network/VxoTest.h"

namespace {

using namespace sampler_test;
using namespace vxo_test;

// Formats numbers as the sampler reads them, whatever the user's locale.
class NumericLocale {
public:
    // The string setlocale returns may be overwritten by the next setlocale call, so the old name
    // is copied into m_old before the new locale is set. A name the system does not know leaves
    // the current locale in force.
    explicit NumericLocale(const char* name) {
        const char* saved = std::setlocale(LC_NUMERIC, nullptr);
        m_old = saved ? saved : "C";
        std::setlocale(LC_NUMERIC, name);
    }
    // LC_NUMERIC belongs to the whole process, so the old locale must come back even when an
    // ASSERT leaves the test early; the destructor covers that path too.
    ~NumericLocale() { std::setlocale(LC_NUMERIC, m_old.c_str()); }

private:
    std::string m_old;
};

// Runs under a locale with a decimal comma, where plain printf formatting would give "12,500000"
// and break the JSON. The expected texts therefore all carry a decimal point.
TEST_F(VxoSamplerTest, EveryRequestGoesOutAsTheSamplerReadsIt) {
    NumericLocale russian("ru_RU.UTF-8");
    VxoSampler& sampler = Add();
    // The four wash groups get different vials and volumes, so a washing command built from the
    // wrong group cannot match its expected text.
    sampler.EditConfig([](VxoSamplerConfig& c) {
        c.NoBubbleDelay = 5, c.NoBubbleCount = 6;
        c.InternalStandardVial = 7, c.InternalStandardVolume = 1.5f;
        c.HandWashVialS = 3, c.HandWashVialW = 4, c.HandWashCount = 2, c.HandWashVolume = 12.5f;
        c.BeforeWashVialS = 8, c.BeforeWashVialW = 9, c.BeforeWashCount = 1, c.BeforeWashVolume = 2.25f;
        c.SampleWashVialW = 10, c.SampleWashCount = 2, c.SampleWashVolume = 3.5f;
        c.AfterWashVialS = 11, c.AfterWashVialW = 12, c.AfterWashCount = 3, c.AfterWashVolume = 4.75f;
    });
    Linked(sampler);
    const auto first = Requests();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0], "{\"jsonrpc\":\"2.0\",\"method\":\"dev.enable\",\"params\":null,\"id\":1234}");
    // The id is taken from the request under test, since the test does not predict it; everything
    // around it is still compared byte for byte.
    EXPECT_EQ(first[1], Request("config.get", kDeviceNames, IdOf(first[1])));

    // Each type pushed alone: its method and parameters (those of the device
    // parameters and axes as the replies before them filled them in).
    struct Case {
        // The number handed to PushCommand. Several types share one method, so the method alone
        // does not tell them apart.
        int type;
        // The name First and Count look a request up by. It splits config.get into device and
        // axis, which go out under the same method with different parameter names.
        const char* key;
        std::string method, params;
    };
    // With no series running, types 4 and 12 carry sample -1. Type 14 takes vial 7 and volume 1.5
    // from the internal standard and sends 0 for timeout and count, although the configuration
    // holds 5 and 6. Speeds are written with two decimals, volumes with six.
    const Case cases[] = {
        {1, "stop", "stop", "null"},
        {2, "status", "status", "null"},
        {3, "calibration", "calibration", "null"},
        {4, "sampling", "sampling", "{\"sample\":-1,\"timeout\":5,\"count\":6,\"volume\":0.000000}"},
        {5, "inject", "inject", "{\"inject\":0}"},
        {6, "washing", "washing", "{\"sample\":3,\"washing\":4,\"count\":2,\"volume\":12.500000}"},
        {7, "config.get/device", "config.get", kDeviceNames},
        {8, "config.set", "config.set",
         "{\"fill_spd\":12.50,\"inject_spd\":30.25,\"tbefore_inject\":3,\"tafter_inject\":4,\"vial_depth\":20,"
         "\"injector_depth\":40,\"syringe\":2,\"syringe_in_spd\":55.50,\"syringe_out_spd\":60.00}"},
        {9, "config.get/axis", "config.get", kAxisNames},
        {10, "config.set", "config.set",
         "{\"x_axis_shift\":-1200,\"z_axis_zone10\":10,\"z_axis_zone11\":11,\"z_axis_zone20\":20,"
         "\"z_axis_zone21\":65535}"},
        {11, "washing", "washing", "{\"sample\":8,\"washing\":9,\"count\":1,\"volume\":2.250000}"},
        {12, "washing", "washing", "{\"sample\":-1,\"washing\":10,\"count\":2,\"volume\":3.500000}"},
        {13, "washing", "washing", "{\"sample\":11,\"washing\":12,\"count\":3,\"volume\":4.750000}"},
        {14, "sampling", "sampling", "{\"sample\":7,\"timeout\":0,\"count\":0,\"volume\":1.500000}"},
        {15, "dev.enable", "dev.enable", "null"},
        {16, "dev.disable", "dev.disable", "null"},
        {17, "syringe.change", "syringe.change", "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The mark is taken before the push, so that First cannot return a request of an earlier
        // case; types 6, 11, 12 and 13, for example, all look for "washing".
        const size_t from = Mark();
        host.Gui([&] { sampler.PushCommand(c.type); });
        // Both conditions are needed: the first shows the sampler is done with the command, the
        // second that the peer really got a request for it.
        ASSERT_TRUE(TickUntil([&] { return !sampler.IsCommandPending(c.type) && !First(c.key, from).empty(); }));
        const std::string sent = First(c.key, from);
        EXPECT_EQ(sent, Request(c.method, c.params, IdOf(sent)));
        // 1234 is the id of the dev.enable and dev.disable sent on connecting and disconnecting. A
        // command from the queue has another id, even types 15 and 16, which use the same two
        // methods.
        EXPECT_NE(IdOf(sent), "1234");
        // Saving the parameters makes the sampler read them again. Waiting for that reading here
        // keeps its config.get out of the next cases.
        if (c.type == 8) {
            ASSERT_TRUE(TickUntil([&] { return sampler.GetSnapshot().configLoaded; }));
        }
    }
    // 65535 is the top of an unsigned 16-bit range; held in a signed 16-bit field it would come
    // back as -1.
    EXPECT_EQ(sampler.GetConfig().z_axis_zone21, 65535);

    // Status about once a second on the host's clock: several go out as it
    // moves, never more than one a second.
    ASSERT_TRUE(TickUntil([&] { return sampler.GetQueue().empty(); }));
    // The mark is set only once the queue is empty, so what is counted from here on is polling
    // alone.
    const size_t from = Mark();
    const uint64_t since = host.MonotonicMs();
    ASSERT_TRUE(TickUntil([&] { return Count("status", from) >= 4; }));
    // The allowance of 2 covers a poll at each end of the interval: after 3500 ms of host time at
    // most 3 + 2 = 5 polls may have gone out.
    EXPECT_LE(Count("status", from), static_cast<int>((host.MonotonicMs() - since) / 1000) + 2);
    // The two counts are equal only if an idle sampler sends nothing but status requests.
    EXPECT_EQ(Count("status", from), static_cast<int>(Requests(from).size()));

    // No request went out twice in a row.
    const auto all = Requests();
    // A repeated command keeps its id, so two neighbours with the same id would mean a resend,
    // which must not happen while the peer answers properly.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_NE(IdOf(all[i]), IdOf(all[i - 1])) << all[i];
    // Every line of the exchange is in the log.
    EXPECT_TRUE(Logged("  Прибор 1: ДАЖ-Ривол - Отправка: " + all[1]));
    EXPECT_TRUE(Logged("  Прибор 1: ДАЖ-Ривол - Получено: {\"jsonrpc\":\"2.0\",\"result\":true,\"id\":1234}"));

    host.Gui([&] { sampler.Disconnect(); });
    // The peer receives on its own side of the link, so the last request may arrive after
    // Disconnect has returned. The check for an empty list comes first because back() needs an
    // element.
    ASSERT_TRUE(peer.WaitFor([&] { return !Requests().empty() && MethodOf(Requests().back()) == "dev.disable"; }));
    EXPECT_EQ(Requests().back(), "{\"jsonrpc\":\"2.0\",\"method\":\"dev.disable\",\"params\":null,\"id\":1234}");
    EXPECT_FALSE(sampler.IsConnected());
}

// The mode is set directly, without running a series, so only the polling interval is tested. The
// log line at the end shows which mode number 13 is.
TEST_F(VxoSamplerTest, StatusPollsTenTimesFasterWhileTheInjectionIsAwaited) {
    VxoSampler& sampler = Add();
    Linked(sampler);
    // The commands that follow connecting must be gone first; otherwise they would share the link
    // with the polls being timed.
    ASSERT_TRUE(TickUntil([&] { return sampler.GetQueue().empty() && Count("status") >= 1; }));
    sampler.SetMode(13);
    // Ten polls in 10 ms steps of the clock: at one a second they would take
    // at least nine seconds of it.
    const size_t from = Mark();
    const uint64_t since = host.MonotonicMs();
    // The clock moves inside the condition, 10 ms for each check, so the measured time grows only
    // as fast as the test looks for new polls.
    ASSERT_TRUE(Eventually([&] {
        host.Advance(10);
        return Count("status", from) >= 10;
    }));
    const uint64_t took = host.MonotonicMs() - since;
    EXPECT_LT(took, 5000u);
    // One poll per 100 ms plus 2 for the ends of the interval: if the ten polls took 1000 ms, at
    // most 12 are allowed. The check above bounds the rate from below, this one from above.
    EXPECT_LE(Count("status", from), static_cast<int>(took / 100) + 2);
    EXPECT_TRUE(Logged("  Прибор 1: ДАЖ-Ривол - Переход в режим Ввод пробы"));
}

// Each case scripts the replies to one command, pushes it, then checks the state reached, how
// often the command went out and what was logged. All cases share one connection, so each must
// leave the link in step and the status at 0 for the next.
TEST_F(VxoSamplerTest, RepliesHoweverTheyComeAndWhatTheySay) {
    VxoSampler& sampler = Add();
    Linked(sampler);
    const std::string head = "{\"jsonrpc\":\"2.0\",";
    // The good reply of the axis cases. Placed after a bad one in a list, it answers the repeated
    // command and sets axisLoaded, which shows that the sampler recovered.
    const std::string axis = head + "\"result\":{\"x_axis_shift\":7,\"z_axis_zone10\":1,\"z_axis_zone11\":2,"
                                    "\"z_axis_zone20\":3,\"z_axis_zone21\":4},\"id\":%ID%}";
    // The 70 array elements alone exceed 64 tokens, whatever the members around them add, while
    // the text itself stays well-formed JSON.
    std::string manyTokens = head + "\"result\":[";
    for (int i = 0; i < 70; ++i) manyTokens += (i ? "," : "") + std::to_string(i);
    manyTokens += "],\"id\":%ID%}";
    // The padding is 70 * 1024 = 71680 characters, so this valid reply is refused for its length
    // and not for its form.
    const std::string huge = head + "\"result\":{\"pad\":\"" + std::string(70 * 1024, 'x') + "\"},\"id\":%ID%}";
    // About 1.2e29: too large for a 64-bit integer but well within the range of a float, so
    // integer and float members must cope with it differently.
    const std::string thirty = "123456789012345678901234567890";

    struct Case {
        const char* what;
        int type;
        std::vector<std::string> replies;  // once each, for the type's requests
        size_t chunk;                      // the peer's writes, bytes (0: whole)
        int sent;                          // times the command goes out
        const char* line;                  // written to the log (empty: none expected)
        // Polled together with the end of the command, so it must describe a state that the case
        // itself brings about.
        std::function<bool(const VxoSampler&)> holds;
    };
    // A reply that is unparsable, too long, without an id or refused with false makes the command
    // go out again, so those cases count 2 or 3. An error object ends the command after one
    // attempt. A broken start in front of a whole reply is dropped and the reply still used, so
    // the count stays 1.
    const Case cases[] = {
        {"one byte at a time", 2,
         {head + "\"result\":{\"status\":3,\"error\":1,\"inject\":true},\"id\":%ID%}"}, 1, 1, "",
         [](const VxoSampler& s) { return s.GetSnapshot().status == 3 && s.GetSnapshot().injectFlag; }},
        {"a stray reply and the awaited one in one write", 9,
         {head + "\"result\":true,\"id\":1234}" + axis}, 0, 1, "",
         [](const VxoSampler& s) { return s.GetSnapshot().axisLoaded && s.GetConfig().x_axis_shift == 7; }},
        {"more than 64 tokens", 9, {manyTokens, axis}, 0, 2,
         "! Прибор 1: ДАЖ-Ривол - Ответ дозатора не разобран",
         [](const VxoSampler& s) { return s.GetSnapshot().axisLoaded; }},
        {"malformed", 9, {"{\"id\":%ID%,\"result\":[1}", axis}, 0, 2,
         "! Прибор 1: ДАЖ-Ривол - Ответ дозатора не разобран",
         [](const VxoSampler& s) { return s.GetSnapshot().axisLoaded; }},
        {"no id", 9, {head + "\"result\":true}", axis}, 0, 2, "! Прибор 1: ДАЖ-Ривол - В ответе нет номера запроса",
         [](const VxoSampler& s) { return s.GetSnapshot().axisLoaded; }},
        {"a string \"status\" before the member", 2,
         {head + "\"result\":{\"note\":\"status\",\"status\":4,\"error\":2,\"inject\":false},\"id\":%ID%}"}, 0, 1, "",
         [](const VxoSampler& s) { return s.GetSnapshot().status == 4 && s.GetSnapshot().deviceError == 2; }},
        {"a 30-digit number", 7,
         {head + "\"result\":{\"vials\":" + thirty + ",\"fill_spd\":-" + thirty + ",\"syringe\":-5,\"tbefore_inject\":\"9\"},\"id\":%ID%}"},
         0, 1, "",
         [](const VxoSampler& s) {
             // The huge vials value ends as 255 and the negative syringe as 0, while fill_spd
             // keeps its size as a float, about -1.2e29. tbefore_inject came as a string and not a
             // number, so it keeps the 3 it had before.
             const VxoSamplerConfig c = s.GetConfig();
             return c.vials == 255 && c.fill_spd < -1e29f && c.syringe == 0 && c.tbefore_inject == 3;
         }},
        {"a 70 KiB object", 9, {huge, axis}, 0, 2, "! Прибор 1: ДАЖ-Ривол - Слишком длинный ответ",
         [](const VxoSampler& s) { return s.GetSnapshot().axisLoaded; }},
        {"an unclosed brace before the reply", 2,
         {"{" + head + "\"result\":{\"status\":5,\"error\":0,\"inject\":false},\"id\":%ID%}"}, 0, 1,
         "! Прибор 1: ДАЖ-Ривол - Незавершённый ответ отброшен: {",
         [](const VxoSampler& s) { return s.GetSnapshot().status == 5; }},
        {"a message cut off where its result was due, then the reply", 2,
         {head + "\"result\":" + head + "\"result\":{\"status\":6,\"error\":0,\"inject\":false},\"id\":%ID%}"}, 7, 1,
         "! Прибор 1: ДАЖ-Ривол - Незавершённый ответ отброшен: {\"jsonrpc\":\"2.0\",\"result\":",
         [](const VxoSampler& s) { return s.GetSnapshot().status == 6; }},
        {"a message cut inside a string, then the reply in the same write", 2,
         {head + "\"result\":\"ab" + head + "\"result\":{\"status\":7,\"error\":0,\"inject\":false},\"id\":%ID%}"}, 0, 1,
         "! Прибор 1: ДАЖ-Ривол - Незавершённый ответ отброшен: {\"jsonrpc\":\"2.0\",\"result\":\"ab\r",
         [](const VxoSampler& s) { return s.GetSnapshot().status == 7; }},
        {"a message cut inside an escape, then the reply in pieces", 2,
         {head + "\"result\":\"a\\" + head + "\"result\":{\"status\":4,\"error\":0,\"inject\":false},\"id\":%ID%}"}, 5, 1,
         "! Прибор 1: ДАЖ-Ривол - Незавершённый ответ отброшен: {\"jsonrpc\":\"2.0\",\"result\":\"a\\\r",
         [](const VxoSampler& s) { return s.GetSnapshot().status == 4; }},
        {"refused twice, then accepted", 9, {head + "\"result\":false,\"id\":%ID%}", head + "\"result\":false,\"id\":%ID%}", axis},
         0, 3, "! Прибор 1: ДАЖ-Ривол - Команда \"Чтение калибровки осей\" отклонена дозатором",
         [](const VxoSampler& s) { return s.GetSnapshot().axisLoaded; }},
        {"a status is not checked", 2, {head + "\"result\":false,\"id\":%ID%}"}, 0, 1, "",
         [](const VxoSampler& s) { return s.GetSnapshot().status == 0; }},
        {"an error object", 9, {head + "\"error\":{\"code\":-32000,\"message\":\"Занято\"},\"id\":%ID%}"}, 0, 1,
         "! Прибор 1: ДАЖ-Ривол - Команда \"Чтение калибровки осей\": ошибка -32000 'Занято'",
         [](const VxoSampler& s) { return !s.GetSnapshot().axisLoaded && s.GetConfig().x_axis_shift == 0; }},
        {"the calibration saved", 10, {}, 0, 1, "", [](const VxoSampler& s) { return !s.GetSnapshot().axisLoaded; }},
        // The flag drops with the reply and the parameters are read again at once.
        {"the parameters saved, then read back", 8, {}, 0, 1, "", [](const VxoSampler&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the starting point: axes unknown, the status 0.
        sampler.EditConfig([](VxoSamplerConfig& config) { config.x_axis_shift = 0; });
        // Types 8 and 10 both fall through to config.set; neither scripts a reply of its own.
        const std::string key = c.type == 2   ? "status"
                                : c.type == 7 ? "config.get/device"
                                : c.type == 9 ? "config.get/axis"
                                              : "config.set";
        // The replies must be in place before the command is pushed, or the peer could answer the
        // first attempt without them.
        play.Once(key, c.replies);
        peer.Script().SetChunks({c.chunk, c.chunk});
        // The log keeps growing and two cases expect the same line, so finding the line proves
        // nothing; only a higher count does. The test of *c.line is false for an empty text.
        const int linesBefore = *c.line ? Lines(c.line) : 0;
        if (c.type == 9) {  // the axes unread again: saving them clears the flag
            // Without this the axes could still count as loaded from an earlier reading, and the
            // condition of the case would hold before its own reply had arrived.
            host.Gui([&] { sampler.QueueSaveCalibration(); });
            ASSERT_TRUE(TickUntil([&] { return !sampler.IsCommandPending(10) && !sampler.GetSnapshot().axisLoaded; }));
        }
        const size_t from = Mark();
        host.Gui([&] { sampler.PushCommand(c.type); });
        ASSERT_TRUE(TickUntil([&] { return !sampler.IsCommandPending(c.type) && c.holds(sampler); }));
        // Script and write size go back to normal, so that nothing left over reaches the polls and
        // commands that follow.
        play.Once(key, {});
        peer.Script().SetChunks({});
        const std::string sent = First(key, from);
        int times = 0;
        // Repeats carry the id of the first attempt, so counting that id gives the number of
        // attempts: "refused twice, then accepted" gives 3. Other polls sent meanwhile have their
        // own ids and are not counted.
        for (const std::string& r : Requests(from)) times += IdOf(r) == IdOf(sent);
        EXPECT_EQ(times, c.sent);
        if (*c.line) {
            // Greater than, not one more: a command refused twice may write its line twice.
            EXPECT_GT(Lines(c.line), linesBefore);
        }
        // The link goes on: the next status poll is answered.
        const size_t after = Mark();
        ASSERT_TRUE(TickUntil([&] { return Count("status", after) >= 1 && sampler.GetQueue().empty(); }));
        ASSERT_TRUE(sampler.IsConnected());
        // The parameters are read again after they were saved.
        if (c.type == 8) {
            ASSERT_TRUE(TickUntil([&] { return Count("config.get/device", from) >= 1 && sampler.GetSnapshot().configLoaded; }));
        }
        // A reported status such as 3 or 7 would otherwise last into later cases. "A status is not
        // checked" relies on this: its reply carries no status, so the 0 set here must still be
        // there.
        host.Gui([&] { sampler.PushCommand(2); });  // the status back to 0 for the next case
        ASSERT_TRUE(TickUntil([&] { return !sampler.IsCommandPending(2) && sampler.GetSnapshot().status == 0; }));
    }
}

// The same sampler is linked again after each kind of loss, which shows that a dead link leaves
// nothing behind that blocks the next connection.
TEST_F(VxoSamplerTest, ADeadLinkDisconnectsTheDevice) {
    VxoSampler& sampler = Add();
    // Default timings replace those the sampler had, because the silent case depends on the full
    // waiting time; it passes on the host's clock as TickUntil runs.
    sampler.SetTimings(VxoSampler::Timings{});  // a silent sampler ends the link after ten seconds
    struct Case {
        const char* what;
        std::function<void()> kill;
        const char* line;
    };
    const Case cases[] = {
        {"closed", [&] { peer.Hangup(); }, "  Прибор 1: ДАЖ-Ривол - Соединение закрыто дозатором"},
        {"reset", [&] { peer.Hangup(true); }, "  Прибор 1: ДАЖ-Ривол - Соединение закрыто дозатором"},
        {"silent",
         [&] {
             // The peer side uses this flag while the test runs, so it is changed only under
             // play.lock.
             std::lock_guard<std::mutex> guard(play.lock);
             play.silent = true;
         },
         "! Прибор 1: ДАЖ-Ривол - Нет ответа от дозатора, соединение закрыто"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The answers must be back before Linked is called, as connecting needs replies too.
            std::lock_guard<std::mutex> guard(play.lock);
            play.silent = false;
        }
        Linked(sampler);
        const int before = Lines(c.line);
        c.kill();
        ASSERT_TRUE(TickUntil([&] { return !sampler.IsConnected(); }));
        // Exactly one line for each loss: "closed" and "reset" share a text, so the count before
        // the loss is the base, not zero.
        EXPECT_EQ(Lines(c.line), before + 1);
        // The settings and sample lists stay.
        EXPECT_EQ(sampler.GetConfig().vials, 54);
    }

    // Nothing listening, and a text that is not an address.
    {
        std::lock_guard<std::mutex> guard(play.lock);
        play.silent = false;
    }
    peer.Refuse(true);
    EXPECT_EQ(Connect(sampler, false), 2);
    // The work log names the address and the reason in Russian.
    EXPECT_TRUE(Logged("! Прибор 1: ДАЖ-Ривол - Невозможно подключиться к дозатору 127.0.0.1:" +
                       std::to_string(peer.Port()) + ": подключение отвергнуто"));
    // The text for the operator adds an explanation after the short reason that the log line ends
    // with.
    EXPECT_EQ(sampler.GetConnectFailureText(),
              wxString::FromUTF8("127.0.0.1:" + std::to_string(peer.Port()) +
                                 ": подключение отвергнуто: узел не принимает подключений на этом порту"));
    peer.Refuse(false);
    // Counted before the bad address is tried: an unchanged number afterwards shows that "1.2.3"
    // was turned down without any connection reaching the peer.
    const int connections = peer.Connections();
    sampler.SetDopParam("1.2.3");
    EXPECT_EQ(Connect(sampler, false), 2);
    EXPECT_EQ(peer.Connections(), connections);
    EXPECT_TRUE(Logged("Невозможно подключиться к дозатору 1.2.3:" + std::to_string(peer.Port()) +
                       ": это не IPv4-адрес"));
    EXPECT_FALSE(sampler.IsConnected());
}

// Commands, configuration changes and reads come from the GUI thread while replies are being
// received. The test mostly guards against deadlocks and races, so it checks little beyond traffic
// and the final state.
TEST_F(VxoSamplerTest, WindowCommandsAndDisconnectMeetTheReceiveThread) {
    VxoSampler& sampler = Add();
    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(Connect(sampler), ConnectOk);
        const size_t from = Mark();
        for (int i = 0; i < 20; ++i) {
            host.Gui([&] {
                // Gives types 1 to 17 in turn, then 1 to 3 again for the last three of the 20
                // steps.
                sampler.PushCommand(1 + i % 17);
                sampler.EditConfig([&](VxoSamplerConfig& c) { c.SetSampleName(i, U("Проба")); });
                (void)sampler.GetSnapshot();
                (void)sampler.GetQueue();
                (void)sampler.GetConfig();
            });
            host.Advance(50);
        }
        // Waits for 2, 3, 4 and then 5 requests in successive rounds, so that the disconnect meets
        // the exchange at a different point each time.
        ASSERT_TRUE(peer.WaitFor([&] { return Requests(from).size() >= static_cast<size_t>(2 + round); }));
        host.Gui([&] { sampler.Disconnect(); });  // while requests are in flight
        // Checked without letting the clock run: the link must already be down when Disconnect
        // returns.
        EXPECT_FALSE(sampler.IsConnected());
    }
}

TEST_F(VxoSamplerTest, TheDeviceAndItsConfigurationSurviveTheDeviceList) {
    VxoSampler& sampler = Add();
    sampler.EditConfig([](VxoSamplerConfig& c) {
        c.DeviceIndex = 1, c.StartChannelBits = 5, c.WashMode = 1, c.HandWashVolume = 12.5f;
        c.SetSampleName(2, U("Бензол")), c.SetSampleMethod(0, U("Метод А")), c.SetSampleUse(1, true);
        c.SetSampleCount(3, 2), c.SetSampleVolume(0, 0.25f);
    });
    ASSERT_TRUE(manager.SaveDevices());
    // A second manager on the same store sees only what SaveDevices wrote, so the values compared
    // below cannot come from the first sampler's memory.
    CSamplerManager again(&store);
    again.Load();
    auto* loaded = dynamic_cast<VxoSampler*>(again.GetDevice(0));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetDopParam(), CLoopbackPeer::kAddress);
    const VxoSamplerConfig c = loaded->GetConfig();
    EXPECT_EQ(std::make_tuple(c.DeviceIndex, c.StartChannelBits, c.WashMode, c.HandWashVolume),
              std::make_tuple(1, 5, 1, 12.5f));
    EXPECT_EQ(std::make_tuple(c.GetSampleName(2), c.GetSampleMethod(0), c.GetSampleUse(1), c.GetSampleCount(3),
                              c.GetSampleVolume(0)),
              std::make_tuple(U("Бензол"), U("Метод А"), true, 2, 0.25f));
    again.SaveAndDeleteDevices();
}

TEST(VxoSamplerConfig, RegistryValues) {
    TempDir dir;
    CSettingsStore store(dir.File("devices.conf"), true);
    CRegKey key;
    ASSERT_TRUE(key.Create(store, "ADC_0"));

    // A fresh configuration: lists empty, both syringe speeds 100; outside a
    // list (-1 included) the defaults.
    VxoSamplerConfig fresh;
    // The use list is checked again after the count list has grown, since each list has its own
    // length and setting one must not lengthen another.
    EXPECT_EQ(fresh.GetUseListSize(), 0);
    EXPECT_EQ(std::make_tuple(fresh.syringe_in_spd, fresh.syringe_out_spd), std::make_tuple(100.0f, 100.0f));
    EXPECT_EQ(std::make_tuple(fresh.GetSampleName(-1), fresh.GetSampleUse(-1), fresh.GetSampleCount(3),
                              fresh.GetSampleVolume(0)),
              std::make_tuple(wxString(), false, 0, 0.0f));
    // Setting the count of sample 7 makes the list 8 long, zeros before it.
    fresh.SetSampleCount(7, 3);
    EXPECT_EQ(fresh.GetCountListSize(), 8);
    EXPECT_EQ(std::make_tuple(fresh.GetSampleCount(0), fresh.GetSampleCount(6), fresh.GetSampleCount(7)),
              std::make_tuple(0, 0, 3));
    EXPECT_EQ(fresh.GetUseListSize(), 0);
    // kMaxSamples is the first index past the limit, the valid ones ending one below it.
    fresh.SetSampleUse(VxoSamplerConfig::kMaxSamples, true);  // beyond any tray: ignored
    EXPECT_EQ(fresh.GetUseListSize(), 0);
    fresh.SetChannelLinked(2, true);
    fresh.SetChannelLinked(0, true);
    fresh.SetChannelLinked(2, false);
    // Linking channel 2 sets bit value 4 and channel 0 adds 1, giving 5; unlinking channel 2
    // clears the 4 and leaves 1.
    EXPECT_EQ(fresh.StartChannelBits, 1);
    EXPECT_TRUE(fresh.IsChannelLinked(0));

    // Round trip of every value, the floats as "%f" texts read back in a
    // locale with a decimal comma.
    VxoSamplerConfig c;
    // Nearly every number differs from the others, so two values swapped between saving and
    // loading would show. 0x81 sets bits 0 and 7, the lowest and highest of a byte.
    c.WashMode = 1, c.DeviceIndex = 3, c.StartChannelBits = 0x81, c.NoBubbleCount = 4, c.NoBubbleDelay = 5;
    c.UseInternalStandard = true, c.InternalStandardVial = 6, c.InternalStandardVolume = 0.75f;
    c.HandWashCount = 7, c.HandWashVialS = 8, c.HandWashVialW = 9, c.HandWashVolume = 12.5f;
    c.BeforeWashCount = 10, c.BeforeWashVialS = 11, c.BeforeWashVialW = 12, c.BeforeWashVolume = 1.25f;
    c.SampleWashCount = 13, c.SampleWashVialW = 14, c.SampleWashVolume = 2.5f;
    c.AfterWashCount = 15, c.AfterWashVialS = 16, c.AfterWashVialW = 17, c.AfterWashVolume = 3.75f;
    c.MethodAtTheEnd = U("Конец.mtd"), c.RunMethodAtTheEnd = true;
    // The highest index set decides the length of each list: names 2, methods 3, use 1, counts 2,
    // volumes 3. These are the lengths expected after loading.
    c.SetSampleName(1, U("Проба 2"));
    c.SetSampleMethod(2, U("М"));
    c.SetSampleUse(0, true);
    c.SetSampleCount(1, 4);
    c.SetSampleVolume(2, 0.5f);
    c.vials = 54;  // device parameters are not stored
    c.Save(key);
    wxString text;
    RegReadString(text, key, "HandWashVolume");
    EXPECT_EQ(text, "12.500000");
    // The default of 9 differs from the expected lengths, so a value missing from the store cannot
    // pass as a stored one.
    EXPECT_EQ(RegReadDword(key, "SamplesNameListSize", 9), 2u);
    EXPECT_EQ(RegReadDword(key, "SamplesVolumeListSize", 9), 3u);
    {
        // The texts hold a decimal point. A conversion that follows the locale would stop at it
        // here and read "12.500000" as 12.
        NumericLocale russian("ru_RU.UTF-8");
        VxoSamplerConfig r;
        r.Load(key);
        EXPECT_EQ(std::make_tuple(r.WashMode, r.DeviceIndex, r.StartChannelBits, r.NoBubbleCount, r.NoBubbleDelay,
                                  r.UseInternalStandard, r.InternalStandardVial, r.InternalStandardVolume),
                  std::make_tuple(1, 3, 0x81, 4, 5, true, 6, 0.75f));
        EXPECT_EQ(std::make_tuple(r.HandWashCount, r.HandWashVialS, r.HandWashVialW, r.HandWashVolume, r.BeforeWashCount,
                                  r.BeforeWashVialS, r.BeforeWashVialW, r.BeforeWashVolume),
                  std::make_tuple(7, 8, 9, 12.5f, 10, 11, 12, 1.25f));
        EXPECT_EQ(std::make_tuple(r.SampleWashCount, r.SampleWashVialW, r.SampleWashVolume, r.AfterWashCount,
                                  r.AfterWashVialS, r.AfterWashVialW, r.AfterWashVolume, r.MethodAtTheEnd,
                                  r.RunMethodAtTheEnd),
                  std::make_tuple(13, 14, 2.5f, 15, 16, 17, 3.75f, U("Конец.mtd"), true));
        EXPECT_EQ(std::make_tuple(r.GetNameListSize(), r.GetMethodListSize(), r.GetUseListSize(), r.GetCountListSize(),
                                  r.GetVolumeListSize()),
                  std::make_tuple(2, 3, 1, 2, 3));
        EXPECT_EQ(std::make_tuple(r.GetSampleName(0), r.GetSampleName(1), r.GetSampleMethod(2), r.GetSampleUse(0),
                                  r.GetSampleCount(1), r.GetSampleVolume(2)),
                  std::make_tuple(wxString(), U("Проба 2"), U("М"), true, 4, 0.5f));
        EXPECT_EQ(r.vials, 0);
    }

    // Stored values out of range: bytes keep their low 8 bits, a list reads at most 255 entries.
    RegWriteDword(key, "WashMode", 258);
    // The length is limited, not cut to its low byte: 100000 would leave 160 that way, while 255
    // entries are expected.
    RegWriteDword(key, "SamplesNameListSize", 100000);
    // Index 254 is the last entry of a list of 255; the name stored at 255 lies just past it and
    // is not read.
    RegWriteString(key, "SamplesNameList254", U("последняя"));
    RegWriteString(key, "SamplesNameList255", U("лишняя"));
    VxoSamplerConfig odd;
    odd.Load(key);
    EXPECT_EQ(odd.WashMode, 2);
    EXPECT_EQ(odd.GetNameListSize(), 255);
    EXPECT_EQ(odd.GetSampleName(254), U("последняя"));
}

TEST(VxoSamplerKind, RegisteredWithoutChannels) {
    CDeviceKinds kinds;
    RegisterVxoSampler(kinds);
    // The comparison covers the whole list, so registering must add this one kind and no other.
    EXPECT_EQ(kinds.GetKinds(), (std::vector<int>{DeviceVxoSampler}));
    EXPECT_EQ(kinds.GetName(DeviceVxoSampler), U("Талверо ДАЖ-Ривол"));
    EXPECT_FALSE(kinds.Records(DeviceVxoSampler));
    // The kind is created through the registry, as a device list would do it, which checks that
    // the registered factory yields a device of the same kind.
    const auto device = kinds.Create(DeviceVxoSampler);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetKind(), DeviceVxoSampler);
    EXPECT_EQ(device->GetChannelCount(), 0);
}

}  // namespace
