/*
 * Hosts the LV2 wrappers of test modules through the standard's C interface and also runs the same
 * modules directly in the host emulator, so tests can compare the two bit for bit. Library
 * entries, loaded module plug-ins, their descriptions and profiles are cached in function-local
 * maps keyed by library path or module name, so each is loaded once per process and returned
 * references stay valid. RandomFeed builds a seeded Feed of input streams and per-run control
 * values. RunPlugin plays that Feed through an Lv2Instance, moving and aliasing buffers and
 * checking guard samples, while Emulate plays the same Feed through host::Instance with the
 * wrapper's block sizes and control glides. SameOutputs compares the two per-pin Outputs and
 * CarriesSignal tells whether they hold anything but silence; Lv2Instance's worker mode decides on
 * which thread, and when, errands are worked and answered.
 */
#include "tests/lv2/wrapper/Lv2Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

#include "host/PinModel.h"
#include "host/Profile.h"
#include "host/Text.h"
#include "lv2/Wrapper.h"
#include "se_sdk/PinCodes.h"
#include "tests/support/Bits.h"
#include "validate/Probe.h"

namespace lv2_test {
namespace {

using lv2::PortKind;
using test_support::Bits;

// Samples after each run's end in an output buffer, which no run may touch.
constexpr std::uint32_t kGuardFrames = 16;
// Every guard sample is filled with the float of this bit pattern and later compared by bits, so
// any store there, even of a float with equal value but other bits, is caught.
constexpr std::uint32_t kGuardBits = 0x7FC0DEADu;

// Keeps the path up to and including its last '/', e.g. "b/x.so" gives "b/"; with no '/', rfind's
// npos plus one wraps to 0 and the result is empty.
std::string BundleDirectory(const Module& module) {
    const std::string library = module.library;
    return library.substr(0, library.rfind('/') + 1);
}

// Inputs fed one sample per frame from the Feed's streams; audio outputs also get sample buffers
// but are not streams.
bool IsStream(PortKind kind) { return kind == PortKind::AudioIn || kind == PortKind::Cv; }
// Ports holding one value per run in a one-float buffer, written from RunFeed::values; Fixed ports
// are never written.
bool IsControl(PortKind kind) { return kind == PortKind::Volts || kind == PortKind::Choice; }

// The volts a pin's default text names, as an unconnected CV port holds them.
double PinDefault(const Module& module, std::int32_t pin) {
    // Builds a fresh PinModel from the cached description on each call and reads the entry at the
    // pin's number.
    return host::PinModel(Description(module))[pin].defaultVolts;
}

// Nine significant digits tell any two finite floats apart, and the hex bits also separate values
// that print alike, such as NaNs with different bits.
std::string Shown(float sample) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(sample), Bits(sample));
    return text;
}

}  // namespace

// Any value outside the three named forms yields "?".
std::string FormName(lv2::Form form) {
    switch (form) {
        case lv2::Form::Control:
            return "Control";
        case lv2::Form::Cv:
            return "Cv";
        case lv2::Form::Stereo:
            return "Stereo";
    }
    return "?";
}

// Opens each library once and caches its lv2_descriptor entry by path; the handle is never closed,
// so the returned function stays callable for the process. A failed dlopen or a missing entry
// throws and caches nothing, so a later call tries again.
LV2_Descriptor_Function DescriptorEntry(const Module& module) {
    static std::map<std::string, LV2_Descriptor_Function> entries;
    auto found = entries.find(module.library);
    if (found != entries.end()) return found->second;
    void* library = dlopen(module.library, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) throw std::runtime_error(dlerror());
    auto* entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (entry == nullptr) throw std::runtime_error(std::string(module.library) + ": no entry");
    return entries[module.library] = entry;
}

