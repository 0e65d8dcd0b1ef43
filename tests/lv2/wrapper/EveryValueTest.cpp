// The test modules through their bundles (tests/lv2/modules), driven through
// the standard's C interface: every value of every pin datatype reaches the
// module in both forms, and a library of two modules offers both, each
// running as itself.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/Profile.h"
#include "lv2/PortLayout.h"
#include "tests/modules/EveryPin.h"

namespace {

using lv2::Form;
using lv2::PortKind;

constexpr double kRate = 44100.0;

struct Library {
    const char* module;  // under test-modules/
    const char* bundle;  // the bundle's library
};
const Library kEveryPin1 = {"test-modules/EveryPin1.so", LV2_TEST_EVERYPIN1};
const Library kEveryPin2 = {"test-modules/EveryPin2.so", LV2_TEST_EVERYPIN2};
const Library kTwoModules = {"test-modules/TwoModules.so", LV2_TEST_TWOMODULES};

LV2_Descriptor_Function EntryOf(const Library& library) {
    void* handle = dlopen(library.bundle, RTLD_NOW | RTLD_LOCAL);  // stays loaded
    if (handle == nullptr) throw std::runtime_error(dlerror());
    auto* entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"));
    if (entry == nullptr) throw std::runtime_error(std::string(library.bundle) + ": no entry");
    return entry;
}

// The ports of module `module` of the library in `form`, as the bundle
// writer lays them out from the module plug-in and the profile beside it.
std::vector<lv2::Port> PortsOf(const Library& library, std::int32_t module, Form form) {
    host::LoadResult loaded = host::Plugin::Load(library.module);
    if (!loaded) throw std::runtime_error(loaded.message);
    std::vector<std::string> ids;
    std::vector<host::ModuleDescription> modules(
        static_cast<std::size_t>(loaded.plugin->ModuleCount()));
    for (std::size_t m = 0; m < modules.size(); ++m) {
        host::InstanceOptions options;
        options.moduleIndex = static_cast<std::int32_t>(m);
        std::string error;
        if (!loaded.plugin->Describe(&modules[m], &error, options)) throw std::runtime_error(error);
        ids.push_back(modules[m].id);
    }
    const std::vector<host::Profile> profiles = host::ProfileBeside(library.module);
    const host::Profile* profile =
        host::MatchProfiles(profiles, ids)[static_cast<std::size_t>(module)];
    return lv2::LayOutPorts(host::PinModel(modules[static_cast<std::size_t>(module)]), form,
                            profile);
}

// One instance of plug-in `index` of the library, every port connected to a
// buffer of its own (`frames` samples, or a control's default).
class Instance {
public:
    Instance(const Library& library, std::uint32_t index, std::int32_t module, Form form,
             std::uint32_t frames)
        : m_descriptor(EntryOf(library)(index)), m_ports(PortsOf(library, module, form)) {
        if (m_descriptor == nullptr) return;
        m_handle = m_descriptor->instantiate(m_descriptor, kRate, "", nullptr);
        if (m_handle == nullptr) return;
        for (const lv2::Port& port : m_ports) {
            const bool samples = port.kind == PortKind::AudioIn || port.kind == PortKind::Cv ||
                                 port.kind == PortKind::AudioOut;
            m_buffers.emplace_back(samples ? frames : 1, static_cast<float>(port.defaultValue));
            m_descriptor->connect_port(m_handle, static_cast<std::uint32_t>(port.pin),
                                       m_buffers.back().data());
        }
        m_descriptor->activate(m_handle);
    }
    ~Instance() {
        if (m_handle == nullptr) return;
        m_descriptor->deactivate(m_handle);
        m_descriptor->cleanup(m_handle);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool made() const { return m_handle != nullptr; }
    const LV2_Descriptor* descriptor() const { return m_descriptor; }
    const std::vector<lv2::Port>& ports() const { return m_ports; }
    std::vector<float>& Buffer(const std::string& symbol) {
        for (std::size_t k = 0; k < m_ports.size(); ++k) {
            if (m_ports[k].symbol == symbol) return m_buffers[k];
        }
        throw std::runtime_error("no port " + symbol);
    }
    void Run(std::uint32_t frames) { m_descriptor->run(m_handle, frames); }

private:
    const LV2_Descriptor* m_descriptor = nullptr;
    LV2_Handle m_handle = nullptr;
    std::vector<lv2::Port> m_ports;
    std::vector<std::vector<float>> m_buffers;
};

// One value of one pin: the control port's symbol, the value a host writes
// to it and the value the module must then hold.
struct ValueCase {
    const char* name;
    const Library* library;
    const char* symbol;
    float written;
    std::int32_t slot;  // of Out Values (EveryPin.h)
    float held;
};

class EveryValue : public testing::TestWithParam<std::tuple<ValueCase, Form>> {};

// Out Values shows at sample clock c the value of pin kValuePins[c % 4]; the
// wrapper's module starts at clock 0.
TEST_P(EveryValue, ReachesTheModule) {
    const auto& [c, form] = GetParam();
    constexpr std::uint32_t kFrames = 16;
    Instance instance(*c.library, static_cast<std::uint32_t>(form), 0, form, kFrames);
    ASSERT_TRUE(instance.made());
    // Both forms offer every value pin as a control port, in both generations.
    const lv2::Port* port = nullptr;
    for (const lv2::Port& p : instance.ports()) {
        if (p.symbol == c.symbol) port = &p;
    }
    ASSERT_NE(port, nullptr) << c.symbol;
    EXPECT_TRUE(lv2::IsWordPort(port->kind) && port->kind != PortKind::Fixed) << c.symbol;
    instance.Buffer(c.symbol)[0] = c.written;
    instance.Run(kFrames);
    const std::vector<float>& values = instance.Buffer("out_values");
    for (std::uint32_t i = static_cast<std::uint32_t>(c.slot); i < kFrames; i += 4) {
        EXPECT_EQ(values[i], c.held) << c.symbol << " at sample " << i;
    }
}

// Choices "Low,Mid=5,High,Negative=-3"; Count ranged -100 to 100; Wide
// (generation 2 only) 0 to 1000000. A value between choices takes the
// nearest; a switch is on from 0.5; an integer is rounded into its range.
const ValueCase kValues[] = {
    {"G1ChoiceLow", &kEveryPin1, "choice", 0.0f, 0, 0.0f},
    {"G1ChoiceMid", &kEveryPin1, "choice", 5.0f, 0, 5.0f},
    {"G1ChoiceHigh", &kEveryPin1, "choice", 6.0f, 0, 6.0f},
    {"G1ChoiceNegative", &kEveryPin1, "choice", -3.0f, 0, -3.0f},
    {"G1ChoiceNearest", &kEveryPin1, "choice", 3.4f, 0, 5.0f},
    {"G1SwitchOff", &kEveryPin1, "enable", 0.0f, 1, 0.0f},
    {"G1SwitchOn", &kEveryPin1, "enable", 1.0f, 1, 1.0f},
    {"G1SwitchHalf", &kEveryPin1, "enable", 0.5f, 1, 1.0f},
    {"G1CountLow", &kEveryPin1, "count", -100.0f, 2, -100.0f},
    {"G1CountHigh", &kEveryPin1, "count", 100.0f, 2, 100.0f},
    {"G1CountZero", &kEveryPin1, "count", 0.0f, 2, 0.0f},
    {"G1CountRounded", &kEveryPin1, "count", -41.6f, 2, -42.0f},
    {"G1CountBeyond", &kEveryPin1, "count", 1000.0f, 2, 100.0f},
    {"G2ChoiceLow", &kEveryPin2, "choice", 0.0f, 0, 0.0f},
    {"G2ChoiceMid", &kEveryPin2, "choice", 5.0f, 0, 5.0f},
    {"G2ChoiceHigh", &kEveryPin2, "choice", 6.0f, 0, 6.0f},
    {"G2ChoiceNegative", &kEveryPin2, "choice", -3.0f, 0, -3.0f},
    {"G2SwitchOff", &kEveryPin2, "enable", 0.0f, 1, 0.0f},
    {"G2SwitchOn", &kEveryPin2, "enable", 1.0f, 1, 1.0f},
    {"G2CountLow", &kEveryPin2, "count", -100.0f, 2, -100.0f},
    {"G2CountHigh", &kEveryPin2, "count", 100.0f, 2, 100.0f},
    {"G2CountRounded", &kEveryPin2, "count", 41.5f, 2, 42.0f},
    {"G2WideLow", &kEveryPin2, "wide", 0.0f, 3, 0.0f},
    {"G2WideHigh", &kEveryPin2, "wide", 1000000.0f, 3, 1000000.0f},
    {"G2WideBelow", &kEveryPin2, "wide", -5.0f, 3, 0.0f},
};
INSTANTIATE_TEST_SUITE_P(Pins, EveryValue,
                         testing::Combine(testing::ValuesIn(kValues),
                                          testing::Values(Form::Control, Form::Cv)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Form::Control ? "_Control" : "_Cv");
                         });

// Each module's forms, in the order of the modules, each its own module; a
// stereo form for the one with one audio input and one output.
TEST(TwoModules, TheBundleOffersBothAndEachRunsAsItself) {
    const LV2_Descriptor_Function entry = EntryOf(kTwoModules);
    std::vector<std::string> uris;
    for (std::uint32_t i = 0; entry(i) != nullptr; ++i) uris.push_back(entry(i)->URI);
    EXPECT_EQ(uris,
              (std::vector<std::string>{
                  "urn:se-module:testbench%20Scaler", "urn:se-module:testbench%20Scaler/cv",
                  "urn:se-module:testbench%20Scaler/stereo", "urn:se-module:testbench%20Offset",
                  "urn:se-module:testbench%20Offset/cv"}));
    constexpr std::uint32_t kFrames = 8;
    for (const Form form : {Form::Control, Form::Cv}) {
        // Scaler: Out = In times Factor.
        Instance scaler(kTwoModules, static_cast<std::uint32_t>(form), 0, form, kFrames);
        ASSERT_TRUE(scaler.made());
        std::fill(scaler.Buffer("in").begin(), scaler.Buffer("in").end(), 0.25f);
        scaler.Buffer("factor")[0] = 3.0f;
        scaler.Run(kFrames);
        for (float sample : scaler.Buffer("out")) EXPECT_EQ(sample, 0.75f);
        // Offset: Result = Source plus the chosen Level ("Zero,One,Two").
        Instance offset(kTwoModules, 3 + static_cast<std::uint32_t>(form), 1, form, kFrames);
        ASSERT_TRUE(offset.made());
        std::fill(offset.Buffer("source").begin(), offset.Buffer("source").end(), 0.25f);
        offset.Buffer("level")[0] = 2.0f;
        offset.Run(kFrames);
        for (float sample : offset.Buffer("result")) EXPECT_EQ(sample, 2.25f);
    }
}

}  // namespace
