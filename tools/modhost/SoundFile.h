// Sound files: reading a whole file, choosing an output format from the file
// name or the options, and writing block by block into an AtomicFile.
// Samples are the host's: 1.0 is 10 V, full scale in the file. Through
// libsndfile (SoundFile.cpp: WAV, FLAC, AIFF) where the build has it, else
// WAV alone (SoundFileWav.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/modhost/AtomicFile.h"

namespace tools {

struct Sound {
    double sampleRate = 0.0;
    std::int32_t channels = 0;
    std::int64_t frames = 0;
    std::vector<float> samples;  // interleaved
    std::int64_t nonFinite = 0;  // NaN and infinite samples, all channels
    // What libsndfile found inconsistent in a file it could still read (a
    // header promising more data than the file holds); empty when sound.
    std::string damage;
    float At(std::int32_t channel, std::int64_t frame) const {
        return samples[static_cast<std::size_t>(frame * channels + channel)];
    }
};

// Longest sound file read: the host's sample clock is 32 bits wide.
inline constexpr std::int64_t kMaxSoundFrames = INT32_MAX;

// Throws an input error naming the file and what libsndfile found wrong; a
// file it can read in part is read as far as it goes, with `damage` said.
Sound ReadSound(const std::string& path);

struct SoundFormat {
    int format = 0;           // libsndfile's major format | subtype, or a WavEncoding
    std::string description;  // "WAV, 32-bit float"
};

// `container` ("wav", "flac", "aiff") and `encoding` ("float", "pcm16",
// "pcm24", "pcm32") may be empty: the container then follows the file name's
// extension (.wav, .flac, .aif/.aiff) and the encoding defaults to 32-bit
// float, or 24-bit for FLAC, which stores no floats. Throws an input error
// for anything else and for combinations libsndfile cannot write.
SoundFormat ChooseSoundFormat(const std::string& path, const std::string& container,
                              const std::string& encoding, double sampleRate,
                              std::int32_t channels);

class SoundWriter {
public:
    // Creates the temporary file and its header; throws an input error when
    // the folder or the format refuses.
    SoundWriter(const std::string& path, const SoundFormat& format, double sampleRate,
                std::int32_t channels);
    ~SoundWriter();
    SoundWriter(const SoundWriter&) = delete;
    SoundWriter& operator=(const SoundWriter&) = delete;

    void Write(const float* interleaved, std::int64_t frames);
    // Temporary files of killed earlier runs that making this one removed.
    const std::vector<std::string>& leftovers() const { return m_file.leftovers(); }
    // Whether the encoding holds only -1..1 (integers); louder samples are clipped.
    bool clips() const { return m_clips; }
    // Finishes the file and moves it into place.
    void Commit();

private:
    struct Handle;
    AtomicFile m_file;
    std::unique_ptr<Handle> m_handle;
    bool m_clips = false;
};

}  // namespace tools
