// One plug-in instance: a module driven in-process through the host's own
// driving logic (host::Driver), with the ports of PortLayout.
//
// Statuses as the host gives them: the audio input and CV ports stream (an
// unconnected CV port streams its default); a
// control port is a one-off change at the start of the run that sees it
// changed (at the first run, every control port); the module's outputs are
// copied to the output ports, and while the module sleeps it is not called
// and each output holds its last sample.
//
// Run() allocates nothing, takes no lock and makes no system call: the pin
// buffers, the event queue and the module are made at instantiation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/Driver.h"
#include "lv2/PortLayout.h"

namespace lv2 {

class Wrapper {
public:
    // Null when the module cannot run at `sampleRate` (not one of the host's
    // rates) or cannot be created.
    static std::unique_ptr<Wrapper> Create(const host::Entries& entries, double sampleRate,
                                           Form form);
    ~Wrapper();
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    const std::vector<Port>& ports() const { return m_ports; }
    void Connect(std::uint32_t port, void* data);
    // Starts afresh when the module has run since it was made; an instance
    // that cannot (no memory) stays silent.
    void Activate();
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
    std::unique_ptr<host::Driver> m_driver;
    std::vector<Port> m_ports;
    std::vector<std::vector<float>> m_buffers;  // by pin; empty for pins without samples
    std::vector<float*> m_addresses;            // by pin, as the module asks for them
    std::vector<void*> m_data;                  // by port, as the host connects them
    std::vector<float> m_sent;                  // by port: the control value last sent
    std::vector<float> m_held;                  // by port: an output's last sample
    bool m_started = false;                     // the first run's statuses are sent
};

}  // namespace lv2