// operator[] leaves a null slot for a new name; if loading throws, the slot stays null and the
// next call for that name loads again. The plug-in is found by module name through
// host::PluginPath, not from the LV2 library's path.
const host::Plugin& ModulePlugin(const Module& module) {
    static std::map<std::string, std::unique_ptr<host::Plugin>> plugins;
    std::unique_ptr<host::Plugin>& plugin = plugins[module.name];
    if (plugin == nullptr) {
        host::LoadResult loaded = host::Plugin::Load(host::PluginPath(module.name));
        if (!loaded) throw std::runtime_error(loaded.message);
        plugin = std::move(loaded.plugin);
    }
    return *plugin;
}

// Describes the module with default instance options once per name; std::map nodes never move, so
// the returned reference stays valid after later insertions.
const host::ModuleDescription& Description(const Module& module) {
    static std::map<std::string, host::ModuleDescription> descriptions;
    const auto found = descriptions.find(module.name);
    if (found != descriptions.end()) return found->second;
    host::ModuleDescription description;
    std::string error;
    if (!ModulePlugin(module).Describe(&description, &error)) throw std::runtime_error(error);
    return descriptions[module.name] = description;
}

// The profiles beside the plug-in are read once per module name; matching them against a
// one-element id list and taking the first entry picks the profile for this module.
const host::Profile* Profile(const Module& module) {
    static std::map<std::string, std::vector<host::Profile>> profiles;
    auto found = profiles.find(module.name);
    if (found == profiles.end()) {
        found =
            profiles.emplace(module.name, host::ProfileBeside(ModulePlugin(module).path())).first;
    }
    return host::MatchProfiles(found->second, {Description(module).id}).front();
}

// Lv2Instance, RunPlugin and Emulate all lay ports out through this one call, so a port's pin
// indexes the same buffer, stream and output on every side.
std::vector<lv2::Port> Ports(const Module& module, lv2::Form form) {
    return lv2::LayOutPorts(host::PinModel(Description(module)), form, Profile(module));
}

// The form's numeric value serves as the descriptor index within the library, while the port
// layout comes from the module plug-in, not from the LV2 library.
Lv2Instance::Lv2Instance(const Module& module, lv2::Form form, double sampleRate, Worker worker)
    : m_worker(worker),
      m_descriptor(DescriptorEntry(module)(static_cast<std::uint32_t>(form))),
      m_ports(Ports(module, form)) {
    // m_schedule is a member because the module may keep the schedule pointer after instantiate
    // returns, and it must be filled before instantiate reads the feature.
    m_schedule = {this, &Schedule};
    const LV2_Feature schedule = {LV2_WORKER__schedule, &m_schedule};
    // Without a worker no feature is offered at all; otherwise only worker scheduling is, and both
    // arrays end with the null the standard requires.
    const LV2_Feature* const none[] = {nullptr};
    const LV2_Feature* const offered[] = {&schedule, nullptr};
    m_handle = m_descriptor->instantiate(m_descriptor, sampleRate, BundleDirectory(module).c_str(),
                                         worker == Worker::None ? none : offered);
    // A failed instantiate leaves m_handle null and no buffers connected; the destructor then
    // skips all teardown.
    if (m_handle == nullptr) return;
    if (worker != Worker::None) {
        // The worker interface is looked up only when a worker is offered; Run and Work do nothing
        // worker-related while it is null.
        m_interface = static_cast<const LV2_Worker_Interface*>(
            m_descriptor->extension_data(LV2_WORKER__interface));
        // A module lacking the interface is not stopped here: the failure is recorded and the
        // instance is still built.
        if (m_interface == nullptr) ADD_FAILURE() << "a worker offered, but no worker interface";
    }
    // The thread starts only after m_interface is set, since Serve reaches it through Work; until
    // an errand arrives it sleeps on m_wake.
    if (worker == Worker::Threaded) m_thread = std::thread([this] { Serve(); });
    // The constructor never activates; by the standard, Activate must come before the first Run.
    for (const lv2::Port& port : m_ports) {
        const bool samples = IsStream(port.kind) || port.kind == PortKind::AudioOut;
        // Stream inputs and audio outputs get kMaxRun samples, every other port one float, all
        // starting at the port's default. When m_buffers grows the inner vectors are moved, which
        // keeps their heap storage and so the pointers already given to connect_port.
        m_buffers.emplace_back(samples ? kMaxRun : 1, static_cast<float>(port.defaultValue));
        Connect(static_cast<std::uint32_t>(port.pin), m_buffers.back().data());
    }
}

