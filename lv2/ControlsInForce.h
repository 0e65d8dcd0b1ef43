// The control values a plug-in instance runs with, handed from the audio
// thread to the GUI thread without a lock, for a picture drawn there: each
// port's value as the host wrote it, in an atomic word, and a count of the
// runs that changed one, raised after the values are stored. A reader that
// reads the count, then the values, draws them as of that count at least; a
// change meanwhile raises the count again, so its next picture is redrawn.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace lv2 {

class ControlsInForce {
public:
    // The host's redraw request (the inline-display extension's queue_draw).
    struct Redraw {
        void* handle = nullptr;
        void (*queue)(void* handle) = nullptr;
    };

    // One value per port, each starting at `values`. [instantiation thread]
    void Lay(const std::vector<float>& values) {
        m_count = values.size();
        m_values.reset(new std::atomic<std::uint32_t>[m_count]);
        for (std::size_t k = 0; k < m_count; ++k) Store(k, values[k]);
    }
    void SetRedraw(Redraw redraw) { m_redraw = redraw; }  // [instantiation thread]

    // `port` runs with `value` from now on. [audio thread]
    void Store(std::size_t port, float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        m_values[port].store(bits, std::memory_order_relaxed);
    }
    // The values stored since the last call are in force: a picture of them
    // is due. No allocation, no lock: the host's request is a flag. [audio thread]
    void Changed() {
        m_changes.fetch_add(1, std::memory_order_release);
        if (m_redraw.queue != nullptr) m_redraw.queue(m_redraw.handle);
    }

    // [any thread]
    std::uint32_t changes() const { return m_changes.load(std::memory_order_acquire); }
    std::vector<float> Values() const {
        std::vector<float> values(m_count);
        for (std::size_t k = 0; k < m_count; ++k) {
            const std::uint32_t bits = m_values[k].load(std::memory_order_relaxed);
            std::memcpy(&values[k], &bits, sizeof bits);
        }
        return values;
    }

private:
    std::unique_ptr<std::atomic<std::uint32_t>[]> m_values;
    std::size_t m_count = 0;
    std::atomic<std::uint32_t> m_changes{0};
    Redraw m_redraw;
};

}  // namespace lv2
