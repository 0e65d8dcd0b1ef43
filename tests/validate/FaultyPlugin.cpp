// The test module as a plug-in library, for the command line: its fault is
// the number in SE_VALIDATE_FAULT (the order of validate_test::Fault), read
// whenever a module is described or made.
#include <cstdlib>

#include "FaultyModule.h"

#if defined(_WIN32)
#define FAULTY_EXPORT __declspec(dllexport)
#else
#define FAULTY_EXPORT __attribute__((visibility("default")))
#endif

namespace {

void ChooseFault() {
    const char* text = std::getenv("SE_VALIDATE_FAULT");
    validate_test::SetFault(
        static_cast<validate_test::Fault>(text != nullptr ? std::atoi(text) : 0));
}

}  // namespace

extern "C" {

FAULTY_EXPORT std::int32_t SE_CDECL getModuleProperties(std::int32_t index,
                                                        se_sdk::ModuleInfo* info) noexcept {
    ChooseFault();
    return validate_test::FaultyEntries().getModuleProperties(index, info);
}

FAULTY_EXPORT se_sdk2::ModuleRecord* SE_CDECL makeModule(std::int32_t index, std::int32_t kind,
                                                      se_sdk::HostCallback callback,
                                                      se_sdk::HostWord hostData) noexcept {
    ChooseFault();
    return validate_test::FaultyEntries().makeModule(index, kind, callback, hostData);
}

}  // extern "C"
