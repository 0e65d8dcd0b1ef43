#include "lv2/Wrapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/HostLimits.h"
#include "host/PinModel.h"
#include "lv2/NonFinite.h"

namespace lv2 {

// The check for non-finite runs is always built into the plug-ins; a build
// without it exists only to measure what it costs (bench/Lv2Bench.cpp).
#ifndef SE_LV2_GUARD
#define SE_LV2_GUARD 1
#endif
constexpr bool kGuarded = SE_LV2_GUARD != 0;

std::unique_ptr<Wrapper> Wrapper::Create(const host::Entries& entries, std::int32_t module,
                                         const host::Profile* profile, double sampleRate, Form form,
                                         Worker worker) {
    if (!host::IsHostSampleRate(sampleRate)) return nullptr;
    std::unique_ptr<Wrapper> wrapper(
        new Wrapper(entries, module, profile, static_cast<float>(sampleRate), form));
    wrapper->m_worker = worker;
    if (!wrapper->LayOut()) return nullptr;
    // The control forms' picture (the stereo form's, drawn from its first channel).
    if (form != Form::Cv && profile != nullptr && profile->display != host::Display::None) {
        wrapper->m_picture = std::make_unique<Picture>(entries, module, profile->display,
                                                       wrapper->m_ports, sampleRate);
    }
    // Without a spare the first non-finite run makes one, as the worker would.
    if (kGuarded) wrapper->m_spare = wrapper->MakeFeeder();
    if (form == Form::Stereo) {
        wrapper->m_right = Create(entries, module, profile, sampleRate, Form::Control, worker);
        if (wrapper->m_right == nullptr) return nullptr;
        wrapper->m_right->m_channel = 1;
        wrapper->m_right->m_picture.reset();
    }
    return wrapper;
}

Wrapper::Wrapper(const host::Entries& entries, std::int32_t module, const host::Profile* profile,
                 float sampleRate, Form form)
    : m_entries(entries),
      m_module(module),
      m_profile(profile),
      m_sampleRate(sampleRate),
      m_form(form),
      m_fadeFrames(std::max(1, static_cast<std::int32_t>(kFadeSeconds * sampleRate + 0.5))) {}

Wrapper::~Wrapper() = default;  // the driver closes the modules

std::unique_ptr<host::Feeder> Wrapper::MakeFeeder() const {
    host::FeederOptions options;
    options.sampleRate = m_sampleRate;
    options.blockSize = kBlockSize;
    options.moduleIndex = m_module;
    std::unique_ptr<host::Feeder> feeder = host::Feeder::Create(m_entries, options);
    if (feeder != nullptr) Prepare(*feeder);
    return feeder;
}

// The audio input and CV ports stream; a Fixed port's pin holds its value.
void Wrapper::Prepare(host::Feeder& feeder) const {
    for (const Port& port : m_ports) {
        if (port.mirrors >= 0) continue;  // the second channel's
        if (port.kind == PortKind::AudioIn || port.kind == PortKind::Cv) {
            feeder.Stream(port.pin, 0);
        } else if (port.kind == PortKind::Fixed) {
            feeder.Hold(port.pin, 0.0f, static_cast<std::int32_t>(port.defaultValue), 0);
        }
    }
}

// Makes the first module and lays the ports out from its pins.
bool Wrapper::LayOut() {
    std::unique_ptr<host::Feeder> feeder = MakeFeeder();  // no ports yet to prepare
    if (feeder == nullptr) return false;
    m_ports = LayOutPorts(feeder->pins(), m_form, m_profile);
    m_data.assign(m_ports.size(), nullptr);
    m_defaults.assign(m_ports.size(), 0.0f);
    for (std::size_t k = 0; k < m_ports.size(); ++k) {
        m_defaults[k] = static_cast<float>(m_ports[k].defaultValue);
        if (m_ports[k].mirrors >= 0) continue;  // the second channel's
        switch (m_ports[k].kind) {
            case PortKind::Volts:
            case PortKind::Choice:
            case PortKind::Toggle:
            case PortKind::Integer:
            case PortKind::Enabled:
                m_controls.push_back(k);
                break;
            case PortKind::AudioIn:
            case PortKind::Cv:
                m_streams.push_back(RouteOf(k));
                break;
            case PortKind::AudioOut:
                m_outputs.push_back(RouteOf(k));
                break;
            case PortKind::Fixed:
            case PortKind::None:
                break;
        }
    }
    m_watched.assign(m_controls.size(), {});
    m_inForce.Lay(m_defaults);
    m_glides.assign(m_ports.size(), {});
    for (std::size_t s = 0; s < m_streams.size(); ++s) {
        if (m_streams[s].kind == PortKind::AudioIn && m_dryOf.size() < m_outputs.size()) {
            m_dryOf.push_back(static_cast<std::int32_t>(s));
        }
    }
    m_dryOf.resize(m_outputs.size(), -1);
    m_dry.assign(m_outputs.size(), std::vector<float>(kBlockSize, 0.0f));
    m_wet.assign(kBlockSize, 1.0f);
    Prepare(*feeder);
    Adopt(std::move(feeder));
    return true;
}

void Wrapper::Adopt(std::unique_ptr<host::Feeder> feeder) {
    m_feeder = std::move(feeder);
    // A fresh feeder binds its own buffers.
    for (std::vector<Route>* routes : {&m_streams, &m_outputs}) {
        for (Route& route : *routes) {
            route.bindable = route.kind != PortKind::Cv && m_feeder->Bindable(route.pin);
            route.bound = nullptr;
        }
    }
    m_direct = false;
    for (std::size_t c = 0; c < m_controls.size(); ++c) {
        m_watched[c] = {WatchedValue(m_controls[c]), 0};
    }
    m_gliding = 0;
    std::fill(m_glides.begin(), m_glides.end(), Glide{});
    m_started = false;
}

Wrapper::Route Wrapper::RouteOf(std::size_t k) const {
    const Port& port = m_ports[k];
    Route route;
    route.port = k;
    route.pin = port.pin;
    route.kind = port.kind;
    // Not connected: silence, or a CV port's default.
    route.held = port.kind == PortKind::Cv ? host::VoltsToSample(port.defaultValue) : 0.0f;
    return route;
}

void Wrapper::Connect(std::uint32_t port, void* data) {
    if (port >= m_data.size()) return;
    if (m_right != nullptr) {
        // The second channel reads the same controls; its audio ports are
        // the first channel's, repeated after the pins.
        const Port& shared = m_ports[port];
        if (shared.mirrors >= 0) {
            m_right->Connect(static_cast<std::uint32_t>(shared.mirrors), data);
            return;
        }
        if (shared.kind != PortKind::AudioIn && shared.kind != PortKind::AudioOut) {
            m_right->Connect(port, data);
        }
    }
    m_data[port] = data;
    m_direct = false;
    for (std::size_t c = 0; c < m_controls.size(); ++c) {
        if (m_controls[c] == port) m_watched[c].value = WatchedValue(port);
    }
}

// A control port's value as the plug-in reads it: the host's, or the port's
// default while it is not connected.
const float* Wrapper::WatchedValue(std::size_t k) const {
    return m_data[k] != nullptr ? static_cast<const float*>(m_data[k]) : &m_defaults[k];
}

void Wrapper::Activate() {
    if (m_right != nullptr) m_right->Activate();
    // The host runs no run() beside this, but the worker may be at an
    // errand: a spare it makes is awaited, not made twice.
    m_retired.reset();
    m_tainted = false;
    if (m_lost.exchange(false, std::memory_order_acquire)) m_asked = false;
    try {
        if (m_started) {
            m_feeder.reset();
            std::unique_ptr<host::Feeder> fresh = MakeFeeder();
            if (fresh != nullptr) Adopt(std::move(fresh));
        }
        if (kGuarded && m_spare == nullptr && !m_asked) m_spare = MakeFeeder();
    } catch (...) {
        // No memory for a fresh module: the instance stays silent.
    }
}

Wrapper::Answer Wrapper::Work(const Errand& errand) const {
    if (errand.channel != m_channel && m_right != nullptr) return m_right->Work(errand);
    delete errand.retired;
    try {
        return {MakeFeeder().release(), m_channel};
    } catch (...) {
        return {nullptr, m_channel};
    }
}

void Wrapper::TakeSpare(const Answer& answer) {
    if (answer.channel != m_channel && m_right != nullptr) {
        m_right->TakeSpare(answer);
        return;
    }
    m_asked = false;
    m_spare.reset(answer.spare);
}

void Wrapper::LoseAnswer(std::int32_t channel) {
    if (channel != m_channel && m_right != nullptr) {
        m_right->LoseAnswer(channel);
        return;
    }
    m_lost.store(true, std::memory_order_release);
}

// Puts a spare in place of a module that met a non-finite value, and asks
// for the next spare (and the old module freed) where none is on its way.
// `failing`: called from the run that met it.
void Wrapper::Settle(bool failing) {
    if (m_tainted && m_spare != nullptr && m_retired == nullptr) {
        m_retired = std::move(m_feeder);
        Adopt(std::move(m_spare));
        m_tainted = false;
    }
    if (!m_asked && (m_retired != nullptr || m_spare == nullptr)) Ask(failing);
}

void Wrapper::Ask(bool failing) {
    if (m_worker.schedule == nullptr) {
        // Without a worker only the failing run does the errand, so that an
        // instance short of memory does not try again at every run.
        if (failing) TakeSpare(Work(Errand{m_retired.release(), m_channel}));
        return;
    }
    const Errand errand{m_retired.release(), m_channel};
    // Set first: a host's worker may work and answer within the call.
    m_asked = true;
    if (!m_worker.schedule(m_worker.host, sizeof errand, &errand)) {
        // Asked again at the next run.
        m_asked = false;
        m_retired.reset(errand.retired);
    }
}

void Wrapper::Silence(std::uint32_t frames) {
    for (const Route& route : m_outputs) {
        auto* out = static_cast<float*>(m_data[route.port]);
        if (out != nullptr) std::fill_n(out, frames, 0.0f);
    }
}

void Wrapper::Fail(std::uint32_t frames) {
    // Bypassed, the outputs already hold the input, which is the host's.
    if (!(m_bypass.busy && !m_bypass.on && m_bypass.left == 0)) Silence(frames);
    m_tainted = true;
    Settle(true);
}

// The control ports that changed (at the first run, every one) take their
// new values from the run's start: a list port steps, a control port glides
// (held at once at the first run).
void Wrapper::SendChanges() {
    if (m_started) {
        // Without a branch per port: the usual run changes nothing.
        std::uint32_t differ = 0;
        for (const Watched& watched : m_watched) {
            std::uint32_t bits;
            std::memcpy(&bits, watched.value, sizeof bits);
            differ |= bits ^ watched.sent;
        }
        if (differ == 0) return;
    }
    const std::uint32_t now = m_feeder->Clock();
    for (std::size_t c = 0; c < m_controls.size(); ++c) {
        const std::size_t k = m_controls[c];
        const Port& port = m_ports[k];
        // Compared by their bits: NaN to the same NaN is no change.
        const float set = *m_watched[c].value;
        std::uint32_t bits;
        std::memcpy(&bits, &set, sizeof bits);
        if (m_started && bits == m_watched[c].sent) continue;
        m_watched[c].sent = bits;
        m_inForce.Store(k, set);
        if (port.kind == PortKind::Enabled) {
            SetEnabled(ControlWord(port, set) != 0);
        } else if (port.kind == PortKind::Volts) {
            SetControl(k, ControlValue(port, set), now);
        } else {
            m_feeder->Hold(port.pin, 0.0f, ControlWord(port, set), now);
        }
    }
    m_started = true;
    m_inForce.Changed();
}

void Wrapper::SetControl(std::size_t k, double value, std::uint32_t now) {
    Glide& glide = m_glides[k];
    const std::int32_t pin = m_ports[k].pin;
    if (!m_started) {
        glide = Glide::Held(value, now);
        m_feeder->Hold(pin, host::VoltsToSample(value), 0, now);
        return;
    }
    if (value == glide.target) return;
    glide.Start(value, now, m_sampleRate, m_ports[k].logarithmic);
    if (!glide.streaming) {
        m_feeder->Stream(pin, now);
        glide.streaming = true;
        ++m_gliding;
    }
}

void Wrapper::SetEnabled(bool on) {
    Bypass& bypass = m_bypass;
    if (!bypass.set) {
        // As the host first sets it, without a fade.
        bypass.set = true;
        bypass.on = on;
        bypass.wet = on ? 1.0 : 0.0;
        bypass.left = 0;
        bypass.busy = !on;
        return;
    }
    if (on == bypass.on) return;
    bypass.on = on;
    const double target = on ? 1.0 : 0.0;
    // From where a fade under way has got to: the rest of it, the other way.
    bypass.left =
        std::max(1, static_cast<std::int32_t>(std::fabs(target - bypass.wet) * m_fadeFrames + 0.5));
    bypass.step = (target - bypass.wet) / bypass.left;
    bypass.busy = true;
}

void Wrapper::KeepDry(std::int32_t offset, std::int32_t frames) {
    for (std::size_t o = 0; o < m_outputs.size(); ++o) {
        const float* in = nullptr;
        if (m_dryOf[o] >= 0) {
            const Route& input = m_streams[static_cast<std::size_t>(m_dryOf[o])];
            in = static_cast<const float*>(m_data[input.port]);
        }
        if (in == nullptr) {
            std::fill_n(m_dry[o].data(), frames, 0.0f);
        } else {
            std::copy_n(in + offset, frames, m_dry[o].data());
        }
    }
}

void Wrapper::Fade(std::int32_t offset, std::int32_t frames) {
    Bypass& bypass = m_bypass;
    for (std::int32_t i = 0; i < frames; ++i) {
        if (bypass.left > 0) {
            bypass.wet = --bypass.left == 0 ? (bypass.on ? 1.0 : 0.0) : bypass.wet + bypass.step;
        }
        m_wet[static_cast<std::size_t>(i)] = static_cast<float>(bypass.wet);
    }
    for (std::size_t o = 0; o < m_outputs.size(); ++o) {
        auto* out = static_cast<float*>(m_data[m_outputs[o].port]);
        if (out == nullptr) continue;
        out += offset;
        const float* dry = m_dry[o].data();
        for (std::int32_t i = 0; i < frames; ++i) {
            const float wet = m_wet[static_cast<std::size_t>(i)];
            // The ends exactly: the input itself once bypassed.
            if (wet == 0.0f) {
                out[i] = dry[i];
            } else if (wet != 1.0f) {
                out[i] = wet * out[i] + (1.0f - wet) * dry[i];
            }
        }
    }
    if (bypass.on && bypass.left == 0) bypass.busy = false;
}

inline void Wrapper::RunChannel(std::uint32_t frames) {
    if (frames == 0) return;
    if (m_feeder == nullptr) {
        // No module (a restart found no memory): silence.
        Silence(frames);
        return;
    }
    // A spare that came since the last run, or a worker to ask again.
    if (m_tainted || m_retired != nullptr) Settle(false);
    SendChanges();
    if (m_direct && m_gliding == 0 && !m_bypass.busy &&
        frames <= static_cast<std::uint32_t>(kBlockSize)) {
        // Every stream and output is bound to the host's buffer at its start.
        const auto n = static_cast<std::int32_t>(frames);
        // The control form: its only streams are audio inputs, which are not
        // read here (see Wrapper.h).
        m_feeder->Run(n);
        if (kGuarded) {
            bool found = false;
            for (const Route& route : m_outputs) found |= AnyNonFinite(route.bound, n);
            if (found) Fail(frames);
        }
        return;
    }
    NonFiniteScan scan;
    std::uint32_t done = 0;
    while (done < frames) {
        const std::int32_t most = m_gliding > 0 ? kGlidePiece : kBlockSize;
        const auto block = static_cast<std::int32_t>(
            std::min<std::uint32_t>(frames - done, static_cast<std::uint32_t>(most)));
        RunBlock(static_cast<std::int32_t>(done), block, scan);
        done += static_cast<std::uint32_t>(block);
    }
    if (kGuarded && scan.Found()) Fail(frames);
}

void Wrapper::Run(std::uint32_t frames) {
    RunChannel(frames);
    if (m_right != nullptr) m_right->RunChannel(frames);
}

// `frames` samples from `offset` in the host's port buffers.
void Wrapper::RunBlock(std::int32_t offset, std::int32_t frames, NonFiniteScan& scan) {
    for (std::size_t c = 0; m_gliding > 0 && c < m_controls.size(); ++c) {
        const std::size_t k = m_controls[c];
        Glide& glide = m_glides[k];
        if (!glide.streaming) continue;
        const std::int32_t pin = m_ports[k].pin;
        if (glide.left == 0) {
            // There since the last piece: held again, so the module may rest.
            glide.streaming = false;
            --m_gliding;
            m_feeder->Hold(pin, host::VoltsToSample(glide.target), 0, m_feeder->Clock());
            continue;
        }
        float* buffer = m_feeder->Buffer(pin);
        for (std::int32_t i = 0; i < frames; ++i) buffer[i] = host::VoltsToSample(glide.Next());
    }
    // The host's audio buffers are the module's own where its pins allow:
    // nothing is copied in or out then.
    for (Route& route : m_streams) {
        const auto* in = static_cast<const float*>(m_data[route.port]);
        const bool bind = in != nullptr && route.bindable;
        // The module reads its input, never writes it.
        float* data = bind ? const_cast<float*>(in + offset) : nullptr;
        if (data != route.bound) {
            m_feeder->Bind(route.pin, data);
            route.bound = data;
        }
        if (bind) continue;
        float* buffer = m_feeder->Buffer(route.pin);
        if (in == nullptr) {
            std::fill_n(buffer, frames, route.held);
        } else if (route.kind == PortKind::AudioIn) {
            std::copy_n(in + offset, frames, buffer);
        } else {
            for (std::int32_t i = 0; i < frames; ++i) {
                buffer[i] = host::VoltsToSample(in[offset + i]);
            }
        }
    }
    bool direct = offset == 0;
    for (Route& route : m_outputs) {
        auto* out = static_cast<float*>(m_data[route.port]);
        float* data = out != nullptr && route.bindable ? out + offset : nullptr;
        if (data != route.bound) {
            m_feeder->Bind(route.pin, data);
            route.bound = data;
        }
        direct = direct && data != nullptr;
    }
    for (const Route& route : m_streams) direct = direct && route.bound != nullptr;
    m_direct = direct;
    if (kGuarded) {
        for (const Route& route : m_streams) {
            if (route.kind == PortKind::Cv) scan.Add(m_feeder->Buffer(route.pin), frames);
        }
    }
    const bool bypass = m_bypass.busy;
    if (bypass) KeepDry(offset, frames);
    m_feeder->Run(frames);
    for (const Route& route : m_outputs) {
        if (kGuarded) scan.Add(m_feeder->Buffer(route.pin), frames);
        if (route.bound != nullptr) continue;
        auto* out = static_cast<float*>(m_data[route.port]);
        if (out != nullptr) std::copy_n(m_feeder->Buffer(route.pin), frames, out + offset);
    }
    if (bypass) Fade(offset, frames);
}

}  // namespace lv2
