/*
 * Implements the HT300 and HT310L samplers on top of the shared run logic in CHtRun. The HT300
 * constructor hands over its options and a table of steps, whose conditions ask the instrument's
 * mode and the linked channels whether the run may go on. HT310L builds on the same constructor,
 * sets no steps of its own, and brings its own mode numbers, readiness and completion tests,
 * status request and parameter frames. RegisterHTSamplers makes both kinds available through
 * factories.
 */
#include "samplers/ht300/HT300.h"

#include <algorithm>

#include "base/Logger.h"
#include "devices/ADCManager.h"
#include "devices/DeviceKind.h"
#include "devices/DeviceKinds.h"

namespace {

wxString U(const char* text) { return wxString::FromUTF8(text); }

using ht::PutHighFirst;

}  // namespace

// ---- Construction ----------------------------------------------------------------------

HT300::HT300() : HT300(nullptr) {}

// A derived sampler passes its own configuration object; null gives the plain HT300 one.
HT300::HT300(std::unique_ptr<HT300UserConfig> config)
    : CHtRun(config ? std::move(config) : std::make_unique<HT300UserConfig>(),
             {.listAfterReset = 10,
              .namedNewVials = false,
              .vialSettings = false,
              .cyclic = false,
              .clearAllOnComplaint = true,
              .paramsWhileIdle = false,
              .scanOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}}) {
    const auto always = [](const Moment&) { return true; };
    // The rows chain from state 2 to state 7 and then to kNextInjection. The linked channels must
    // be free twice: in state 4, and again in state 6 after state 5, whose action prepares them.
    // The channels are started only in state 7, paired with IsInjectionDone. The state numbers
    // index the names in RunStateName, so both have to change together. The lambdas capture this,
    // which ties the table to this object.
    SetSteps({
        {2, always, nullptr, 3, {7, 19}},
        {3, [this](const Moment& m) { return IsIdleWithParameters(m); }, nullptr, 4, {}},
        {4, [this](const Moment& m) { return AreLinkedChannelsFree(m.injector); }, nullptr, 5, {6}},
        {5, [this](const Moment&) { return IsReadyForInjection(); },
         [this](const Moment& m) { PrepareLinkedChannels(m.injector); }, 6, {}},
        {6, [this](const Moment& m) { return AreLinkedChannelsFree(m.injector); }, nullptr, 7, {4}},
        {7, [this](const Moment&) { return IsInjectionDone(); },
         [this](const Moment& m) { StartInjectedChannels(m.injector); }, kNextInjection, {}},
    });
}

// Disconnecting here, while this class is still whole, matters because virtual calls made from a
// base destructor no longer reach the derived class.
HT300::~HT300() { Disconnect(); }

// ---- Names -------------------------------------------------------------------------------

wxString HT300::RunStateName(int state) const {
    static const char* const names[] = {"Инициализация",
                                        "Ожидание",
                                        "Запуск",
                                        "Ожидание завершения работы дозатора",
                                        "Ожидание готовности хроматографа",
                                        "Ожидание набора пробы",
                                        "Ожидание готовности хроматографа 2",
                                        "Ожидание дозирования"};
    // The bound equals the length of the table and has to change with it.
    return U(state >= 0 && state < 8 ? names[state] : "Неизвестный режим");
}

wxString HT300::GetModeName() const {
    // The position in the table is the mode number. Mode 15 is the one IsReadyForInjection waits
    // for and 18 the one IsInjectionDone waits for, so a name inserted in the middle would shift
    // all that follow.
    static const char* const names[] = {"Ожидание",
                                        "Работа",
                                        "Ожидание готовности хроматографа",
                                        "Проверка",
                                        "Переключение",
                                        "Подготовка к вводу в ближний испаритель",
                                        "Подготовка к вводу в дальний испаритель",
                                        "Промывка",
                                        "Поиск неисправности",
                                        "Останов",
                                        "Ручная установка параметров",
                                        "Поиск опоры",
                                        "Предварительная промывка",
                                        "Промывка пробой",
                                        "Устранение пузырьков",
                                        "Готов для ввода",
                                        "Дозирование в ближний испаритель",
                                        "Дозирование в дальний испаритель",
                                        "Дозирование произведено",
                                        "Промывка после дозирования"};
    const int mode = Mode();
    return U(mode < 20 ? names[mode] : "Неизвестный режим");
}

void HT300::LogComplaint(const char* text) {
    // The kind name is converted to UTF-8 for the %s; the temporary string lives until the call
    // has returned.
    Log().Printf("! Прибор %s %s", CADCManager::GetKindName(GetKind()).utf8_string().c_str(), text);
}

// ---- The link ----------------------------------------------------------------------------

bool HT300::StartReader() {
    // The link is set up before the thread starts, since the reader works on it. If the thread
    // cannot be started, Disconnect takes the link down again and the caller gets false.
    BeginLink();
    if (StartDeviceThread([this] { ReaderThread(); })) return true;
    Disconnect();
    return false;
}

void HT300::StopDeviceThreads() {
    // The base has cancelled the port's waits and writes; the stop goes out
    // on its own, then the reader is woken again.
    std::lock_guard<std::mutex> lock(m_writeLock);
    // The order counts: the cancelled state is lifted so that the stop request can be written, and
    // the Cancel at the end wakes a reader that has begun to wait in the meantime. The lock keeps
    // the request from mixing with a frame of another thread that holds it for writing.
    GetPort().ResetCancel();
    const uint8_t stop = 0;
    const std::string request = ht::BuildRequest(2, 1, &stop, true);
    Write(request.data(), static_cast<int>(request.size()));
    GetPort().Cancel();
}

void HT300::PollStatus() { SendFrame(5); }

// ---- The injection -----------------------------------------------------------------------

