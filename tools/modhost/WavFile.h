// WAV files without a sound library, for the builds that have none (Windows):
// reading PCM 8/16/24/32-bit and 32/64-bit float, plain or
// WAVE_FORMAT_EXTENSIBLE, and writing PCM 16/24/32-bit or 32-bit float.
// Samples convert exactly as libsndfile converts them (scaled by powers of
// two; integers written clipped and rounded to nearest), so either build
// reads and writes the same samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/modhost/SoundFile.h"

namespace tools {

enum class WavEncoding : std::int32_t { kFloat32 = 1, kPcm16, kPcm24, kPcm32 };

// The whole file; throws an input error naming the file and what is wrong
// with it (another container, such as FLAC or AIFF, is named). A data chunk
// cut short is read as far as it goes, with `damage` said.
Sound ReadWav(const std::string& path);

class WavWriter {
public:
    // Writes to `descriptor` (opened for writing, binary), which the writer
    // closes; the header's sizes are filled in by Finish(). Throws
    // std::runtime_error when the descriptor cannot be used.
    WavWriter(int descriptor, WavEncoding encoding, std::int32_t sampleRate, std::int32_t channels);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // False when writing failed. Integer encodings clip beyond -1..1.
    bool Write(const float* interleaved, std::int64_t frames);
    // Fills in the sizes and closes the file; false when that failed.
    bool Finish();

private:
    std::FILE* m_file = nullptr;
    WavEncoding m_encoding;
    std::int32_t m_channels;
    std::uint64_t m_dataBytes = 0;
    std::uint32_t m_dataSizeAt = 0;  // where the header holds the data chunk's size
    bool m_failed = false;
};

}  // namespace tools
