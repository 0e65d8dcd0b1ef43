#include "tools/modhost/Renderer.h"

#include <time.h>

#include <algorithm>
#include <map>

#include "se_sdk/PinCodes.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {
namespace {

double ThreadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// An audio constant that changes at given samples.
SampleSource Steps(float first, std::vector<std::pair<std::int64_t, float>> steps) {
    return [first, steps = std::move(steps)](std::int64_t n) {
        const auto after = std::upper_bound(
            steps.begin(), steps.end(), n,
            [](std::int64_t t, const std::pair<std::int64_t, float>& s) { return t < s.first; });
        return after == steps.begin() ? first : std::prev(after)->second;
    };
}

}  // namespace

Renderer::Renderer(const host::Plugin& plugin, const PinTable& pins, RenderPlan plan)
    : m_pins(pins), m_plan(std::move(plan)) {
    std::stable_sort(m_plan.changes.begin(), m_plan.changes.end(),
                     [](const TimedChange& a, const TimedChange& b) { return a.at < b.at; });
    host::InstanceOptions options;
    options.sampleRate = static_cast<float>(m_plan.sampleRate);
    options.blockSize = m_plan.blockSize;
    options.honourSleep = true;
    m_instance = plugin.CreateInstance(options);
    if (m_instance == nullptr) {
        throw CommandError(kExitModuleFailed, pins.module() + " made no instance");
    }
    m_instance->Start();

    std::map<std::int32_t, const PinFeed*> feeds;
    for (const PinFeed& feed : m_plan.feeds) feeds[feed.pin->index] = &feed;
    for (const PinRef& pin : m_pins.pins()) {
        if (!pin.input || pin.description == nullptr) continue;
        const auto found = feeds.find(pin.index);
        const PinFeed* feed = found != feeds.end() ? found->second : nullptr;
        if (feed != nullptr && feed->streaming) {
            const SampleSource stream = feed->stream;
            m_instance->SetInputSignal(pin.index,
                                       [stream](std::uint32_t clock) { return stream(clock); });
            m_instance->PinChange(pin.index, se_sdk::PIN_STATUS_STREAMING, 0, 0);
            continue;
        }
        const PinValue value = feed != nullptr ? feed->value : DefaultPinValue(pin);
        if (!pin.audio) {
            m_instance->SetListValue(pin.index, value.word, 0);
            continue;
        }
        std::vector<std::pair<std::int64_t, float>> steps;
        for (const TimedChange& change : m_plan.changes) {
            if (change.pin == &pin) {
                steps.emplace_back(change.at, VoltsToSample(change.value.volts));
            }
        }
        if (steps.empty()) {
            m_instance->SetInputConstant(pin.index, VoltsToSample(value.volts));
        } else {
            const SampleSource stepped = Steps(VoltsToSample(value.volts), std::move(steps));
            m_instance->SetInputSignal(pin.index,
                                       [stepped](std::uint32_t clock) { return stepped(clock); });
        }
        m_instance->PinChange(pin.index, se_sdk::PIN_STATUS_ONE_CHANGE, 0, 0);
    }

    m_outputs = m_pins.AudioOutputs();
    m_blocks.assign(m_outputs.size(), {});
    m_held.assign(m_outputs.size(), 0.0f);
}

Renderer::~Renderer() = default;

void Renderer::SendDue(std::int64_t end) {
    while (m_nextChange < m_plan.changes.size() && m_plan.changes[m_nextChange].at < end) {
        const TimedChange& change = m_plan.changes[m_nextChange++];
        const auto at = static_cast<std::uint32_t>(change.at);
        if (change.pin->audio) {
            m_instance->PinChange(change.pin->index, se_sdk::PIN_STATUS_ONE_CHANGE, 0, at);
        } else {
            m_instance->SetListValue(change.pin->index, change.value.word, at);
        }
    }
}

std::int32_t Renderer::Next() {
    const std::int64_t left = m_plan.frames - m_done;
    if (left <= 0) return 0;
    const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(left, m_plan.blockSize));
    SendDue(m_done + frames);

    const double before = ThreadCpuSeconds();
    const bool called = m_instance->Process(0, frames);
    m_cpuSeconds += ThreadCpuSeconds() - before;

    for (std::size_t k = 0; k < m_outputs.size(); ++k) {
        if (called) {
            m_blocks[k] = m_instance->Read(m_outputs[k]->index, 0, frames);
            m_held[k] = m_blocks[k].back();
        } else {
            m_blocks[k].assign(static_cast<std::size_t>(frames), m_held[k]);
        }
    }
    m_done += frames;
    return frames;
}

}  // namespace tools
