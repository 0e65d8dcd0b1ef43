// lv2sweep: the energy a control swept under a sine puts beside the sine,
// with the control set once per run of each block size, against the same
// sweep set at every sample (SweepMeasure.h). The plug-in is the library's
// descriptor at --index; ports by index.
//
//   lv2sweep LIBRARY --ports 12 --input 0 --output 9 --sweep 1=300:4000
//            --set 2=1 --set 11=2 --blocks 16,64,256,1024,4096
#include <dlfcn.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/lv2sweep/SweepMeasure.h"

namespace {

// "PORT=VALUE"; false when malformed.
bool ParseSetting(const std::string& text, std::uint32_t& port, std::string& value) {
    // False when '=' is missing or comes first; "12x=3" fails too, because stoul stops after "12"
    // and uses 2 of the 3 characters before '='.
    const auto at = text.find('=');
    if (at == std::string::npos || at == 0) return false;
    try {
        std::size_t used = 0;
        port = static_cast<std::uint32_t>(std::stoul(text.substr(0, at), &used));
        if (used != at) return false;
    } catch (const std::exception&) {
        return false;
    }
    // Everything after the first '=' is kept, empty or not; callers check it.
    value = text.substr(at + 1);
    return true;
}

// The whole text must be a number: "3.5k" stops early and fails, and empty or out-of-range text
// throws and fails.
bool ParseNumber(const std::string& text, float& value) {
    try {
        std::size_t used = 0;
        value = std::stof(text, &used);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The energy beside a sine under a swept control, per block size"};
    std::string library, sweepText;
    std::uint32_t index = 0;
    std::vector<std::string> settings;
    std::vector<std::uint32_t> blocks = {16, 64, 256, 1024, 4096};
    lv2sweep::Sweep sweep;
    app.add_option("library", library, "The plug-in library")->required();
    app.add_option("--index", index, "The descriptor's index in the library");
    app.add_option("--ports", sweep.portCount, "The plug-in's number of ports")->required();
    app.add_option("--input", sweep.input, "The audio input port")->required();
    app.add_option("--output", sweep.output, "The audio output port")->required();
    app.add_option("--sweep", sweepText, "PORT=FROM:TO, the control swept (both above 0)")
        ->required();
    app.add_option("--set", settings, "PORT=VALUE, a control held through the sweep");
    app.add_option("--seconds", sweep.seconds, "The sweep's length")->check(CLI::Range(0.2, 600.0));
    app.add_option("--rate", sweep.sampleRate, "The sample rate")->check(CLI::Range(8000, 192000));
    app.add_option("--blocks", blocks, "Block sizes")->delimiter(',')->check(CLI::Range(1, 65536));
    CLI11_PARSE(app, argc, argv);

    std::string range;
    const auto colon = sweepText.find(':');
    // ParseSetting runs first, so the part before '=' is all digits and any colon lies after it;
    // "1=300:4000" gives control 1, FROM 300 and TO 4000, and the `!(x > 0)` tests also reject a
    // parsed "nan".
    if (!ParseSetting(sweepText, sweep.control, range) || colon == std::string::npos ||
        !ParseNumber(sweepText.substr(sweepText.find('=') + 1, colon - sweepText.find('=') - 1),
                     sweep.from) ||
        !ParseNumber(sweepText.substr(colon + 1), sweep.to) || !(sweep.from > 0.0f) ||
        !(sweep.to > 0.0f)) {
        std::fprintf(stderr, "--sweep: expected PORT=FROM:TO, both above 0; got \"%s\"\n",
                     sweepText.c_str());
        return 2;
    }
    for (const std::string& text : settings) {
        std::uint32_t port = 0;
        std::string value;
        float number = 0.0f;
        if (!ParseSetting(text, port, value) || !ParseNumber(value, number)) {
            std::fprintf(stderr, "--set: expected PORT=VALUE, got \"%s\"\n", text.c_str());
            return 2;
        }
        sweep.settings.emplace_back(port, number);
    }
    // These run before loading the library because the measure indexes its control array by these
    // ports.
    for (const std::uint32_t port : {sweep.input, sweep.output, sweep.control}) {
        if (port >= sweep.portCount) {
            std::fprintf(stderr, "port %u: the plug-in has %u ports\n", port, sweep.portCount);
            return 2;
        }
    }
    for (const auto& setting : sweep.settings) {
        if (setting.first >= sweep.portCount) {
            std::fprintf(stderr, "--set: port %u: the plug-in has %u ports\n", setting.first,
                         sweep.portCount);
            return 2;
        }
    }

    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than in the
    // middle of a run.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        handle != nullptr
            ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle, "lv2_descriptor"))
            : nullptr;
    const LV2_Descriptor* descriptor = entry != nullptr ? entry(index) : nullptr;
    if (descriptor == nullptr) {
        // dlerror is asked only when dlopen failed; a missing entry and an index without a
        // descriptor both print "no such descriptor".
        std::fprintf(stderr, "%s: no plug-in %u (%s)\n", library.c_str(), index,
                     handle == nullptr ? dlerror() : "no such descriptor");
        return 2;
    }
    // Block size 1 sets the control at every sample, so it is the reference; twice its energy
    // prints as +3.0 dB.
    const std::optional<double> reference = lv2sweep::EnergyBeside(*descriptor, sweep, 1);
    if (!reference) {
        std::fprintf(stderr, "%s: the plug-in made no instance\n", descriptor->URI);
        return 2;
    }
    std::printf("block\tbeside the sine against every sample (dB)\n");
    for (const std::uint32_t block : blocks) {
        const std::optional<double> energy = lv2sweep::EnergyBeside(*descriptor, sweep, block);
        // A failed run after the reference ends with 2 and no message.
        if (!energy) return 2;
        std::printf("%u\t%+.1f\n", block, lv2sweep::Decibels(*energy, *reference));
    }
    return 0;
}
