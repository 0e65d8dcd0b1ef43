// One plug-in instance: a module driven in-process on the host's feeding
// policy (host::Feeder), with the ports of PortLayout.
//
// The audio input and CV ports stream (an unconnected CV port streams its
// default); a control port is held, and changes at the start of the run that
// sees it changed; the module's outputs are copied to the output ports (the
// feeder holds them while the module sleeps).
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

private:
    Wrapper(const host::Entries& entries, float sampleRate, Form form);
    bool Start();
    void SendChanges();
    void RunBlock(std::int32_t offset, std::int32_t frames);

    host::Entries m_entries;
    float m_sampleRate;
    Form m_form;
    std::unique_ptr<host::Feeder> m_feeder;
    std::vector<Port> m_ports;
    std::vector<void*> m_data;  // by port, as the host connects them
    std::vector<float> m_sent;  // by port: the control value last sent
    bool m_started = false;     // a run has sent the control values
};

}  // namespace lv2
