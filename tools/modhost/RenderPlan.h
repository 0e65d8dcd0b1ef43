// render's options made into the plan a Renderer runs (RenderPlan, in
// Renderer.h): the sample rate, block size and length, what feeds each input
// pin from where, and the timed changes. Every option is checked against the
// plug-in's pins and the --in file here, before anything is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/modhost/LoadedPlugin.h"
#include "tools/modhost/Renderer.h"
#include "tools/modhost/SoundFile.h"

namespace tools {

// The command line of render, as given.
struct RenderOptions {
    std::string plugin;
    std::string module;  // --module: which module of the library
    std::string output;
    std::string input;
    std::vector<std::string> maps;
    std::vector<std::string> signals;
    std::vector<std::string> ramps;
    std::vector<std::string> sets;
    std::vector<std::pair<std::string, std::string>> timed;
    std::string rate;
    std::int64_t block = 1024;
    std::string duration;
    std::string format;
    std::string encoding;
    bool quiet = false;
};

// The plan for `o`; `sound` is the --in file, null without one. Throws an
// input error naming the option at fault; adds to `warnings` the --in
// channels that feed no pin.
RenderPlan PlanRender(const RenderOptions& o, const LoadedPlugin& loaded,
                      const std::shared_ptr<Sound>& sound, std::vector<std::string>& warnings);

}  // namespace tools