Lv2Instance::~Lv2Instance() {
    if (m_handle == nullptr) return;
    // The worker thread is stopped first, with m_stop set under the lock so Serve's wait sees it;
    // Serve returns without taking further errands, leaving them queued for the loop below.
    if (m_thread.joinable()) {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    // Every errand is done and answered before cleanup, as the standard asks.
    for (std::size_t e = 0; e < m_waiting.count; ++e) Work(m_waiting.messages[e]);
    m_waiting.count = 0;
    // These answers include those the loop above just produced through Respond, all delivered on
    // this thread before deactivate and cleanup; answers only arise through work, which needs
    // m_interface.
    for (std::size_t a = 0; a < m_answers.count; ++a) {
        m_interface->work_response(m_handle, m_answers.messages[a].size,
                                   m_answers.messages[a].data.data());
    }
    // Deactivate only what Activate started, as the standard pairs them; cleanup follows for every
    // instantiated module.
    if (m_active) Deactivate();
    m_descriptor->cleanup(m_handle);
}

// Refuses when all kQueue slots are used or the payload exceeds one message's fixed storage,
// leaving the queue unchanged; otherwise the bytes are copied, so the module may reuse its buffer
// once schedule returns.
bool Lv2Instance::Queue::Push(std::uint32_t size, const void* data) {
    if (count == kQueue || size > Message().data.size()) return false;
    messages[count].size = size;
    std::memcpy(messages[count].data.data(), data, size);
    ++count;
    return true;
}

// The module calls this through m_schedule; m_errands counts every call, refused ones included.
// Threaded queues the errand under the lock and wakes Serve; Immediate and Full run work at once,
// inside the module's own run, so answers land in m_answers before run returns; the remaining
// modes, such as Deferred, queue it for Run to work after run.
LV2_Worker_Status Lv2Instance::Schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                        const void* data) {
    auto* self = static_cast<Lv2Instance*>(handle);
    ++self->m_errands;
    if (self->m_worker == Worker::Threaded) {
        bool taken = false;
        {
            const std::lock_guard<std::mutex> hold(self->m_lock);
            taken = self->m_waiting.Push(size, data);
        }
        self->m_wake.notify_one();
        return taken ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
    }
    if (self->m_worker == Worker::Immediate || self->m_worker == Worker::Full) {
        Message errand;
        errand.size = size;
        std::memcpy(errand.data.data(), data, std::min<std::size_t>(size, errand.data.size()));
        self->Work(errand);
        return LV2_WORKER_SUCCESS;
    }
    return self->m_waiting.Push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Full refuses every answer with LV2_WORKER_ERR_NO_SPACE, so the module sees its responses turned
// away. Only Threaded answers from another thread while Run may be draining m_answers, so only it
// locks; Serve has released the lock before working, so this cannot wait on itself.
LV2_Worker_Status Lv2Instance::Respond(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                       const void* data) {
    auto* self = static_cast<Lv2Instance*>(handle);
    if (self->m_worker == Worker::Full) return LV2_WORKER_ERR_NO_SPACE;
    std::unique_lock<std::mutex> hold(self->m_lock, std::defer_lock);
    if (self->m_worker == Worker::Threaded) hold.lock();
    return self->m_answers.Push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Without a worker interface an errand is dropped unworked; Respond receives this instance as its
// handle.
void Lv2Instance::Work(const Message& errand) {
    if (m_interface == nullptr) return;
    m_interface->work(m_handle, &Respond, this, errand.size, errand.data.data());
}

// Works errands in arrival order: the first is taken and the rest shifted down under the lock,
// which is released only while work runs. A stop is honoured before the next errand, so errands
// still queued are left for the destructor.
void Lv2Instance::Serve() {
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || m_waiting.count > 0; });
        if (m_stop) return;
        // The errand is copied out before the lock is dropped, since Schedule may reuse its slot
        // once it is free.
        const Message errand = m_waiting.messages[0];
        std::copy(m_waiting.messages.begin() + 1,
                  m_waiting.messages.begin() + static_cast<std::ptrdiff_t>(m_waiting.count),
                  m_waiting.messages.begin());
        --m_waiting.count;
        hold.unlock();
        // Respond takes the lock for the answer.
        Work(errand);
        hold.lock();
    }
}

