// One fixed scenario through a module plug-in, for comparing the Windows DLL
// with the Linux module: module 0 at 44100 Hz in blocks of 256, every audio
// input streaming its own deterministic signal (a seeded generator, no
// library maths, so both builds feed the same bits), every other input at
// its default, for 8192 samples. The samples of every audio output are the
// result.
//
//   se_same_samples write <plug-in> <file>     the samples, raw 32-bit floats
//   se_same_samples compare <plug-in> <file>   exit 1, naming the first
//                                              difference, unless equal bit
//                                              for bit; 77 without the file
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/Feeder.h"
#include "host/Plugin.h"

namespace {

constexpr std::int32_t kBlock = 256;
constexpr std::int32_t kFrames = 8192;

// Seeded per pin; samples in [-0.5, 0.5), exact in single precision.
class Signal {
public:
    explicit Signal(std::uint32_t seed) : m_state(seed * 2654435761u + 1u) {}
    float Next() {
        m_state = m_state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(m_state >> 8) - (1 << 23)) /
               static_cast<float>(1 << 24);
    }

private:
    std::uint32_t m_state;
};

bool Render(const std::string& path, std::vector<float>* out) {
    host::LoadResult loaded = host::Plugin::Load(path);
    if (!loaded) {
        std::fprintf(stderr, "se_same_samples: %s does not load as a module plug-in\n",
                     path.c_str());
        return false;
    }
    host::FeederOptions options;
    options.blockSize = kBlock;
    std::unique_ptr<host::Feeder> feeder = host::Feeder::Create(loaded.plugin->entries(), options);
    if (feeder == nullptr) {
        std::fprintf(stderr, "se_same_samples: %s made no module\n", path.c_str());
        return false;
    }
    const host::PinModel& pins = feeder->pins();
    std::vector<Signal> signals;
    for (std::int32_t pin : pins.audioInputs()) {
        feeder->Stream(pin, 0);
        signals.emplace_back(static_cast<std::uint32_t>(pin) + 1u);
    }
    for (std::int32_t done = 0; done < kFrames; done += kBlock) {
        for (std::size_t i = 0; i < signals.size(); ++i) {
            float* buffer = feeder->Buffer(pins.audioInputs()[i]);
            for (std::int32_t n = 0; n < kBlock; ++n) buffer[n] = signals[i].Next();
        }
        if (!feeder->Run(kBlock)) {
            std::fprintf(stderr, "se_same_samples: %s failed a run at sample %d\n", path.c_str(),
                         static_cast<int>(done));
            return false;
        }
        for (std::int32_t pin : pins.audioOutputs()) {
            const float* buffer = feeder->Buffer(pin);
            out->insert(out->end(), buffer, buffer + kBlock);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "compare") != 0)) {
        std::fprintf(stderr, "usage: se_same_samples write|compare <plug-in> <file>\n");
        return 2;
    }
    const std::string file = argv[3];
    const bool write = std::strcmp(argv[1], "write") == 0;
    // A module that fails (or crashes) leaves no samples of an earlier build
    // behind for the Windows build to compare with.
    if (write) std::remove(file.c_str());
    std::vector<float> samples;
    if (!Render(argv[2], &samples)) return 1;
    if (write) {
        std::ofstream stream(file, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(samples.data()),
                     static_cast<std::streamsize>(samples.size() * sizeof(float)));
        return stream ? 0 : 1;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        std::printf("NOTICE: no reference samples at %s: the Linux build's tests write them "
                    "(its test <Name>.samples)\n",
                    file.c_str());
        return 77;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(stream),
                                  std::istreambuf_iterator<char>()};
    if (bytes.size() != samples.size() * sizeof(float)) {
        std::printf("%s: %zu samples, the reference %s holds %zu\n", argv[2], samples.size(),
                    file.c_str(), bytes.size() / sizeof(float));
        return 1;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        float expected = 0.0f;
        std::memcpy(&expected, bytes.data() + i * sizeof(float), sizeof expected);
        if (std::memcmp(&expected, &samples[i], sizeof expected) != 0) {
            // Written block by block, each output's block in turn.
            const std::size_t outputs = samples.size() / kFrames;
            const std::size_t block = i / (kBlock * outputs);
            const std::size_t output = i / kBlock % outputs;
            std::printf("%s: output %zu, sample %zu is %.9g, the Linux build's %.9g\n", argv[2],
                        output, block * kBlock + i % kBlock, static_cast<double>(samples[i]),
                        static_cast<double>(expected));
            return 1;
        }
    }
    std::printf("%s: %zu samples, the same bits as %s\n", argv[2], samples.size(), file.c_str());
    return 0;
}
