/*
 * Feeds each level for a fixed stretch through one instance and averages the output over the
 * stretch's last quarter.
 */
#include "host/Transfer.h"

#include <algorithm>
#include <memory>

#include "host/Feeder.h"

namespace host {

std::vector<double> MeasureTransfer(const Entries& entries, const TransferRequest& request) {
    const std::unique_ptr<Feeder> feeder = MeasuringInstance(entries, request);

    // Hold at least 4 frames, so that the last quarter is at least 1 frame: 0.01 s at 44100 Hz
    // gives 441 frames, 110 of them measured.
    const auto hold = std::max<std::int64_t>(
        4, static_cast<std::int64_t>(request.holdSeconds * request.sampleRate));
    const std::int64_t measured = std::max<std::int64_t>(1, hold / 4);
    std::vector<double> out;
    for (double level : request.levels) {
        const float sample = VoltsToSample(level);
        double sum = 0.0;
        for (std::int64_t done = 0; done < hold;) {
            const auto frames =
                static_cast<std::int32_t>(std::min<std::int64_t>(hold - done, request.blockSize));
            std::fill_n(feeder->Buffer(request.input), frames, sample);
            feeder->Run(frames);
            const float* block = feeder->Buffer(request.output);
            for (std::int32_t i = 0; i < frames; ++i) {
                // Only the last `measured` frames count, because the instance carries over from
                // the previous level and needs the earlier frames to settle.
                if (done + i >= hold - measured) sum += static_cast<double>(block[i]);
            }
            done += frames;
        }
        out.push_back(10.0 * sum / static_cast<double>(measured));  // a sample of 1.0 is 10 V
    }
    return out;
}

}  // namespace host
