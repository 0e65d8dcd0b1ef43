// Applies a plug-in to a sound file through lilv, the standard's own host
// library, feeding CV ports as well as audio ports: the command-line tools
// that ship with it refuse CV ports. The file's channels feed the audio
// inputs in port order, then the CV ports named (each SYMBOL alone), in the
// order named; other CV ports stay unconnected. SYMBOL=VALUE sets a control
// port; preset:URI sets the control ports to a preset's values, loaded as
// hosts load presets (lilv's state). The outputs are written as 32-bit
// float, BLOCK samples per run.
//
//   lv2_cv_apply URI IN.wav OUT.wav BLOCK [SYMBOL=VALUE | SYMBOL | preset:URI]...
#include <lilv/lilv.h>
#include <lv2/urid/urid.h>
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Prints the message under the tool's name on stderr and returns 1, so main can write `return
// Fail(...)` and exit with that status.
int Fail(const std::string& what) {
    std::fprintf(stderr, "lv2_cv_apply: %s\n", what.c_str());
    return 1;
}

// The URI map a preset's state is read with.
LV2_URID MapUri(LV2_URID_Map_Handle handle, const char* uri) {
    // The handle is main's vector `mapped`. A URI's number is its position plus one, so 0 is never
    // handed out and a URI seen again gets its earlier number back.
    auto& uris = *static_cast<std::vector<std::string>*>(handle);
    for (std::size_t k = 0; k < uris.size(); ++k) {
        if (uris[k] == uri) return static_cast<LV2_URID>(k + 1);
    }
    // A new URI is appended and its number is the new size: the third distinct URI maps to 3.
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

// Passed to lilv_state_emit_port_values as the data for SetPortValue. `controls` is main's
// per-port value array, indexed by port index, and `set` counts the values applied so that main
// can reject a preset that touched nothing.
struct PresetTarget {
    const LilvPlugin* plugin;
    LilvWorld* world;
    LV2_URID_Map* map;
    std::vector<float>* controls;
    int set = 0;
};

void SetPortValue(const char* symbol, void* data, const void* value, std::uint32_t size,
                  std::uint32_t type) {
    auto* target = static_cast<PresetTarget*>(data);
    LilvNode* name = lilv_new_string(target->world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(target->plugin, name);
    lilv_node_free(name);
    // A symbol the plug-in has no port for is skipped without being counted.
    if (port == nullptr) return;
    // A value comes typed as the preset wrote it: a float, a double or an integer.
    auto is = [&](const char* name) {
        return type ==
               target->map->map(target->map->handle,
                                (std::string("http://lv2plug.in/ns/ext/atom#") + name).c_str());
    };
    float number = 0.0f;
    // Each branch needs both the type and its width to match. Any other type, or a size that
    // disagrees, is ignored and not counted.
    if (is("Float") && size == sizeof(float)) {
        std::memcpy(&number, value, sizeof number);
    } else if (is("Double") && size == sizeof(double)) {
        double wide = 0.0;
        std::memcpy(&wide, value, sizeof wide);
        number = static_cast<float>(wide);
    } else if ((is("Int") || is("Bool")) && size == sizeof(std::int32_t)) {
        std::int32_t whole = 0;
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<float>(whole);
    } else if (is("Long") && size == sizeof(std::int64_t)) {
        std::int64_t whole = 0;
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<float>(whole);
    } else {
        return;
    }
    (*target->controls)[lilv_port_get_index(target->plugin, port)] = number;
    ++target->set;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Fail("usage: lv2_cv_apply URI IN OUT BLOCK [SYMBOL=VALUE]...");
    // A BLOCK with no digits parses as 0 and is rejected on the next line.
    const long block = std::strtol(argv[4], nullptr, 10);
    if (block < 1) return Fail("BLOCK must be at least 1");

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (plugin == nullptr) return Fail(std::string("no plug-in ") + argv[1]);

    // Zeroed before opening for reading, as libsndfile expects for non-raw files.
    SF_INFO inInfo{};
    SNDFILE* in = sf_open(argv[2], SFM_READ, &inInfo);
    if (in == nullptr) return Fail(std::string("cannot read ") + argv[2]);

    LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
    LilvNode* cv = lilv_new_uri(world, LILV_URI_CV_PORT);
    LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
    LilvNode* input = lilv_new_uri(world, LILV_URI_INPUT_PORT);
    const std::uint32_t portCount = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(portCount), controls(portCount);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    // Controls start at the defaults. Later arguments overwrite them in command-line order, so a
    // later SYMBOL=VALUE or preset wins over an earlier one.
    controls = defaults;
    // Indices of the CV inputs to feed, in the order named. A symbol named twice appears twice and
    // needs a channel for each.
    std::vector<std::uint32_t> cvFed;
    std::vector<std::string> mapped;
    // One map and one URI table serve every preset argument. `mapped` outlives the loop that uses
    // it.
    LV2_URID_Map map = {&mapped, &MapUri};
    for (int a = 5; a < argc; ++a) {
        if (std::strncmp(argv[a], "preset:", 7) == 0) {
            LilvNode* preset = lilv_new_uri(world, argv[a] + 7);
            // The preset's description has to be in the world before a state can be built from it.
            lilv_world_load_resource(world, preset);
            LilvState* state = lilv_state_new_from_world(world, &map, preset);
            lilv_node_free(preset);
            if (state == nullptr) return Fail(std::string("no preset ") + (argv[a] + 7));
            PresetTarget target{plugin, world, &map, &controls};
            lilv_state_emit_port_values(state, &SetPortValue, &target);
            lilv_state_free(state);
            if (target.set == 0) return Fail(std::string("preset sets no port: ") + (argv[a] + 7));
            continue;
        }
        // The text before the first '=' is the symbol: "gain=0.5" gives symbol "gain" and value
        // 0.5, while "freq" alone gives symbol "freq" with no value.
        const char* equals = std::strchr(argv[a], '=');
        const std::size_t length =
            equals != nullptr ? static_cast<std::size_t>(equals - argv[a]) : std::strlen(argv[a]);
        LilvNode* symbol = lilv_new_string(world, std::string(argv[a], length).c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, symbol);
        lilv_node_free(symbol);
        if (port == nullptr) return Fail(std::string("no port ") + argv[a]);
        const std::uint32_t index = lilv_port_get_index(plugin, port);
        if (equals != nullptr) {
            // Parsed with strtof. Text that is not a number gives 0.
            controls[index] = std::strtof(equals + 1, nullptr);
        } else if (lilv_port_is_a(plugin, port, cv)) {
            cvFed.push_back(index);
        } else {
            return Fail(std::string("not a CV port: ") + argv[a]);
        }
    }

    LilvInstance* instance = lilv_plugin_instantiate(plugin, inInfo.samplerate, nullptr);
    if (instance == nullptr) return Fail("the plug-in made no instance");
    std::vector<std::uint32_t> streamsIn, streamsOut;
    // Control ports are wired to `controls`. Audio ports of either direction, and CV outputs,
    // become streams in port-index order. CV inputs are left to cvFed, so unnamed ones stay
    // unconnected.
    for (std::uint32_t p = 0; p < portCount; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool isInput = lilv_port_is_a(plugin, port, input);
        if (lilv_port_is_a(plugin, port, control)) {
            // `controls` is not resized after this, so these pointers stay valid through every
            // run.
            lilv_instance_connect_port(instance, p, &controls[p]);
        } else if (lilv_port_is_a(plugin, port, audio) ||
                   (!isInput && lilv_port_is_a(plugin, port, cv))) {
            (isInput ? streamsIn : streamsOut).push_back(p);
        }
    }
    // Named CV inputs follow the audio inputs. With two audio inputs and one CV symbol named, the
    // file must have three channels: audio 1, audio 2, then the CV port.
    streamsIn.insert(streamsIn.end(), cvFed.begin(), cvFed.end());
    if (static_cast<long>(streamsIn.size()) != inInfo.channels) {
        return Fail(std::to_string(inInfo.channels) + " channels for " +
                    std::to_string(streamsIn.size()) + " audio and CV inputs");
    }
    const auto frames = static_cast<std::size_t>(block);
    // One buffer of BLOCK frames for every port, indexed by port index, so streams can be looked
    // up by their port number.
    std::vector<std::vector<float>> buffers(portCount, std::vector<float>(frames, 0.0f));
    for (std::uint32_t p : streamsIn) lilv_instance_connect_port(instance, p, buffers[p].data());
    for (std::uint32_t p : streamsOut) lilv_instance_connect_port(instance, p, buffers[p].data());

    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    // One output channel per audio or CV output, in port-index order.
    outInfo.channels = static_cast<int>(streamsOut.size());
    outInfo.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(argv[3], SFM_WRITE, &outInfo);
    if (out == nullptr) return Fail(std::string("cannot write ") + argv[3]);

    lilv_instance_activate(instance);
    // Holds one block of either the input channels or the output channels: with 2 in, 1 out and
    // BLOCK 64, that is 192 floats, enough for either use.
    std::vector<float> interleaved(frames * (streamsIn.size() + streamsOut.size()));
    for (;;) {
        const sf_count_t got = sf_readf_float(in, interleaved.data(), block);
        // End of file, or a read error, ends the loop.
        if (got <= 0) break;
        for (sf_count_t i = 0; i < got; ++i) {
            for (std::size_t c = 0; c < streamsIn.size(); ++c) {
                // Deinterleaving: channel c of frame i sits at i × channel count + c.
                buffers[streamsIn[c]][static_cast<std::size_t>(i)] =
                    interleaved[static_cast<std::size_t>(i) * streamsIn.size() + c];
            }
        }
        // Only the frames actually read are run, so a short final block processes just those.
        lilv_instance_run(instance, static_cast<std::uint32_t>(got));
        for (sf_count_t i = 0; i < got; ++i) {
            for (std::size_t c = 0; c < streamsOut.size(); ++c) {
                // The same array is reused, now with the output channel count as its stride.
                interleaved[static_cast<std::size_t>(i) * streamsOut.size() + c] =
                    buffers[streamsOut[c]][static_cast<std::size_t>(i)];
            }
        }
        sf_writef_float(out, interleaved.data(), got);
    }
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    sf_close(out);
    sf_close(in);
    for (LilvNode* node : {uri, audio, cv, control, input}) lilv_node_free(node);
    // The world goes last, after every node made from it has been freed.
    lilv_world_free(world);
    return 0;
}
