/*
 * Turns modhost's ResponseRequest, which names pins by host::Pin and values as PinValues, into the
 * host's request of pin indices and samples, then runs the host's measurement. A
 * host::ResponseError is rethrown as a CommandError with kExitModuleFailed, so the command ends
 * with the module-failure status.
 */
#include "tools/modhost/Response.h"

#include "tools/modhost/CommandError.h"

namespace tools {

std::vector<std::complex<double>> MeasureResponse(const host::Plugin& plugin, const PinTable& pins,
                                                  const ResponseRequest& request) {
    host::ResponseRequest measured;
    measured.module = pins.module();
    measured.moduleIndex = pins.moduleIndex();
    measured.sampleRate = request.sampleRate;
    measured.blockSize = request.blockSize;
    for (const PinAssignment& setting : request.settings) {
        measured.settings.push_back({setting.pin->hostIndex,
                                     host::VoltsToSample(setting.value.volts), setting.value.word});
    }
    measured.input = request.input->hostIndex;
    measured.output = request.output->hostIndex;
    measured.level = request.level;
    measured.maxSeconds = request.maxSeconds;
    measured.method = request.method;
    measured.frequencies = request.frequencies;
    try {
        return host::MeasureResponse(plugin.entries(), measured);
    } catch (const host::ResponseError& error) {
        throw CommandError(kExitModuleFailed, error.what());
    }
}

}  // namespace tools
