// Runs audio through a plug-in the way the host does, block by block, on the
// host's feeding policy (host/Feeder.h): a pin fed by a sound file, a signal
// or a ramp streams; a pin given a constant, or nothing, is held at it; a
// timed change is a one-off change at its own sample, sent with the block it
// falls in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/Feeder.h"
#include "host/Plugin.h"
#include "tools/modhost/PinTable.h"
#include "tools/modhost/PinValue.h"
#include "tools/modhost/Signal.h"

namespace tools {

// What drives one input pin from the first sample.
struct PinFeed {
    const host::Pin* pin = nullptr;
    bool streaming = false;
    PinValue value;       // not streaming: the value it starts with
    SampleSource stream;  // streaming: its samples
    std::string source;   // where it came from, for messages ("--set", "--in channel 1", ...)
};

struct TimedChange {
    std::int64_t at = 0;  // sample
    const host::Pin* pin = nullptr;
    PinValue value;
};

struct RenderPlan {
    double sampleRate = 44100.0;
    std::int32_t blockSize = 1024;
    std::int64_t frames = 0;
    std::vector<PinFeed> feeds;  // at most one per input pin; the others start at their defaults
    std::vector<TimedChange> changes;  // any order; equal times keep their order
};

class Renderer {
public:
    // Creates and opens an instance and sends the first events; throws a
    // CommandError when the module makes no instance.
    Renderer(const host::Plugin& plugin, const PinTable& pins, RenderPlan plan);
    ~Renderer();

    // Runs the next block; answers its length, 0 once the plan's frames are done.
    std::int32_t Next();
    std::int64_t done() const { return m_done; }
    // The last block's samples of each audio output, in pin order.
    const std::vector<const host::Pin*>& outputs() const { return m_outputs; }
    const std::vector<float>& Output(std::size_t k) const { return m_blocks[k]; }
    // CPU time spent in the module's calls so far, in seconds.
    double cpuSeconds() const { return m_cpuSeconds; }

private:
    void SendDue(std::int64_t end);

    RenderPlan m_plan;
    std::unique_ptr<host::Feeder> m_feeder;
    std::vector<const PinFeed*> m_streams;  // the streaming feeds
    std::vector<const host::Pin*> m_outputs;
    std::vector<std::vector<float>> m_blocks;
    std::size_t m_nextChange = 0;
    std::int64_t m_done = 0;
    double m_cpuSeconds = 0.0;
};

}  // namespace tools