// In Threaded mode the lock is held while answers are delivered, so the worker's Respond waits and
// any later answer reaches the module in the next Run. Deferred errands scheduled during this run
// are worked after run returns, and their answers go out in this same call, before end_run.
void Lv2Instance::Run(std::uint32_t frames) {
    m_descriptor->run(m_handle, frames);
    if (m_interface == nullptr) return;
    std::unique_lock<std::mutex> hold(m_lock, std::defer_lock);
    if (m_worker == Worker::Threaded) hold.lock();
    if (m_worker == Worker::Deferred) {
        // Off the audio thread in a real host.
        const validate::RealtimePause pause;
        for (std::size_t e = 0; e < m_waiting.count; ++e) {
            Work(m_waiting.messages[e]);
        }
        m_waiting.count = 0;
    }
    // Answers are delivered in the order given and the queue emptied; end_run is optional in the
    // standard, hence the null check.
    for (std::size_t a = 0; a < m_answers.count; ++a) {
        const Message& answer = m_answers.messages[a];
        m_interface->work_response(m_handle, answer.size, answer.data.data());
    }
    m_answers.count = 0;
    if (m_interface->end_run != nullptr) m_interface->end_run(m_handle);
}

void Lv2Instance::Connect(std::uint32_t port, float* data) {
    m_descriptor->connect_port(m_handle, port, data);
}

// m_active lets the destructor deactivate only what was activated.
void Lv2Instance::Activate() {
    m_descriptor->activate(m_handle);
    m_active = true;
}

void Lv2Instance::Deactivate() {
    m_descriptor->deactivate(m_handle);
    m_active = false;
}

// The length every fed stream is given; e.g. runs of 3, 0 and 5 frames give 8.
std::uint32_t Feed::Frames() const {
    std::uint32_t frames = 0;
    for (const RunFeed& run : runs) frames += run.frames;
    return frames;
}

// Draws come in a fixed order from std::mt19937: per port, its stream first, then its value for
// each run, so one seed, port list and size list give one feed on a given standard library, and
// reordering the loops changes every value drawn.
Feed RandomFeed(const std::vector<lv2::Port>& ports, const std::vector<std::uint32_t>& sizes,
                std::uint32_t seed) {
    std::mt19937 random(seed);
    // Uniform over the port's range, or over -0.5 to 0.5 volts when it has none; drawn as a double
    // and rounded to float.
    auto within = [&random](const lv2::Port& port) {
        const host::VoltRange range = port.range.value_or(host::VoltRange{-0.5, 0.5});
        return static_cast<float>(
            std::uniform_real_distribution<double>(range.low, range.high)(random));
    };
    Feed feed;
    // Runs start with empty values and choices; they get one slot per port on the first port's
    // pass, later resizes doing nothing.
    for (std::uint32_t frames : sizes) feed.runs.push_back({frames, {}, {}});
    const std::uint32_t total = feed.Frames();
    // Streams and run slots are indexed by pin, so pins are taken to run from 0 to one less than
    // the port count. Only audio inputs (uniform in -1 to 1) and CV inputs get samples; every
    // other port's stream stays empty.
    feed.streams.resize(ports.size());
    for (const lv2::Port& port : ports) {
        const auto k = static_cast<std::size_t>(port.pin);
        std::vector<float>& stream = feed.streams[k];
        if (port.kind == PortKind::AudioIn) {
            std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
            for (std::uint32_t n = 0; n < total; ++n) stream.push_back(sample(random));
        } else if (port.kind == PortKind::Cv) {
            for (std::uint32_t n = 0; n < total; ++n) stream.push_back(within(port));
        }
        for (std::size_t r = 0; r < feed.runs.size(); ++r) {
            RunFeed& run = feed.runs[r];
            run.values.resize(ports.size(), 0.0f);
            run.choices.resize(ports.size(), 0);
            // From the second run on, each port keeps the previous run's value and choice on a
            // coin flip, so feeds hold runs where a control does not change; the flip is drawn for
            // every port kind.
            if (r > 0 && random() % 2 == 0) {
                run.values[k] = feed.runs[r - 1].values[k];
                run.choices[k] = feed.runs[r - 1].choices[k];
            } else if (port.kind == PortKind::Volts) {
                run.values[k] = within(port);
            } else if (port.kind == PortKind::Choice) {
                // A choice port takes one of its listed values, kept both as the integer choice
                // and as the float a host writes to the port.
                run.choices[k] = port.choices[random() % port.choices.size()].value;
                run.values[k] = static_cast<float>(run.choices[k]);
            }
        }
    }
    return feed;
}

