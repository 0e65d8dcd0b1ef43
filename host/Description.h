// What a plug-in tells about itself: its texts, its frame generation and
// version, and its pin descriptions as the module answers them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class Generation : std::int32_t {
    One = 1,  // export "main", the frame splits blocks at events
    Two = 2,  // exports "getModuleProperties" and "makeModule", the host splits
};

// One answered PinInfo. Texts are UTF-8, decoded as DecodeText reads them;
// null texts become empty strings, with the flags below telling them apart
// from given empty texts.
struct PinDescription {
    std::int32_t index = 0;      // description index asked with SEMOD_GET_PIN_INFO
    std::int32_t hostIndex = 0;  // the pin number the host uses, -1 for a skipped description
    std::string name;
    std::int32_t direction = 0;  // se_sdk::PinDirection
    std::int32_t datatype = 0;   // se_sdk::Datatype
    std::string defaultText;
    std::string extraText;
    bool hasDefaultText = false;
    bool hasExtraText = false;
    std::int32_t flags = 0;    // se_sdk::PinFlag bits
    void* variable = nullptr;  // of the instance that was asked; meaningless after it closes
};

// Texts as in PinDescription: UTF-8, null read as empty.
struct ModuleDescription {
    Generation generation = Generation::One;
    std::int32_t moduleIndex = 0;  // which module of its library (Plugin::ModuleCount)
    std::string name;
    std::string id;
    std::string about;
    // Generation 1: the answer to SEMOD_GET_VERSION; generation 2: ModuleInfo's version.
    std::int32_t version = 0;
    std::vector<PinDescription> pins;  // by description index

    // Pins the host counts when it adds no repeated ones: descriptions not skipped.
    std::int32_t HostPinCount() const;
    // The description bound to host pin `hostIndex` (repeated pins take the last
    // description when it repeats), or null when the pin has none.
    const PinDescription* ForHostPin(std::int32_t hostIndex) const;
};

// Whether a generation-2 description gets no host pin (skip without keep).
bool IsSkipped(Generation generation, std::int32_t flags);

// The same two answers for a bare list of descriptions.
std::int32_t HostPinCount(const std::vector<PinDescription>& pins);
const PinDescription* ForHostPin(const std::vector<PinDescription>& pins, std::int32_t hostIndex);

}  // namespace host
