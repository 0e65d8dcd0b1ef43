/*
 * Reads, formats and writes sound files through libsndfile. ReadSound reads a whole file chunk by
 * chunk, then counts non-finite samples and gathers header mismatches from libsndfile's log into
 * damage. ChooseSoundFormat turns a container and an encoding into libsndfile's format bits and
 * asks libsndfile whether it can write them. SoundWriter hands the AtomicFile's descriptor to
 * libsndfile and writes blocks with clipping on. Its Commit closes the file before the AtomicFile
 * moves it into place.
 */
#include "tools/modhost/SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "host/Text.h"
#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {
namespace {

// Only a dot after the last '/' counts, so "takes.v2/out" has no extension. The result is lowered.
std::string Extension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return Lower(path.substr(dot + 1));
}

// libsndfile's log says "(should be N)" where a header disagrees with the
// file, as when a file was cut short: those lines, joined.
std::string Damage(const std::vector<char>& log) {
    std::string found;
    // The log buffer is zero-filled and libsndfile is given one byte less than its size, so its
    // last byte stays zero and ends the text.
    for (const std::string& line : host::Split(log.data(), '\n')) {
        if (line.find("should be") == std::string::npos) continue;
        found += (found.empty() ? "" : "; ") + host::Trim(line);
    }
    return found;
}

}  // namespace

Sound ReadSound(const std::string& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        throw InputError("cannot read sound file " + Quoted(path) + ": " + sf_strerror(nullptr));
    }
    Sound sound;
    sound.sampleRate = info.samplerate;
    sound.channels = info.channels;
    // Read as far as the data goes, not as far as the header says: a stream
    // (a pipe) may not know its length, and a header may promise far more
    // than there is. No file holds more than a render takes.
    const auto width = static_cast<std::size_t>(std::max(info.channels, 1));
    constexpr sf_count_t kChunk = 65536;
    sf_count_t read = 0;
    bool tooLong = false;
    for (;;) {
        // The buffer grows by one chunk of frames each round, and libsndfile fills its new tail.
        sound.samples.resize(static_cast<std::size_t>(read + kChunk) * width);
        const sf_count_t got = sf_readf_float(
            file, sound.samples.data() + static_cast<std::size_t>(read) * width, kChunk);
        read += got;
        // A short read ends the loop, whether the data ended or an error struck; sf_error below
        // tells which.
        if (got < kChunk) break;
        // Checked only after a full chunk, so up to one chunk past the limit is read before the
        // file is refused.
        if (read > kMaxSoundFrames) {
            tooLong = true;
            break;
        }
    }
    sound.samples.resize(static_cast<std::size_t>(read) * width);
    sound.frames = read;
    // The error text and the log both need the open handle, so they are taken before sf_close.
    const bool failed = sf_error(file) != SF_ERR_NO_ERROR;
    const std::string error = sf_strerror(file);
    std::vector<char> log(8192, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()) - 1);
    sf_close(file);
    if (failed) throw InputError("cannot read sound file " + Quoted(path) + ": " + error);
    if (tooLong) {
        throw InputError("sound file " + Quoted(path) + " holds more than " +
                         std::to_string(kMaxSoundFrames) + " frames, more than a render takes");
    }
    // A file with no frames or no channels is refused even when it read without error.
    if (sound.channels < 1 || sound.frames < 1) {
        throw InputError("sound file " + Quoted(path) + " holds no samples");
    }
    for (float s : sound.samples) {
        if (!std::isfinite(s)) ++sound.nonFinite;
    }
    sound.damage = Damage(log);
    // A file libsndfile cannot measure (a pipe) may hold less than its
    // header says. One that does not tell its length (libsndfile then gives
    // a length beyond any file's) ends where its data ends.
    if (read < info.frames && info.frames <= kMaxSoundFrames) {
        sound.damage += (sound.damage.empty() ? "" : "; ") + std::string("the header promises ") +
                        std::to_string(info.frames) + " frames";
    }
    return sound;
}

