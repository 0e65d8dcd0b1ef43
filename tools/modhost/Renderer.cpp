/*
 * Steps a host Feeder through a RenderPlan one block at a time. The constructor sorts the timed
 * changes, streams the streaming feeds and holds the others at their start values. Each Next call
 * sends the changes due before the block's end, fills the stream buffers, runs and times the
 * module, and copies each audio output into m_blocks.
 */
#include "tools/modhost/Renderer.h"

#include <time.h>

#include <algorithm>

#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {
namespace {

// CPU time of the calling thread only, so waiting and other threads' work stay out of cpuSeconds.
double ThreadCpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace

Renderer::Renderer(const host::Plugin& plugin, const PinTable& pins, RenderPlan plan)
    : m_plan(std::move(plan)) {
    // A stable sort keeps changes at the same sample in their given order, and SendDue walks the
    // sorted list once with one index.
    std::stable_sort(m_plan.changes.begin(), m_plan.changes.end(),
                     [](const TimedChange& a, const TimedChange& b) { return a.at < b.at; });
    host::FeederOptions options;
    options.sampleRate = static_cast<float>(m_plan.sampleRate);
    options.blockSize = m_plan.blockSize;
    options.moduleIndex = pins.moduleIndex();
    options.changeRoom = static_cast<std::int32_t>(
        std::min<std::size_t>(m_plan.changes.size(), static_cast<std::size_t>(INT32_MAX)));
    m_feeder = host::Feeder::Create(plugin.entries(), options);
    if (m_feeder == nullptr) {
        throw CommandError(kExitModuleFailed, pins.module() + " made no instance");
    }
    for (const PinFeed& feed : m_plan.feeds) {
        const std::int32_t pin = feed.pin->hostIndex;
        if (feed.streaming) {
            m_feeder->Stream(pin, 0);
            m_streams.push_back(&feed);
        } else {
            m_feeder->Hold(pin, host::VoltsToSample(feed.value.volts), feed.value.word, 0);
        }
    }
    m_outputs = pins.AudioOutputs();
    m_blocks.assign(m_outputs.size(), {});
}

Renderer::~Renderer() = default;

// Sends each unsent change before sample end, passing its absolute sample: with blocks of 1024, a
// change at 1500 goes out in the second Next, whose end is 2048.
void Renderer::SendDue(std::int64_t end) {
    while (m_nextChange < m_plan.changes.size() && m_plan.changes[m_nextChange].at < end) {
        const TimedChange& change = m_plan.changes[m_nextChange++];
        m_feeder->Hold(change.pin->hostIndex, host::VoltsToSample(change.value.volts),
                       change.value.word, static_cast<std::uint32_t>(change.at));
    }
}

std::int32_t Renderer::Next() {
    const std::int64_t left = m_plan.frames - m_done;
    if (left <= 0) return 0;
    // The last block may be short: 2500 frames in blocks of 1024 run as 1024, 1024 and 452.
    const auto frames = static_cast<std::int32_t>(std::min<std::int64_t>(left, m_plan.blockSize));
    // The first run's events go out before any timed one.
    m_feeder->Begin();
    SendDue(m_done + frames);
    for (const PinFeed* feed : m_streams) {
        float* buffer = m_feeder->Buffer(feed->pin->hostIndex);
        for (std::int32_t i = 0; i < frames; ++i) buffer[i] = feed->stream(m_done + i);
    }

    const double before = ThreadCpuSeconds();
    m_feeder->Run(frames);
    m_cpuSeconds += ThreadCpuSeconds() - before;

    for (std::size_t k = 0; k < m_outputs.size(); ++k) {
        const float* buffer = m_feeder->Buffer(m_outputs[k]->hostIndex);
        m_blocks[k].assign(buffer, buffer + frames);
    }
    m_done += frames;
    return frames;
}

}  // namespace tools
