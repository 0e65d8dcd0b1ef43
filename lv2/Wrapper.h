// One plug-in instance: a module driven in-process on the host's feeding
// policy (host::Feeder), with the ports of PortLayout.
//
// The audio input and CV ports stream (an unconnected CV port streams its
// default); a control port is held, and changes at the start of the run that
// sees it changed. The host's audio buffers are the pins' own where the
// module allows (Feeder::Bindable), else copied in and out; the feeder holds
// the outputs while the module sleeps.
//
// In the control form, made for workstations, a control port's value is
// first brought into its range (NaN to the default), and a change after the
// first run glides: the pin streams a straight line from the value it had to
// the new one over kGlideSeconds, and is held again once there. A list port
// steps; a Fixed port's pin stays at its choice. With controls that do not
// move, the module sees exactly what a host that never glides would give it.
// The CV form passes every value on as it comes, as modular hosts expect.
//
// Run() allocates nothing, takes no lock and makes no system call: the pin
// buffers, the event queue and the module are made at instantiation.
//
// Thread tags are the standard's threading classes: [instantiation thread]
// for instantiate, activate, deactivate and cleanup, which the host never
// runs beside run(); [audio thread] for connect_port and run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/Feeder.h"
#include "lv2/PortLayout.h"

namespace lv2 {

class Wrapper {
public:
    // Null when the module cannot run at `sampleRate` (not one of the host's
    // rates) or cannot be created. [instantiation thread]
    static std::unique_ptr<Wrapper> Create(const host::Entries& entries, double sampleRate,
                                           Form form);
    ~Wrapper();  // [instantiation thread]
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    const std::vector<Port>& ports() const { return m_ports; }  // [any thread]
    // The host's buffer for `port`, from the next run on. [audio thread]
    void Connect(std::uint32_t port, void* data);
    // Starts afresh when the module has run since it was made; an instance
    // that cannot (no memory) stays silent. [instantiation thread]
    void Activate();
    // `frames` samples through the module. [audio thread]
    void Run(std::uint32_t frames);

    // Samples the module is handed at most per call.
    static constexpr std::int32_t kBlockSize = 1024;
    // How long a control port's change glides: long enough that a jump of the
    // centre frequency makes no click (the step's transient is spread over
    // hundreds of samples), short enough to follow automation drawn in
    // 50 ms steps and to feel immediate on a knob.
    static constexpr double kGlideSeconds = 0.02;

private:
    Wrapper(const host::Entries& entries, float sampleRate, Form form);
    // A control port's glide; `left` samples to go, 0 when held.
    struct Glide {
        double current = 0.0;
        double target = 0.0;
        double step = 0.0;
        std::int32_t left = 0;
        bool streaming = false;
    };

    bool Start();
    void SendChanges();
    void SetControl(std::size_t port, double value, std::uint32_t now);
    const float* WatchedValue(std::size_t port) const;
    void RunBlock(std::int32_t offset, std::int32_t frames);

    host::Entries m_entries;
    float m_sampleRate;
    Form m_form;
    std::unique_ptr<host::Feeder> m_feeder;
    std::vector<Port> m_ports;
    std::vector<void*> m_data;      // by port, as the host connects them
    std::vector<float> m_defaults;  // by port: a control's default, read while unconnected
    std::vector<Glide> m_glides;    // by port: Volts ports only
    std::int32_t m_gliding = 0;     // glides under way
    std::int32_t m_glideFrames = 1;
    // Port indices by what a run does with them, so that it visits no other.
    std::vector<std::size_t> m_controls;  // Volts and Choice
    // For each of m_controls, where the host keeps its value and the bits
    // last sent, side by side: the check every run makes stays in one line.
    struct Watched {
        const float* value = nullptr;
        std::uint32_t sent = 0;
    };
    std::vector<Watched> m_watched;
    // What a run needs of an audio or CV port, kept together so that a run
    // reads one short array instead of the ports' descriptions.
    struct Route {
        std::size_t port = 0;
        std::int32_t pin = 0;
        PortKind kind = PortKind::None;
        bool bindable = false;   // the host's buffer can be the pin's own
        float held = 0.0f;       // the sample an unconnected input holds
        float* bound = nullptr;  // the host's buffer bound to the pin (null: the feeder's)
    };
    Route RouteOf(std::size_t port) const;
    std::vector<Route> m_streams;  // AudioIn and Cv
    std::vector<Route> m_outputs;  // AudioOut
    bool m_started = false;        // a run has sent the control values
    // Every audio port is bound to the host's buffer at its start and nothing
    // was connected since: a run that needs no glide only runs the feeder.
    bool m_direct = false;
};

}  // namespace lv2
