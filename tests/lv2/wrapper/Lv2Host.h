// A small host of the bundles' libraries, as a real one drives them: each
// library loaded with the system loader, instances made and run through the
// standard's C interface alone, every port connected to a buffer the
// instance owns. Beside it, the same feed rendered through the host
// emulator, which is what a run must match sample for sample.
#pragma once

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/Host.h"
#include "host/Profile.h"
#include "lv2/PortLayout.h"

namespace lv2_test {

struct Module {
    const char* name;     // the module plug-in under plugins/
    const char* library;  // its bundle's library
};
inline constexpr Module kTavrel = {"Tavrel", LV2_WRAPPER_TAVREL};
inline constexpr Module kSarnic = {"Sarnic", LV2_WRAPPER_SARNIC};
inline constexpr Module kModules[] = {kTavrel, kSarnic};
inline constexpr lv2::Form kForms[] = {lv2::Form::Control, lv2::Form::Cv};

// "Control", "Cv" or "Stereo".
std::string FormName(lv2::Form form);
// For test names and messages.
inline void PrintTo(const Module& module, std::ostream* out) { *out << module.name; }

// The bundle library's entry; the library is loaded once and stays.
LV2_Descriptor_Function DescriptorEntry(const Module& module);
// The module plug-in through the emulator, loaded once, and its description.
const host::Plugin& ModulePlugin(const Module& module);
const host::ModuleDescription& Description(const Module& module);
// The module's profile, as the build put it beside the module plug-in (null: none).
const host::Profile* Profile(const Module& module);
// The ports of `module`'s plug-in in `form`.
std::vector<lv2::Port> Ports(const Module& module, lv2::Form form);

// The worker an instance is offered (the standard's worker extension).
enum class Worker {
    None,       // none, as lv2apply offers
    Immediate,  // works within schedule_work, as a host rendering offline may
    Deferred,   // works after run() returns, where a worker thread would have
                // (not counted by the real-time probe)
    Stalled,    // takes errands and never gets round to them
    Threaded,   // a thread of its own, as jalv's and Ardour's (takes a lock in run())
    Full,       // works at once, but its queue for answers is always full
};

// One plug-in instance with every port connected to a buffer of its own:
// kMaxRun samples for audio and CV ports, one value (the port's default) for
// control ports. Where it offers a worker, the worker's answers are handed
// over after each run, then end_run, as hosts do.
class Lv2Instance {
public:
    static constexpr std::uint32_t kMaxRun = 8192;

    Lv2Instance(const Module& module, lv2::Form form, double sampleRate,
                Worker worker = Worker::None);
    ~Lv2Instance();  // deactivates if active, then cleans up
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool made() const { return m_handle != nullptr; }
    const std::vector<lv2::Port>& ports() const { return m_ports; }
    float* Buffer(std::uint32_t port) { return m_buffers[port].data(); }
    // Connects `port` to `data` (null: unconnected) instead of its own buffer.
    void Connect(std::uint32_t port, float* data);
    void Activate();
    void Deactivate();
    // Allocates nothing of its own.
    void Run(std::uint32_t frames);
    // Errands the plug-in has asked of its worker so far.
    std::int32_t errands() const { return m_errands; }

private:
    // A message kept by the host, as copied from the plug-in.
    struct Message {
        std::uint32_t size = 0;
        std::array<unsigned char, 64> data{};
    };
    static constexpr std::size_t kQueue = 8;
    struct Queue {
        std::array<Message, kQueue> messages;
        std::size_t count = 0;
        bool Push(std::uint32_t size, const void* data);
    };
    static LV2_Worker_Status Schedule(LV2_Worker_Schedule_Handle handle, std::uint32_t size,
                                      const void* data);
    static LV2_Worker_Status Respond(LV2_Worker_Respond_Handle handle, std::uint32_t size,
                                     const void* data);
    void Work(const Message& errand);
    void Serve();  // the Threaded worker's loop

    Worker m_worker = Worker::None;
    LV2_Worker_Schedule m_schedule{};
    const LV2_Worker_Interface* m_interface = nullptr;
    Queue m_waiting;
    Queue m_answers;
    std::int32_t m_errands = 0;
    // The Threaded worker: m_waiting and m_answers under m_lock.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
    const LV2_Descriptor* m_descriptor = nullptr;
    LV2_Handle m_handle = nullptr;
    bool m_active = false;
    std::vector<lv2::Port> m_ports;
    std::vector<std::vector<float>> m_buffers;  // by port
};

// What one run is given, by port: each control port's value as the plug-in
// reads it and, for list ports, the choice the module must then be sent.
struct RunFeed {
    std::uint32_t frames = 0;
    std::vector<float> values;
    std::vector<std::int32_t> choices;
};

// A whole feed: the runs in order, and each audio input's samples and each
// CV port's volts over all of them (empty: the port is left unconnected).
struct Feed {
    std::vector<RunFeed> runs;
    std::vector<std::vector<float>> streams;  // by port
    std::uint32_t Frames() const;
};

// A seeded random feed of runs of `sizes` samples: audio in [-1, 1], CV
// volts and control values within the port's declared range (within
// +-0.5 V without one), list values among the choices; each control port
// keeps its value for about half the runs.
Feed RandomFeed(const std::vector<lv2::Port>& ports, const std::vector<std::uint32_t>& sizes,
                std::uint32_t seed);

// Every port's samples over the whole feed (empty for ports that are no
// audio output).
using Outputs = std::vector<std::vector<float>>;

// Where the host keeps its audio buffers from run to run.
enum class Buffers {
    Fixed,   // the instance's own, connected once
    Moving,  // from run to run: the instance's own, others elsewhere, one buffer for an input
             // and the outputs (in place), or left as they were
};

// Runs `feed` through an activated instance, run by run.
Outputs RunPlugin(Lv2Instance& instance, const Feed& feed, Buffers buffers = Buffers::Fixed);
// The same feed through an emulator instance of the module plug-in driven as
// the command-line host renders and cut where the wrapper cuts: streaming
// statuses and one-off changes at the first run, a one-off change at the
// start of each later run whose control value changed, runs of no samples
// skipped, pieces of at most the wrapper's block, an output held while the
// module sleeps. An unconnected CV port streams the pin's default. A run
// whose streamed inputs or outputs hold a NaN or an infinity is silence, and
// the next run is a fresh emulator instance's first.
Outputs Emulate(const Module& module, lv2::Form form, double sampleRate, const Feed& feed);

// Bitwise equality of every output, with the first sample that differs.
::testing::AssertionResult SameOutputs(const Outputs& actual, const Outputs& expected);
// Whether some output carries a finite sample other than zero (a feed that
// only produces silence or non-finite samples proves little).
bool CarriesSignal(const Outputs& outputs);

}  // namespace lv2_test

namespace lv2 {
inline void PrintTo(Form form, std::ostream* out) { *out << lv2_test::FormName(form); }
}  // namespace lv2
