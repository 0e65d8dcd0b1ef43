#include "lv2/Wrapper.h"

#include <algorithm>
#include <cstring>

#include "host/Description.h"
#include "host/HostLimits.h"
#include "host/PinText.h"
#include "se_sdk/PinCodes.h"

namespace lv2 {
namespace {

// A port value compared by its bits: NaN to the same NaN is no change.
bool SameBits(float a, float b) {
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

}  // namespace

std::unique_ptr<Wrapper> Wrapper::Create(const host::Entries& entries, double sampleRate,
                                         Form form) {
    if (!host::IsHostSampleRate(sampleRate)) return nullptr;
    std::unique_ptr<Wrapper> wrapper(new Wrapper(entries, static_cast<float>(sampleRate), form));
    if (!wrapper->Start()) return nullptr;
    return wrapper;
}

Wrapper::Wrapper(const host::Entries& entries, float sampleRate, Form form)
    : m_entries(entries), m_sampleRate(sampleRate), m_form(form) {}

Wrapper::~Wrapper() = default;  // the driver closes the module

// Creates the module, binds its pins to buffers of kBlockSize samples and
// opens it, as the host does.
bool Wrapper::Start() {
    m_driver.reset();
    host::DriverOptions options;
    options.honourSleep = true;
    void* record = host::CreateModule(m_entries, false, host::Driver::Callback());
    m_driver = std::make_unique<host::Driver>(m_entries.generation, record, options);
    if (m_driver->closed()) return false;
    const std::vector<host::PinDescription> pins = m_driver->ReadPins();
    const std::int32_t pinCount = host::HostPinCount(pins);
    // Every pin changes at most once per run, and each run hands over all it queued.
    m_driver->ReserveEvents(pinCount + 1);

    if (m_ports.empty()) {
        m_ports = LayOutPorts(pins, pinCount, m_form);
        m_data.assign(m_ports.size(), nullptr);
        m_sent.assign(m_ports.size(), 0.0f);
        m_held.assign(m_ports.size(), 0.0f);
    }
    m_buffers.assign(static_cast<std::size_t>(pinCount), {});
    m_addresses.assign(static_cast<std::size_t>(pinCount), nullptr);
    for (std::int32_t p = 0; p < pinCount; ++p) {
        const host::PinDescription* pin = host::ForHostPin(pins, p);
        if (pin == nullptr || pin->datatype != se_sdk::DATATYPE_AUDIO) continue;
        auto& buffer = m_buffers[static_cast<std::size_t>(p)];
        buffer.assign(static_cast<std::size_t>(kBlockSize), 0.0f);
        m_addresses[static_cast<std::size_t>(p)] = buffer.data();
    }
    m_driver->SetPins(pins, pinCount, m_addresses.data());
    m_driver->Start(m_sampleRate, kBlockSize);
    std::fill(m_held.begin(), m_held.end(), 0.0f);
    m_started = false;
    return true;
}

void Wrapper::Connect(std::uint32_t port, void* data) {
    if (port < m_data.size()) m_data[port] = data;
}

void Wrapper::Activate() {
    if (!m_started) return;
    bool started = false;
    try {
        started = Start();
    } catch (...) {
        // No memory for a fresh module: the instance stays silent.
    }
    if (!started) m_driver.reset();
}

// The statuses of the first run, then the control ports that changed.
void Wrapper::SendChanges() {
    const std::uint32_t now = m_driver->Clock();
    for (std::size_t k = 0; k < m_ports.size(); ++k) {
        const Port& port = m_ports[k];
        const auto* value = static_cast<const float*>(m_data[k]);
        switch (port.kind) {
            case PortKind::AudioIn:
            case PortKind::Cv:
                if (!m_started) m_driver->PinChange(port.pin, se_sdk::PIN_STATUS_STREAMING, 0, now);
                break;
            case PortKind::Volts:
            case PortKind::Choice: {
                const float set = value != nullptr ? *value : static_cast<float>(port.defaultValue);
                if (m_started && SameBits(set, m_sent[k])) break;
                m_sent[k] = set;
                std::int32_t word = 0;
                if (port.kind == PortKind::Volts) {
                    std::vector<float>& buffer = m_buffers[static_cast<std::size_t>(port.pin)];
                    std::fill(buffer.begin(), buffer.end(), host::VoltsToSample(set));
                } else {
                    word = NearestChoice(port.choices, set);
                }
                m_driver->PinChange(port.pin, se_sdk::PIN_STATUS_ONE_CHANGE, word, now);
                break;
            }
            case PortKind::AudioOut:
            case PortKind::None:
                break;
        }
    }
    m_started = true;
}

void Wrapper::Run(std::uint32_t frames) {
    if (frames == 0) return;
    if (m_driver == nullptr || m_driver->closed()) {
        // No module (a restart found no memory): silence.
        for (std::size_t k = 0; k < m_ports.size(); ++k) {
            auto* out = static_cast<float*>(m_data[k]);
            if (m_ports[k].kind == PortKind::AudioOut && out != nullptr)
                std::fill_n(out, frames, 0.0f);
        }
        return;
    }
    SendChanges();
    std::uint32_t done = 0;
    while (done < frames) {
        const auto block =
            static_cast<std::int32_t>(std::min<std::uint32_t>(frames - done, kBlockSize));
        RunBlock(static_cast<std::int32_t>(done), block);
        done += static_cast<std::uint32_t>(block);
    }
}

// `frames` samples from `offset` in the host's port buffers.
void Wrapper::RunBlock(std::int32_t offset, std::int32_t frames) {
    for (std::size_t k = 0; k < m_ports.size(); ++k) {
        const Port& port = m_ports[k];
        if (port.kind != PortKind::AudioIn && port.kind != PortKind::Cv) continue;
        const auto* in = static_cast<const float*>(m_data[k]);
        float* buffer = m_addresses[static_cast<std::size_t>(port.pin)];
        if (in == nullptr) {
            // Not connected: silence, or a CV port's default.
            const float held =
                port.kind == PortKind::Cv ? host::VoltsToSample(port.defaultValue) : 0.0f;
            std::fill_n(buffer, frames, held);
        } else if (port.kind == PortKind::AudioIn) {
            std::copy_n(in + offset, frames, buffer);
        } else {
            for (std::int32_t i = 0; i < frames; ++i) {
                buffer[i] = host::VoltsToSample(in[offset + i]);
            }
        }
    }
    const bool called = m_driver->Process(0, frames);
    for (std::size_t k = 0; k < m_ports.size(); ++k) {
        const Port& port = m_ports[k];
        auto* out = static_cast<float*>(m_data[k]);
        if (port.kind != PortKind::AudioOut || out == nullptr) continue;
        if (called) {
            std::copy_n(m_addresses[static_cast<std::size_t>(port.pin)], frames, out + offset);
            m_held[k] = out[offset + frames - 1];
        } else {
            std::fill_n(out + offset, frames, m_held[k]);
        }
    }
}

}  // namespace lv2