bool HT300::IsReadyForInjection() const { return Mode() == 15; }

bool HT300::IsInjectionDone() { return Mode() == 18; }

void HT300::StartInjectedChannels(int injector) { StartLinkedChannels(injector); }

// ---- HT310L ------------------------------------------------------------------------------

HT310L::HT310L() : HT300(std::make_unique<HT310LUserConfig>()) {}

// The HT300 destructor calls Disconnect once more after this one, so Disconnect has to tolerate
// being repeated.
HT310L::~HT310L() { Disconnect(); }

wxString HT310L::GetModeName() const {
    // The numbers differ from the HT300 table: the stop mode is 10 here and 9 there. The null
    // entries 4 and 6 have no name on this model and read as an unknown mode.
    static const char* const names[] = {"Ожидание",
                                        "Работа",
                                        "Ожидание готовности хроматографа",
                                        "Проверка",
                                        nullptr,
                                        "Подготовка к вводу в испаритель",
                                        nullptr,
                                        "Промывка",
                                        "Поиск неисправности",
                                        "Ожидание ___",
                                        "Останов",
                                        "Ручная установка параметров",
                                        "Поиск опоры"};
    const int mode = Mode();
    return U(mode < 13 && names[mode] ? names[mode] : "Неизвестный режим");
}

// Builds the 29 byte block sent by SendMethodParams. All bytes start as zero, so positions 16, 17
// and 22, which are not assigned below, go out as zero. Two byte values are stored high byte
// first.
std::vector<uint8_t> HT310LMethodParams(const HT300UserConfig& c, double syringeVolume) {
    std::vector<uint8_t> d(29, 0);
    const auto syringe = static_cast<uint16_t>(c.ToDeviceUnits(syringeVolume) & 0xFFFF);
    // CLNCOUNT packs two counts, pre in the low four bits and post above them, and byte 2 carries
    // them swapped. For 0x32, pre is 2 and post is 3, so byte 2 becomes 0x23. Byte 8 repeats the
    // larger count in both halves: 3 * 17 = 51 = 0x33.
    const int pre = c.CLNCOUNT & 15, post = c.CLNCOUNT >> 4;
    d[0] = 9;
    d[1] = c.ISOENAB ? 0x40 : 0;
    d[2] = static_cast<uint8_t>(pre << 4 | post);
    // Keeps only bits 0 to 1 and 4 to 5 of the mode, each pair in its place: 0x77 becomes 3 + 3 *
    // 16 = 0x33.
    d[3] = static_cast<uint8_t>((c.CLNMODE & 3) + ((c.CLNMODE >> 4) & 3) * 16);
    PutHighFirst(&d[4], c.PREVOL);
    PutHighFirst(&d[6], c.POSVOL);
    d[8] = static_cast<uint8_t>(std::max(pre, post) * 17);
    d[9] = c.BUBBLE;
    PutHighFirst(&d[10], c.AspSpeed);
    PutHighFirst(&d[12], c.EjeSpeed);
    PutHighFirst(&d[14], c.VOLSAMP);
    PutHighFirst(&d[18], syringe);
    d[20] = 23;
    d[21] = 59;
    PutHighFirst(&d[23], c.ISSolv);
    PutHighFirst(&d[25], c.VOLFILL);
    PutHighFirst(&d[27], syringe);
    return d;
}

std::vector<uint8_t> HT310LHandWash(const HT300UserConfig& c) {
    std::vector<uint8_t> d(5, 0);
    d[0] = static_cast<uint8_t>(c.HandWashSolvent);
    // The volume is cut to a whole number before it is multiplied by 10, so a fraction is lost: 25
    // gives 250, stored as 00 FA. Products up to 65535 fit the field, that is volumes up to 6553.
    // The fifth byte stays zero.
    PutHighFirst(&d[1], static_cast<uint16_t>((static_cast<int>(c.GetHandWashVolume()) & 0xFFFF) * 10));
    d[3] = static_cast<uint8_t>(c.HandWashCount);
    return d;
}

void HT310L::SendUserConfig() {
    // The configuration is read only inside the callback; the finished bytes are sent after
    // WithConfig has returned.
    const std::vector<uint8_t> d = WithConfig([](const HT300UserConfig& config) { return HT310LHandWash(config); });
    SendFrame(11, static_cast<int>(d.size()), d.data());
}

void HT310L::SendMethodParams() {
    // The syringe volume is taken from the instrument's status, not from the configuration, and
    // fills two places in the block.
    const double syringe = GetStatus().syringeVolume;
    const std::vector<uint8_t> d =
        WithConfig([&](const HT300UserConfig& config) { return HT310LMethodParams(config, syringe); });
    SendFrame(19, static_cast<int>(d.size()), d.data());
}

// This model is ready in mode 1, where the HT300 waits for mode 15.
bool HT310L::IsReadyForInjection() const { return Mode() == 1; }

bool HT310L::IsInjectionDone() {
    // The injection shows as the instrument's own start: a channel of the
    // injector records, whatever the instrument's readiness says then.
    CADCManager* manager = GetManager();
    const samplers::LinkedChannels link = LinkOf(GetInjector());
    // Without a manager the answer is false, so the injection does not count as done.
    return manager && samplers::LinkedChannelRecording(*manager, link.device, link.mask);
}

void HT310L::PollStatus() { SendFrame(12); }

void RegisterHTSamplers(CDeviceKinds& kinds) {
    // The factory creates a new sampler object on each call and passes its ownership to the
    // caller.
    kinds.Register({DeviceHT300, GetDeviceKindName(DeviceHT300), false, [] { return std::make_unique<HT300>(); }});
    kinds.Register({DeviceHT310L, GetDeviceKindName(DeviceHT310L), false, [] { return std::make_unique<HT310L>(); }});
}
