// The library's entry: one plug-in descriptor per form of each module the
// library is built with (module 0's control, CV and, where it has one, stereo
// forms first, then module 1's, ...),
// named from the module's own description, with the profiles built into the
// library.
#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "host/Driver.h"
#include "host/Plugin.h"
#include "host/Profile.h"
#include "lv2/BuiltInProfiles.h"
#include "lv2/InlineDisplay.h"
#include "lv2/ModuleEntries.h"
#include "lv2/PluginUri.h"
#include "lv2/Wrapper.h"

namespace lv2 {
namespace {

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const*);
void ConnectPort(LV2_Handle instance, std::uint32_t port, void* data) {
    static_cast<Wrapper*>(instance)->Connect(port, data);
}
void Activate(LV2_Handle instance) { static_cast<Wrapper*>(instance)->Activate(); }
void Run(LV2_Handle instance, std::uint32_t frames) {
    static_cast<Wrapper*>(instance)->Run(frames);
}
void Deactivate(LV2_Handle) {}
void Cleanup(LV2_Handle instance) { delete static_cast<Wrapper*>(instance); }

// The worker's errand: free the module a run replaced, make the next spare
// and hand it to the audio thread. [worker thread]
LV2_Worker_Status Work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                       LV2_Worker_Respond_Handle handle, std::uint32_t size, const void* data) {
    Wrapper::Errand errand;
    if (size != sizeof errand || data == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&errand, data, sizeof errand);
    const Wrapper::Answer answer = static_cast<Wrapper*>(instance)->Work(errand);
    if (respond(handle, sizeof answer, &answer) == LV2_WORKER_SUCCESS) return LV2_WORKER_SUCCESS;
    // The host's queue is full: the spare is freed here, and the instance
    // asks for another when it is activated again.
    delete answer.spare;
    static_cast<Wrapper*>(instance)->LoseAnswer(answer.channel);
    return LV2_WORKER_ERR_NO_SPACE;
}
// [audio thread]
LV2_Worker_Status WorkResponse(LV2_Handle instance, std::uint32_t size, const void* body) {
    Wrapper::Answer answer;
    if (size != sizeof answer || body == nullptr) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&answer, body, sizeof answer);
    static_cast<Wrapper*>(instance)->TakeSpare(answer);
    return LV2_WORKER_SUCCESS;
}
// Copied as bytes by the host, within one process.
static_assert(std::is_trivially_copyable_v<Wrapper::Errand> &&
              std::is_trivially_copyable_v<Wrapper::Answer>);
const LV2_Worker_Interface kWorkerInterface = {&Work, &WorkResponse, nullptr};

const void* ExtensionData(const char* uri) {
    return uri != nullptr && std::strcmp(uri, LV2_WORKER__interface) == 0 ? &kWorkerInterface
                                                                          : nullptr;
}

// The picture in the host's mixer strip (Picture.h). [GUI thread]
InlineDisplaySurface* Render(LV2_Handle instance, std::uint32_t maxWidth, std::uint32_t maxHeight) {
    auto* wrapper = static_cast<Wrapper*>(instance);
    try {
        Picture* picture = wrapper->picture();
        return picture == nullptr ? nullptr
                                  : const_cast<InlineDisplaySurface*>(picture->Render(
                                        wrapper->controlsInForce(), maxWidth, maxHeight));
    } catch (...) {
        return nullptr;  // nothing crosses back into the host
    }
}
const InlineDisplayInterface kInlineDisplay = {&Render};

// The plug-ins whose profile asks for a picture.
const void* ExtensionDataWithPicture(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, kInlineDisplayInterface) == 0) return &kInlineDisplay;
    return ExtensionData(uri);
}

// The host's redraw request, where it offers one.
ControlsInForce::Redraw RedrawOf(const LV2_Feature* const* features) {
    for (; features != nullptr && *features != nullptr; ++features) {
        const LV2_Feature* feature = *features;
        if (feature->URI == nullptr || std::strcmp(feature->URI, kInlineDisplayQueueDraw) != 0) {
            continue;
        }
        const auto* queue = static_cast<const InlineDisplayQueueDraw*>(feature->data);
        if (queue == nullptr || queue->queue_draw == nullptr) return {};
        return {queue->handle, queue->queue_draw};
    }
    return {};
}

bool Schedule(void* host, std::uint32_t size, const void* data) {
    const auto* schedule = static_cast<const LV2_Worker_Schedule*>(host);
    return schedule->schedule_work(schedule->handle, size, data) == LV2_WORKER_SUCCESS;
}

