// Writes a bundle's manifest.ttl, <Library>.ttl and presets.ttl from a
// module's own description, at build time: modhost-style loading of the
// module's plug-in library, then the same port layout and names the wrapper
// uses, and the module's profile (class, signals, controls, held pins,
// presets), checked against the module first. <Library> is the wrapper
// library's file name without its extension, which the build knows.
//
//   lv2_bundle_writer <module library> <wrapper library file name> <bundle folder> [<profile>...]
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/Plugin.h"
#include "host/Profile.h"
#include "host/Text.h"
#include "lv2/InlineDisplay.h"
#include "lv2/PluginUri.h"
#include "lv2/PortLayout.h"
#include "lv2/Wrapper.h"

namespace {

std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

// A decimal Turtle reads as a number of the same value; integers stay integers.
std::string Number(double value, bool integer) {
    char text[64];
    if (integer) {
        std::snprintf(text, sizeof text, "%.0f", value);
        return text;
    }
    std::snprintf(text, sizeof text, "%.9g", value);
    std::string out = text;
    if (out.find_first_of(".eE") == std::string::npos) out += ".0";
    return out;
}

const char* UnitOf(host::Unit unit) {
    switch (unit) {
        case host::Unit::Hertz:
            return "units:hz";
        case host::Unit::Octaves:
            return "units:oct";
        case host::Unit::Volts:
            return "se:volts";
        case host::Unit::None:
            break;
    }
    return nullptr;
}

// `stereo`: the stereo form's URI, whose audio ports are grouped in pairs
// (empty for the other forms).
void WritePort(std::ostream& out, const lv2::Port& port, bool last, const std::string& stereo) {
    out << "    [\n";
    switch (port.kind) {
        case lv2::PortKind::AudioIn:
            out << "        a lv2:InputPort , lv2:AudioPort ;\n";
            break;
        case lv2::PortKind::AudioOut:
            out << "        a lv2:OutputPort , lv2:AudioPort ;\n";
            break;
        case lv2::PortKind::Volts:
        case lv2::PortKind::Choice:
        case lv2::PortKind::Toggle:
        case lv2::PortKind::Integer:
            out << "        a lv2:InputPort , lv2:ControlPort ;\n";
            break;
        case lv2::PortKind::Enabled:
            // Hosts that know the designation make it their bypass switch.
            out << "        a lv2:InputPort , lv2:ControlPort ;\n"
                   "        lv2:designation lv2:enabled ;\n";
            break;
        case lv2::PortKind::Cv:
            // Left unconnected, a CV port holds its default.
            out << "        a lv2:InputPort , lv2:CVPort ;\n"
                   "        lv2:portProperty lv2:connectionOptional ;\n";
            break;
        case lv2::PortKind::Fixed:
        case lv2::PortKind::None:
            // A pin the plug-in does not offer still takes its port index:
            // an optional control port the plug-in never reads.
            out << "        a lv2:InputPort , lv2:ControlPort ;\n"
                   "        lv2:portProperty lv2:connectionOptional , pprops:notOnGUI ;\n";
            break;
    }
    const bool audio = port.kind == lv2::PortKind::AudioIn || port.kind == lv2::PortKind::AudioOut;
    if (audio && !stereo.empty()) {
        out << "        pg:group <" << stereo
            << (port.kind == lv2::PortKind::AudioIn ? "#in" : "#out") << "> ;\n"
            << "        lv2:designation " << (port.mirrors >= 0 ? "pg:right" : "pg:left") << " ;\n";
    }
    out << "        lv2:index " << port.pin << " ;\n"
        << "        lv2:symbol " << Literal(port.symbol) << " ;\n"
        << "        lv2:name " << Literal(port.name);
    // A list's ports, a control or a held one, offer its choices.
    const bool choice = port.kind == lv2::PortKind::Choice ||
                        (port.kind == lv2::PortKind::Fixed && !port.choices.empty());
    const bool word = lv2::IsWordPort(port.kind) || port.kind == lv2::PortKind::Enabled;
    if (port.kind == lv2::PortKind::Volts || port.kind == lv2::PortKind::Cv || word) {
        out << " ;\n        lv2:default " << Number(port.defaultValue, word);
        if (port.range) {
            out << " ;\n        lv2:minimum " << Number(port.range->low, word)
                << " ;\n        lv2:maximum " << Number(port.range->high, word);
        }
        if (const char* unit = UnitOf(port.unit)) out << " ;\n        units:unit " << unit;
        if (port.logarithmic) out << " ;\n        lv2:portProperty pprops:logarithmic";
    }
    if (choice) {
        out << " ;\n        lv2:portProperty lv2:integer , lv2:enumeration";
        for (std::size_t c = 0; c < port.choices.size(); ++c) {
            out << (c == 0 ? " ;\n        lv2:scalePoint " : " , ") << "[ rdfs:label "
                << Literal(port.choices[c].text) << " ; rdf:value " << port.choices[c].value
                << " ]";
        }
        out << (port.kind == lv2::PortKind::Fixed
                    ? " ;\n        rdfs:comment \"Held at this choice by this form of the "
                      "plug-in, whatever the port says.\""
                    : " ;\n        rdfs:comment \"The pin's list value: one of the choices.\"");
    } else if (port.kind == lv2::PortKind::Enabled) {
        out << " ;\n        lv2:portProperty lv2:integer , lv2:toggled"
               " ;\n        rdfs:comment \"On (1): the module's output. Off: the input, faded to "
               "over "
            << Number(lv2::Wrapper::kFadeSeconds * 1000.0, true)
            << " ms and back again; the module keeps running, so it returns without a step.\"";
    } else if (port.kind == lv2::PortKind::Toggle) {
        out << " ;\n        lv2:portProperty lv2:integer , lv2:toggled"
               " ;\n        rdfs:comment \"The pin's switch: 0 is off, 1 (from 0.5 up) on.\"";
    } else if (port.kind == lv2::PortKind::Integer) {
        out << " ;\n        lv2:portProperty lv2:integer"
               " ;\n        rdfs:comment \"The pin's whole number, rounded into the range.\"";
    } else if (port.kind == lv2::PortKind::Fixed) {
        out << " ;\n        lv2:portProperty lv2:integer"
               " ;\n        rdfs:comment \"Held at this value by this form of the plug-in, "
               "whatever the port says.\"";
    } else if (port.kind == lv2::PortKind::Volts) {
        out << " ;\n        rdfs:comment \"The pin's value, brought into the range (not a number: "
               "the default); a change glides over "
            << Number(lv2::kGlideSeconds * 1000.0, true) << " ms; one that comes at most "
            << Number(lv2::kFollowSeconds * 1000.0, true) << " ms (or " << lv2::kFollowFrames
            << " samples) after the one before glides over the time since it, as automation "
               "set once per block"
            << (port.logarithmic ? "; in even ratios.\"" : ".\"");
    } else if (port.kind == lv2::PortKind::Cv) {
        out << " ;\n        rdfs:comment \"The pin's value in volts (an audio sample of 1.0 is "
               "10 V), sample by sample.\"";
    } else if (audio) {
        out << " ;\n        rdfs:comment \"Audio: a sample of 1.0 is 10 V.\"";
    }
    out << "\n    ]" << (last ? " .\n" : " ,\n");
}

// The value a preset gives a port: the one it names for the port's pin, else
// the port's default.
double PresetValue(const host::Preset& preset, const lv2::Port& port) {
    for (const host::PresetValue& value : preset.values) {
        if (port.name == value.pin) return value.value;
    }
    return port.defaultValue;
}

void WritePreset(std::ostream& out, const std::string& uri, const host::Preset& preset,
                 const std::vector<lv2::Port>& ports) {
    out << "<" << uri << "#" << preset.symbol << ">\n    a pset:Preset ;\n"
        << "    lv2:appliesTo <" << uri << "> ;\n"
        << "    rdfs:label " << Literal(preset.label);
    bool first = true;
    for (const lv2::Port& port : ports) {
        if (port.kind == lv2::PortKind::Fixed ||
            (port.kind != lv2::PortKind::Volts && !lv2::IsWordPort(port.kind))) {
            continue;
        }
        // Written as floats, as a control port's value is: a host that reads
        // a typed value takes an integer for a whole number of another type.
        out << (first ? " ;\n    lv2:port " : " , ") << "[\n        lv2:symbol "
            << Literal(port.symbol) << " ;\n        pset:value "
            << Number(PresetValue(preset, port), false) << "\n    ]";
        first = false;
    }
    out << " .\n\n";
}

// The project both forms of a module belong to, its own, maintained by the
// maker the about text names. The maker's web address is the maker's page,
// not the project's: a project's home page identifies it (doap:homepage is
// inverse-functional), so two modules of one maker stating it would be one
// project, and their bundles invalid together.
void WriteProject(std::ostream& out, const std::string& uri,
                  const host::ModuleDescription& module) {
    const std::string name = lv2::MakerName(module.about);
    const std::string mail = lv2::MakerMail(module.about);
    const std::string home = lv2::MakerAddress(module.about);
    out << "<" << uri << ">\n    a doap:Project ;\n"
        << "    doap:name " << Literal(host::Trim(module.name));
    if (!name.empty() || !mail.empty()) {
        out << " ;\n    doap:maintainer [\n        a foaf:Person";
        if (!name.empty()) out << " ;\n        foaf:name " << Literal(name);
        if (!mail.empty()) out << " ;\n        foaf:mbox <mailto:" << mail << ">";
        if (!home.empty()) out << " ;\n        foaf:homepage <" << home << ">";
        out << "\n    ]";
    }
    out << " .\n\n";
}

const char kPrefixes[] =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix se: <urn:se-module:units#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// The pins' own unit, volts, which the standard's units do not hold.
const char kVolts[] =
    "se:volts\n"
    "    a units:Unit ;\n"
    "    rdfs:label \"volts\" ;\n"
    "    units:symbol \"V\" ;\n"
    "    units:render \"%f V\" .\n\n";

// The classes of the standard's core vocabulary a plug-in may be filed under.
bool IsCoreClass(const std::string& name) {
    static const char* const kClasses[] = {
        "Plugin",          "AllpassPlugin",    "AmplifierPlugin",  "AnalyserPlugin",
        "BandpassPlugin",  "ChorusPlugin",     "CombPlugin",       "CompressorPlugin",
        "ConstantPlugin",  "ConverterPlugin",  "DelayPlugin",      "DistortionPlugin",
        "DynamicsPlugin",  "EQPlugin",         "EnvelopePlugin",   "ExpanderPlugin",
        "FilterPlugin",    "FlangerPlugin",    "FunctionPlugin",   "GatePlugin",
        "GeneratorPlugin", "HighpassPlugin",   "InstrumentPlugin", "LimiterPlugin",
        "LowpassPlugin",   "MIDIPlugin",       "MixerPlugin",      "ModulatorPlugin",
        "MultiEQPlugin",   "OscillatorPlugin", "ParaEQPlugin",     "PhaserPlugin",
        "PitchPlugin",     "ReverbPlugin",     "SimulatorPlugin",  "SpatialPlugin",
        "SpectralPlugin",  "UtilityPlugin",    "WaveshaperPlugin"};
    for (const char* known : kClasses) {
        if (name == known) return true;
    }
    return false;
}

// The profiles in `files`, each checked against the module it names, which
// must be one of the library's `modules`: each module's, or null. Throws
// ProfileError.
std::vector<const host::Profile*> ProfilesOf(const std::vector<std::string>& files,
                                             const std::vector<host::ModuleDescription>& modules,
                                             std::vector<host::Profile>& profiles) {
    for (const std::string& file : files) {
        for (host::Profile& profile : host::ReadProfiles(file)) {
            profiles.push_back(std::move(profile));
        }
    }
    std::vector<std::string> ids;
    for (const host::ModuleDescription& module : modules) ids.push_back(module.id);
    const std::vector<const host::Profile*> matched = host::MatchProfiles(profiles, ids);
    for (std::size_t m = 0; m < modules.size(); ++m) {
        const host::Profile* profile = matched[m];
        if (profile == nullptr) continue;
        host::CheckProfile(*profile, host::PinModel(modules[m]));
        if (!profile->pluginClass.empty() && !IsCoreClass(profile->pluginClass)) {
            throw host::ProfileError(profile->file + ": class: \"" + profile->pluginClass +
                                     "\" is no class of the core vocabulary (as \"FilterPlugin\")");
        }
    }
    return matched;
}

// The forms of one module (the stereo form where it has one), into the
// bundle's manifest, the module's own .ttl file (`ttl`) and the presets.
void WriteModule(const host::ModuleDescription& module, const host::Profile* profile,
                 const std::string& binary, const std::string& ttl, std::ostream& manifest,
                 std::ostream& plugins, std::ostream& presets) {
    const lv2::PluginVersion version = lv2::VersionOf(module);
    const std::string classes = profile != nullptr && !profile->pluginClass.empty()
                                    ? "lv2:Plugin , lv2:" + profile->pluginClass
                                    : "lv2:Plugin";
    const std::string versions = "    lv2:minorVersion " + std::to_string(version.minor) +
                                 " ;\n    lv2:microVersion " + std::to_string(version.micro) +
                                 " ;\n";
    const std::string project = lv2::PluginUri(module, lv2::Form::Control) + "#project";
    plugins << kPrefixes << kVolts;
    if (profile != nullptr && profile->display != host::Display::None) {
        // The picture's extension is described nowhere a validator reads.
        plugins << "<" << lv2::kInlineDisplayInterface << ">\n    a lv2:ExtensionData .\n\n"
                << "<" << lv2::kInlineDisplayQueueDraw << ">\n    a lv2:Feature .\n\n";
    }
    WriteProject(plugins, project, module);
    for (std::int32_t f = 0; f < lv2::kFormCount; ++f) {
        const auto form = static_cast<lv2::Form>(f);
        if (form == lv2::Form::Stereo && !lv2::HasStereoForm(host::PinModel(module), profile)) {
            continue;
        }
        const std::string uri = lv2::PluginUri(module, form);
        const char* about = "\n\nThe audio-rate controls as control ports.";
        if (form == lv2::Form::Cv) about = "\n\nThe audio-rate controls as CV ports.";
        if (form == lv2::Form::Stereo) {
            about =
                "\n\nTwo channels, each played as the control form plays it, under one set of "
                "controls.";
        }
        manifest << "<" << uri << ">\n    a " << classes << " ;\n"
                 << versions << "    lv2:binary <" << binary << "> ;\n    rdfs:seeAlso <" << ttl
                 << "> .\n\n";
        plugins << "<" << uri << ">\n    a " << classes << " ;\n"
                << "    doap:name " << Literal(lv2::PluginName(module, form)) << " ;\n"
                << versions << "    lv2:project <" << project << "> ;\n"
                << "    rdfs:comment " << Literal(module.about + about) << " ;\n"
                << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
                // A worker makes the spare module a run that met a NaN or an
                // infinity needs next (Wrapper.h); without one that run does.
                << "    lv2:optionalFeature work:schedule ;\n"
                << "    lv2:extensionData work:interface ;\n";
        if (form != lv2::Form::Cv && profile != nullptr &&
            profile->display != host::Display::None) {
            // The picture in a workstation's mixer strip (Picture.h).
            plugins << "    lv2:optionalFeature <" << lv2::kInlineDisplayQueueDraw << "> ;\n"
                    << "    lv2:extensionData <" << lv2::kInlineDisplayInterface << "> ;\n";
        }
        plugins << "    lv2:port\n";
        const std::vector<lv2::Port> ports =
            lv2::LayOutPorts(host::PinModel(module), form, profile);
        const std::string stereo = form == lv2::Form::Stereo ? uri : "";
        for (std::size_t k = 0; k < ports.size(); ++k) {
            WritePort(plugins, ports[k], k + 1 == ports.size(), stereo);
        }
        plugins << "\n";
        if (!stereo.empty()) {
            for (const char* group : {"in", "out"}) {
                const bool in = group[0] == 'i';
                plugins << "<" << uri << "#" << group << ">\n    a pg:StereoGroup , "
                        << (in ? "pg:InputGroup" : "pg:OutputGroup") << " ;\n"
                        << "    lv2:symbol \"" << group << "\" ;\n"
                        << "    rdfs:label \"" << (in ? "Input" : "Output") << "\" .\n\n";
            }
        }
        // Presets set control ports, which the control forms have for every pin.
        if (form == lv2::Form::Cv || profile == nullptr) continue;
        for (const host::Preset& preset : profile->presets) {
            manifest << "<" << uri << "#" << preset.symbol << ">\n    a pset:Preset ;\n"
                     << "    lv2:appliesTo <" << uri << "> ;\n"
                     << "    rdfs:seeAlso <presets.ttl> .\n\n";
            WritePreset(presets, uri, preset, ports);
        }
    }
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (out.flush()) return true;
    std::cerr << path << ": cannot write\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "usage: lv2_bundle_writer MODULE_LIBRARY WRAPPER_FILE_NAME BUNDLE_FOLDER "
                     "[PROFILE...]\n";
        return 3;
    }
    const std::string library = argv[1], binary = argv[2], folder = argv[3];
    const std::vector<std::string> profileFiles(argv + 4, argv + argc);
    host::LoadResult loaded = host::Plugin::Load(library);
    if (!loaded) {
        std::cerr << loaded.message << "\n";
        return 2;
    }
    const std::int32_t count = loaded.plugin->ModuleCount();
    if (count < 1) {
        std::cerr << library << ": the library offers no module\n";
        return 2;
    }
    std::vector<host::ModuleDescription> modules(static_cast<std::size_t>(count));
    for (std::int32_t m = 0; m < count; ++m) {
        host::InstanceOptions options;
        options.moduleIndex = m;
        std::string error;
        if (!loaded.plugin->Describe(&modules[static_cast<std::size_t>(m)], &error, options)) {
            std::cerr << library << ": module " << m << ": " << error << "\n";
            return 2;
        }
    }
    std::vector<host::Profile> profiles;
    std::vector<const host::Profile*> matched;
    try {
        matched = ProfilesOf(profileFiles, modules, profiles);
    } catch (const host::ProfileError& failure) {
        std::cerr << failure.what() << "\n";
        return 2;
    }

    // Named as the build expects them, after the library: <Library>.ttl for
    // module 0, <Library>-<index>.ttl for every further module. Files of
    // further modules a former build described are removed.
    const std::string base = binary.substr(0, binary.rfind('.'));
    const auto ttlOf = [&](std::int32_t m) {
        return m == 0 ? base + ".ttl" : base + "-" + std::to_string(m) + ".ttl";
    };
    std::ostringstream manifest, presets;
    manifest << kPrefixes;
    presets << kPrefixes;
    for (std::int32_t m = 0; m < count; ++m) {
        const auto k = static_cast<std::size_t>(m);
        std::ostringstream plugins;
        WriteModule(modules[k], matched[k], binary, ttlOf(m), manifest, plugins, presets);
        if (!WriteFile(folder + "/" + ttlOf(m), plugins.str())) return 2;
    }
    for (std::int32_t m = count;; ++m) {
        if (std::remove((folder + "/" + ttlOf(m)).c_str()) != 0) break;
    }
    if (!WriteFile(folder + "/manifest.ttl", manifest.str()) ||
        !WriteFile(folder + "/presets.ttl", presets.str())) {
        return 2;
    }
    return 0;
}