// Plays the feed run by run and collects each audio output's samples by pin; other ports' entries
// stay empty. A stream input whose stream is empty is connected to null, as an unconnected port.
Outputs RunPlugin(Lv2Instance& instance, const Feed& feed, Buffers buffers) {
    const std::vector<lv2::Port>& ports = instance.ports();
    Outputs outputs(ports.size());
    // Where each audio and CV port is connected now; null: unconnected.
    std::vector<float*> where(ports.size(), nullptr);
    std::vector<std::vector<float>> elsewhere(ports.size());
    float* shared = nullptr;  // the first audio input's buffer, for runs in place
    for (const lv2::Port& port : ports) {
        const auto k = static_cast<std::size_t>(port.pin);
        if (IsStream(port.kind) && feed.streams[k].empty()) {
            instance.Connect(static_cast<std::uint32_t>(port.pin), nullptr);
        } else if (IsStream(port.kind) || port.kind == PortKind::AudioOut) {
            where[k] = instance.Buffer(static_cast<std::uint32_t>(port.pin));
            // Room for an offset of up to 2, the longest run and the guard: at offset 2, a
            // kMaxRun-frame run and 16 guard samples need kMaxRun + 18 of the kMaxRun + 19
            // samples.
            elsewhere[k].resize(Lv2Instance::kMaxRun + kGuardFrames + 3);
        }
        // shared is the first fed audio input's own buffer; an unfed audio input has a null entry
        // and is passed over.
        if (port.kind == PortKind::AudioIn && shared == nullptr) shared = where[k];
    }
    std::uint32_t start = 0;
    for (std::size_t r = 0; r < feed.runs.size(); ++r) {
        const RunFeed& run = feed.runs[r];
        // With Moving buffers the plan cycles by run: 0 reconnects each port to its own buffer, 1
        // to a foreign buffer at offset r % 3, 2 puts audio outputs on shared, 3 keeps the last
        // connections; e.g. run 5 takes plan 1 at offset 2, and run 7 keeps run 6's in-place
        // outputs. Any other setting always takes plan 3, keeping the buffers connected at
        // construction.
        const std::size_t plan = buffers == Buffers::Moving ? r % 4 : 3;
        // Without a fed audio input, plan 2 falls back to each port's own buffer.
        const bool inPlace = plan == 2 && shared != nullptr;
        for (const lv2::Port& port : ports) {
            const auto k = static_cast<std::size_t>(port.pin);
            if (where[k] == nullptr || plan == 3) continue;
            float* own = instance.Buffer(static_cast<std::uint32_t>(port.pin));
            if (plan == 1) {
                // A different address each time, not always aligned.
                where[k] = elsewhere[k].data() + r % 3;
            } else if (inPlace && port.kind == PortKind::AudioOut) {
                where[k] = shared;
            } else {
                where[k] = own;
            }
            instance.Connect(static_cast<std::uint32_t>(port.pin), where[k]);
        }
        for (const lv2::Port& port : ports) {
            const auto k = static_cast<std::size_t>(port.pin);
            if (IsStream(port.kind) && where[k] != nullptr) {
                // Each fed input gets this run's slice of its stream at its current address; in
                // place, this also fills the outputs sharing that buffer.
                std::copy_n(feed.streams[k].data() + start, run.frames, where[k]);
            } else if (IsControl(port.kind)) {
                *instance.Buffer(static_cast<std::uint32_t>(port.pin)) = run.values[k];
            } else if (port.kind == PortKind::AudioOut && where[k] != shared) {
                // Outputs not in place are filled with the guard pattern over the run and
                // kGuardFrames past it, so writes past the run's end show.
                std::fill_n(where[k], run.frames + kGuardFrames,
                            test_support::FromBits(kGuardBits));
            }
        }
        instance.Run(run.frames);
        for (const lv2::Port& port : ports) {
            if (port.kind != PortKind::AudioOut) continue;
            const float* buffer = where[static_cast<std::size_t>(port.pin)];
            std::vector<float>& out = outputs[static_cast<std::size_t>(port.pin)];
            // Only the run's own frames are kept, so each output ends as long as the feed.
            out.insert(out.end(), buffer, buffer + run.frames);
            if (buffer == shared) continue;  // in place: past its end lie the input's samples
            for (std::uint32_t g = 0; g < kGuardFrames; ++g) {
                // The first changed guard sample fails the test once for that port and run.
                if (Bits(buffer[run.frames + g]) != kGuardBits) {
                    ADD_FAILURE() << "run of " << run.frames << " wrote " << g
                                  << " samples past its end on port " << port.symbol;
                    break;
                }
            }
        }
        // start moves on so the next run reads the next slice of every stream.
        start += run.frames;
    }
    return outputs;
}