// The host's worker, where it offers one.
Wrapper::Worker WorkerOf(const LV2_Feature* const* features) {
    for (; features != nullptr && *features != nullptr; ++features) {
        const LV2_Feature* feature = *features;
        if (feature->URI == nullptr || std::strcmp(feature->URI, LV2_WORKER__schedule) != 0) {
            continue;
        }
        const auto* schedule = static_cast<const LV2_Worker_Schedule*>(feature->data);
        if (schedule == nullptr || schedule->schedule_work == nullptr) return {};
        return {const_cast<LV2_Worker_Schedule*>(schedule), &Schedule};
    }
    return {};
}

// The plug-ins of the library: the forms of each of its modules, in the
// order of the modules, named from each module's own description and
// offered as its built-in profile says; none for a module that does not
// describe itself. Made in place: the descriptors point into the strings.
struct Descriptors {
    Descriptors();
    Descriptors(const Descriptors&) = delete;
    Descriptors& operator=(const Descriptors&) = delete;

    struct Plugin {
        std::int32_t module = 0;
        Form form = Form::Control;
        const host::Profile* profile = nullptr;  // the module's, or null
        std::string uri;
        LV2_Descriptor descriptor = {};
    };
    std::vector<host::Profile> profiles;
    std::vector<Plugin> plugins;
};

Descriptors::Descriptors() {
    const host::Plugin library(ModuleEntries());
    std::vector<host::ModuleDescription> modules(
        static_cast<std::size_t>(std::max(library.ModuleCount(), 0)));
    std::vector<std::string> ids;
    std::vector<bool> described;
    for (std::size_t m = 0; m < modules.size(); ++m) {
        host::InstanceOptions options;
        options.moduleIndex = static_cast<std::int32_t>(m);
        described.push_back(library.Describe(&modules[m], nullptr, options));
        ids.push_back(modules[m].id);
    }
    // The bundle writer checked the same profiles against the same modules
    // when the library was built; a library whose profiles fail all the
    // same offers its modules without them.
    std::vector<const host::Profile*> matched(modules.size(), nullptr);
    try {
        for (const ProfileText& text : BuiltInProfiles()) {
            for (host::Profile& profile : host::ParseProfiles(text.text, text.file)) {
                profiles.push_back(std::move(profile));
            }
        }
        matched = host::MatchProfiles(profiles, ids);
        for (std::size_t m = 0; m < modules.size(); ++m) {
            if (matched[m] != nullptr) host::CheckProfile(*matched[m], host::PinModel(modules[m]));
        }
    } catch (const std::exception&) {
        std::fill(matched.begin(), matched.end(), nullptr);
    }
    for (std::size_t m = 0; m < modules.size(); ++m) {
        if (!described[m]) continue;
        for (std::int32_t f = 0; f < kFormCount; ++f) {
            if (static_cast<Form>(f) == Form::Stereo &&
                !HasStereoForm(host::PinModel(modules[m]), matched[m])) {
                continue;
            }
            Plugin plugin;
            plugin.module = static_cast<std::int32_t>(m);
            plugin.form = static_cast<Form>(f);
            plugin.profile = matched[m];
            plugin.uri = PluginUri(modules[m], plugin.form);
            plugins.push_back(std::move(plugin));
        }
    }
    for (Plugin& plugin : plugins) {
        const bool picture = plugin.form != Form::Cv && plugin.profile != nullptr &&
                             plugin.profile->display != host::Display::None;
        plugin.descriptor = LV2_Descriptor{
            plugin.uri.c_str(), &Instantiate, &ConnectPort,
            &Activate,          &Run,         &Deactivate,
            &Cleanup,           picture ? &ExtensionDataWithPicture : &ExtensionData};
    }
}

// Made on first use, on the host's thread that scans the library; released
// when the host unloads the library, so loading it again leaks nothing.
const Descriptors& TheDescriptors() {
    static const Descriptors descriptors;
    return descriptors;
}

LV2_Handle Instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    for (const Descriptors::Plugin& plugin : TheDescriptors().plugins) {
        if (&plugin.descriptor != descriptor) continue;
        try {
            std::unique_ptr<Wrapper> wrapper =
                Wrapper::Create(ModuleEntries(), plugin.module, plugin.profile, sampleRate,
                                plugin.form, WorkerOf(features));
            if (wrapper != nullptr) wrapper->controlsInForce().SetRedraw(RedrawOf(features));
            return wrapper.release();
        } catch (...) {
            return nullptr;  // nothing crosses back into the host
        }
    }
    return nullptr;
}

}  // namespace
}  // namespace lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(std::uint32_t index) {
    const auto& plugins = lv2::TheDescriptors().plugins;
    return index < plugins.size() ? &plugins[index].descriptor : nullptr;
}
