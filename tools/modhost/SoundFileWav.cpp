// The sound files of a build without libsndfile (Windows): WAV only, through
// WavFile.h, behind the same interface as the libsndfile one.
#include <cstdint>
#include <stdexcept>

#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"
#include "tools/modhost/SoundFile.h"
#include "tools/modhost/WavFile.h"

namespace tools {
namespace {

// Shown when an output asks for FLAC or AIFF, by its extension or by --format.
constexpr const char* kWavOnly =
    "this build of modhost reads and writes WAV only (FLAC and AIFF need the Linux build)";

std::string Extension(const std::string& path) {
    // Both '/' and '\' count as separators, so a dot in a folder name under either convention
    // gives no extension.
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot + 1));
}

}  // namespace

Sound ReadSound(const std::string& path) { return ReadWav(path); }

SoundFormat ChooseSoundFormat(const std::string& path, const std::string& container,
                              const std::string& encoding, double sampleRate,
                              std::int32_t channels) {
    const std::string kind = Lower(container.empty() ? Extension(path) : container);
    // FLAC and AIFF get their own message, saying this build writes WAV only, rather than the
    // message for an unknown format.
    if (kind == "flac" || kind == "aif" || kind == "aiff") {
        throw InputError(
            (container.empty() ? "output " + Quoted(path) : "--format " + Quoted(container)) +
            ": " + kWavOnly);
    }
    if (kind != "wav") {
        if (container.empty()) {
            throw InputError("output " + Quoted(path) +
                             ": cannot tell the format from the name; end it in .wav, or give "
                             "--format");
        }
        throw InputError("--format " + Quoted(container) + ": not wav, flac or aiff");
    }
    // With no encoding given, WAV is written as 32-bit float, as in the libsndfile build.
    const std::string code = Lower(encoding.empty() ? "float" : encoding);
    SoundFormat format;
    if (code == "float") {
        // Here format holds a WavEncoding value rather than libsndfile bits; the constructor below
        // casts it back.
        format.format = static_cast<int>(WavEncoding::kFloat32);
        format.description = "WAV, 32-bit float";
    } else if (code == "pcm16") {
        format.format = static_cast<int>(WavEncoding::kPcm16);
        format.description = "WAV, 16-bit";
    } else if (code == "pcm24") {
        format.format = static_cast<int>(WavEncoding::kPcm24);
        format.description = "WAV, 24-bit";
    } else if (code == "pcm32") {
        format.format = static_cast<int>(WavEncoding::kPcm32);
        format.description = "WAV, 32-bit";
    } else {
        throw InputError("--encoding " + Quoted(encoding) + ": not float, pcm16, pcm24 or pcm32");
    }
    // Keeps to what a WAV header can hold, a 16-bit channel count and a 32-bit sample rate. For
    // example, 70000 channels or a rate of 0.5 Hz is refused.
    if (channels < 1 || channels > 65535 || sampleRate < 1.0 || sampleRate > 4294967295.0) {
        throw InputError("cannot write " + format.description + " with " +
                         std::to_string(channels) + " channel(s) at " + FormatNumber(sampleRate) +
                         " Hz");
    }
    return format;
}

struct SoundWriter::Handle {
    std::unique_ptr<WavWriter> writer;
};

SoundWriter::SoundWriter(const std::string& path, const SoundFormat& format, double sampleRate,
                         std::int32_t channels)
    : m_file(path), m_handle(std::make_unique<Handle>()) {
    const auto encoding = static_cast<WavEncoding>(format.format);
    // WavWriter reports failure as std::runtime_error, which becomes an input error, as when
    // libsndfile cannot open the file.
    try {
        m_handle->writer = std::make_unique<WavWriter>(
            m_file.ReleaseDescriptor(), encoding, static_cast<std::int32_t>(sampleRate), channels);
    } catch (const std::runtime_error& e) {
        throw InputError("cannot write " + Quoted(path) + ": " + e.what());
    }
    // Every integer encoding clips; only 32-bit float holds louder samples.
    m_clips = encoding != WavEncoding::kFloat32;
}

SoundWriter::~SoundWriter() = default;

void SoundWriter::Write(const float* interleaved, std::int64_t frames) {
    // A false answer from WavWriter is a write failure, with no further detail to report.
    if (!m_handle->writer->Write(interleaved, frames)) {
        throw CommandError(kExitFailed, "writing " + Quoted(m_file.path()) + " failed");
    }
}

void SoundWriter::Commit() {
    const bool written = m_handle->writer->Finish();
    // The writer is dropped whether or not Finish succeeded, but m_file is committed only when it
    // did.
    m_handle->writer.reset();
    if (!written) throw CommandError(kExitFailed, "writing " + Quoted(m_file.path()) + " failed");
    m_file.Commit();
}

}  // namespace tools