// Computes what the wrapper is expected to output by running the module plug-in directly, in the
// wrapper's block size, honouring sleep and reproducing control glides; the result is indexed by
// pin as RunPlugin's is.
Outputs Emulate(const Module& module, lv2::Form form, double sampleRate, const Feed& feed) {
    const std::vector<lv2::Port> ports = Ports(module, form);
    host::InstanceOptions options;
    options.sampleRate = static_cast<float>(sampleRate);
    options.blockSize = lv2::Wrapper::kBlockSize;
    options.honourSleep = true;
    std::unique_ptr<host::Instance> instance;
    // The feed's sample at the instance's clock 0.
    auto base = std::make_shared<std::uint32_t>(0);

    // held keeps each output's last sample, repeated for pieces where the module is not called; it
    // resets to 0 for each fresh instance.
    Outputs outputs(ports.size());
    std::vector<float> held(ports.size(), 0.0f);
    // The control form's glides, as a workstation user's host would hear
    // them: a control's change streams lv2::Glide's line from the value it
    // had to the new one, in pieces of kGlidePiece while any line streams,
    // then the pin is held there again from the next piece the host hands
    // over.
    using lv2::Glide;
    // Kept behind a shared pointer because the signal functions handed to the instance capture it
    // and read it each sample.
    auto glides = std::make_shared<std::vector<Glide>>(ports.size());
    // A value a host wrote, as the control form passes it on.
    auto within = [](const lv2::Port& port, float value) {
        // NaN, the only value unequal to itself, falls back to the port default; any other value
        // is clamped to the port's range and rounded to float, e.g. 12.3 in a range of -10 to 10
        // becomes 10.
        if (value != value) return port.defaultValue;
        return static_cast<double>(static_cast<float>(
            std::clamp(static_cast<double>(value), port.range->low, port.range->high)));
    };
    // The run before, null when the next run is a fresh instance's first.
    const RunFeed* last = nullptr;
    std::uint32_t start = 0;
    for (const RunFeed& run : feed.runs) {
        // A zero-frame run is skipped whole: it neither starts an instance nor becomes the last
        // run.
        if (run.frames == 0) continue;
        // A fresh instance begins at feed sample start: base is updated in place, so stream
        // signals map clock 0 to that sample, e.g. clock 5 reads sample 305 when the instance
        // starts at 300; glides and held samples restart too.
        if (last == nullptr) {
            instance = ModulePlugin(module).CreateInstance(options);
            if (instance == nullptr) throw std::runtime_error("no emulator instance");
            instance->Start();
            *base = start;
            std::fill(glides->begin(), glides->end(), Glide{});
            std::fill(held.begin(), held.end(), 0.0f);
        }
        // Every pin change of this run is stamped with the instance's clock at the run's start.
        const std::uint32_t now = instance->Clock();
        for (const lv2::Port& port : ports) {
            const auto k = static_cast<std::size_t>(port.pin);
            // Compared by bits, so a NaN rewritten with the same bits is no change while 0 and -0
            // differ; on a fresh instance everything counts as changed.
            const bool changed = last == nullptr || Bits(last->values[k]) != Bits(run.values[k]);
            // Stream inputs are set once per instance: an unfed CV input holds its pin's default
            // volts as a sample, an unfed audio input 0, and a fed one reads the feed through
            // base.
            if (IsStream(port.kind) && last == nullptr) {
                const std::vector<float>* stream = &feed.streams[k];
                const bool cv = port.kind == PortKind::Cv;
                if (stream->empty()) {
                    instance->SetInputConstant(
                        port.pin, cv ? host::VoltsToSample(PinDefault(module, port.pin)) : 0.0f);
                } else {
                    instance->SetInputSignal(port.pin, [stream, cv, base](std::uint32_t clock) {
                        const float value = (*stream)[*base + clock];
                        return cv ? host::VoltsToSample(value) : value;
                    });
                }
                instance->PinChange(port.pin, se_sdk::PIN_STATUS_STREAMING, 0, now);
            } else if (port.kind == PortKind::Volts && changed) {
                Glide& glide = (*glides)[k];
                const double value = within(port, run.values[k]);
                if (last == nullptr) {
                    glide = Glide::Held(value, now);
                    instance->SetInputConstant(port.pin, host::VoltsToSample(value));
                    instance->PinChange(port.pin, se_sdk::PIN_STATUS_ONE_CHANGE, 0, now);
                } else if (value != glide.target) {
                    glide.Start(value, now, sampleRate, port.logarithmic);
                    // The pin is switched to the stepping signal only while constant, so a glide
                    // restarted while streaming keeps its signal.
                    if (!glide.streaming) {
                        glide.streaming = true;
                        instance->SetInputSignal(port.pin, [glides, k](std::uint32_t) {
                            return host::VoltsToSample((*glides)[k].Next());
                        });
                        instance->PinChange(port.pin, se_sdk::PIN_STATUS_STREAMING, 0, now);
                    }
                }
            } else if (port.kind == PortKind::Fixed && last == nullptr) {
                // A Fixed port gets its first choice once per fresh instance; Choice ports are set
                // on each change.
                instance->SetListValue(port.pin, port.choices.front().value, now);
            } else if (port.kind == PortKind::Choice && changed) {
                instance->SetListValue(port.pin, run.choices[k], now);
            }
        }
        // Each piece is kGlidePiece frames while any glide streams and kBlockSize otherwise, cut
        // short at the run's end.
        for (std::uint32_t done = 0; done < run.frames;) {
            const bool gliding = std::any_of(glides->begin(), glides->end(),
                                             [](const Glide& glide) { return glide.streaming; });
            const auto piece = static_cast<std::int32_t>(std::min<std::uint32_t>(
                run.frames - done, gliding ? lv2::Wrapper::kGlidePiece : lv2::Wrapper::kBlockSize));
            // A glide with no steps left goes back to a constant at its target, with one change at
            // the current clock, before the next piece.
            for (const lv2::Port& port : ports) {
                Glide& glide = (*glides)[static_cast<std::size_t>(port.pin)];
                if (!glide.streaming || glide.left > 0) continue;
                glide.streaming = false;
                instance->SetInputConstant(port.pin, host::VoltsToSample(glide.target));
                instance->PinChange(port.pin, se_sdk::PIN_STATUS_ONE_CHANGE, 0, instance->Clock());
            }
            // When Process reports the module was not called, the piece repeats each output's last
            // sample.
            const bool called = instance->Process(0, piece);
            for (const lv2::Port& port : ports) {
                if (port.kind != PortKind::AudioOut) continue;
                const auto k = static_cast<std::size_t>(port.pin);
                if (called) {
                    const std::vector<float> block = instance->Read(port.pin, 0, piece);
                    outputs[k].insert(outputs[k].end(), block.begin(), block.end());
                    held[k] = block.back();
                } else {
                    outputs[k].insert(outputs[k].end(), static_cast<std::size_t>(piece), held[k]);
                }
            }
            done += static_cast<std::uint32_t>(piece);
        }
        // A run whose CV inputs or outputs hold a NaN or an infinity plays
        // silence, and the next run is a fresh instance's; audio inputs count
        // only through what the module makes of them.
        bool finite = true;
        // x - x is 0 only for finite x, NaN and infinities giving NaN; CV inputs are checked as
        // the samples the module sees, outputs over this run's samples only.
        for (const lv2::Port& port : ports) {
            const std::vector<float>& stream = feed.streams[static_cast<std::size_t>(port.pin)];
            if (port.kind == PortKind::Cv && !stream.empty()) {
                for (std::uint32_t n = start; n < start + run.frames; ++n) {
                    const float sample = host::VoltsToSample(stream[n]);
                    finite = finite && sample - sample == 0.0f;
                }
            }
        }
        for (std::vector<float>& out : outputs) {
            if (out.empty()) continue;
            for (std::size_t n = out.size() - run.frames; n < out.size(); ++n) {
                finite = finite && out[n] - out[n] == 0.0f;
            }
        }
        // last points into feed.runs, which the const feed keeps in place for the whole loop.
        last = &run;
        if (!finite) {
            for (std::vector<float>& out : outputs) {
                if (!out.empty()) std::fill(out.end() - run.frames, out.end(), 0.0f);
            }
            last = nullptr;
        }
        start += run.frames;
    }
    return outputs;
}