SoundFormat ChooseSoundFormat(const std::string& path, const std::string& container,
                              const std::string& encoding, double sampleRate,
                              std::int32_t channels) {
    const std::string kind = Lower(container.empty() ? Extension(path) : container);
    SoundFormat format;
    std::string name;
    if (kind == "wav") {
        format.format = SF_FORMAT_WAV;
        name = "WAV";
    } else if (kind == "flac") {
        format.format = SF_FORMAT_FLAC;
        name = "FLAC";
    } else if (kind == "aif" || kind == "aiff") {
        format.format = SF_FORMAT_AIFF;
        name = "AIFF";
    } else if (container.empty()) {
        throw InputError("output " + Quoted(path) +
                         ": cannot tell the format from the name; end it in .wav, .flac or "
                         ".aiff, or give --format");
    } else {
        throw InputError("--format " + Quoted(container) + ": not wav, flac or aiff");
    }
    const std::string code =
        Lower(encoding.empty() ? (format.format == SF_FORMAT_FLAC ? "pcm24" : "float") : encoding);
    if (code == "float") {
        format.format |= SF_FORMAT_FLOAT;
        name += ", 32-bit float";
    } else if (code == "pcm16") {
        format.format |= SF_FORMAT_PCM_16;
        name += ", 16-bit";
    } else if (code == "pcm24") {
        format.format |= SF_FORMAT_PCM_24;
        name += ", 24-bit";
    } else if (code == "pcm32") {
        format.format |= SF_FORMAT_PCM_32;
        name += ", 32-bit";
    } else {
        throw InputError("--encoding " + Quoted(encoding) + ": not float, pcm16, pcm24 or pcm32");
    }
    SF_INFO info = {};
    // The rate is truncated to a whole number of hertz, here and in the writer.
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = format.format;
    // Tested with the same info the writer opens with, so a combination libsndfile refuses fails
    // before any file is made.
    if (!sf_format_check(&info)) {
        throw InputError("libsndfile cannot write " + name + " with " + std::to_string(channels) +
                         " channel(s) at " + FormatNumber(sampleRate) + " Hz");
    }
    format.description = name;
    return format;
}

struct SoundWriter::Handle {
    SNDFILE* file = nullptr;
};

SoundWriter::SoundWriter(const std::string& path, const SoundFormat& format, double sampleRate,
                         std::int32_t channels)
    : m_file(path), m_handle(std::make_unique<Handle>()) {
    SF_INFO info = {};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = channels;
    info.format = format.format;
    // libsndfile closes the descriptor with the file.
    m_handle->file = sf_open_fd(m_file.ReleaseDescriptor(), SFM_WRITE, &info, SF_TRUE);
    if (m_handle->file == nullptr) {
        throw InputError("cannot write " + Quoted(path) + ": " + sf_strerror(nullptr));
    }
    // Integer encodings take -1..1; louder samples are clipped, not wrapped.
    sf_command(m_handle->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int subtype = format.format & SF_FORMAT_SUBMASK;
    // Float and double encodings hold any level, so only the integer encodings report clipping.
    m_clips = subtype != SF_FORMAT_FLOAT && subtype != SF_FORMAT_DOUBLE;
}

SoundWriter::~SoundWriter() {
    // Closes a file that Commit never reached, as after a throw while writing; the AtomicFile is
    // then not committed.
    if (m_handle->file != nullptr) sf_close(m_handle->file);
}

void SoundWriter::Write(const float* interleaved, std::int64_t frames) {
    if (sf_writef_float(m_handle->file, interleaved, frames) != frames) {
        throw CommandError(kExitFailed, "writing " + Quoted(m_file.path()) +
                                            " failed: " + sf_strerror(m_handle->file));
    }
}

void SoundWriter::Commit() {
    const int failed = sf_close(m_handle->file);
    // Nulled before any throw, so the destructor never closes the handle a second time.
    m_handle->file = nullptr;
    if (failed != 0) {
        throw CommandError(kExitFailed, "writing " + Quoted(m_file.path()) +
                                            " failed: " + sf_error_number(failed));
    }
    // Reached only when sf_close succeeded, so a file whose close failed is never moved into
    // place.
    m_file.Commit();
}

}  // namespace tools