::testing::AssertionResult SameOutputs(const Outputs& actual, const Outputs& expected) {
    // Compared by bits, so identical NaNs match and 0 differs from -0; only the first difference,
    // by port then sample, is reported.
    if (actual.size() != expected.size()) {
        return ::testing::AssertionFailure()
               << actual.size() << " ports, " << expected.size() << " expected";
    }
    for (std::size_t k = 0; k < actual.size(); ++k) {
        if (actual[k].size() != expected[k].size()) {
            return ::testing::AssertionFailure()
                   << "port " << k << ": " << actual[k].size() << " samples, " << expected[k].size()
                   << " expected";
        }
        for (std::size_t n = 0; n < actual[k].size(); ++n) {
            if (Bits(actual[k][n]) != Bits(expected[k][n])) {
                return ::testing::AssertionFailure()
                       << "port " << k << " sample " << n << ": " << Shown(actual[k][n])
                       << ", expected " << Shown(expected[k][n]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// True when any output sample is nonzero and finite, so outputs of only zeros, NaNs or infinities
// count as no signal.
bool CarriesSignal(const Outputs& outputs) {
    for (const std::vector<float>& samples : outputs) {
        for (float sample : samples) {
            if (sample != 0.0f && sample - sample == 0.0f) return true;
        }
    }
    return false;
}

}  // namespace lv2_test
