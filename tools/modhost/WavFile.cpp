/*
 * Reads and writes RIFF WAVE audio by hand. ReadWav loads the whole file into memory, walks the
 * chunks until it finds the format and data chunks, and decodes each sample to float by scaling by
 * a power of two. WavWriter writes a header with zero sizes when it is constructed, converts and
 * appends samples on each Write, and in Finish seeks back to patch the RIFF, data and (for float)
 * fact sizes. The order of calls is construction, any number of Writes, then Finish once; the
 * destructor closes the file only when Finish was never reached.
 */
#include "tools/modhost/WavFile.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "tools/modhost/CommandError.h"
#include "tools/modhost/ParseText.h"

namespace tools {
namespace {

// Format tags from the WAVE fmt chunk: integer PCM, IEEE float, and WAVE_FORMAT_EXTENSIBLE, whose
// real tag is stored in its sub-format GUID.
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Assembles the value from bytes, so the result does not depend on the host's byte order. Example:
// 10 27 00 00 gives 0x2710, which is 10000.
std::uint32_t Little32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t Little16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// What a file is when it is no WAV file, from its first bytes.
std::string OtherContainer(const std::vector<unsigned char>& bytes) {
    // Compares only when the buffer is long enough, so a file shorter than the magic never
    // matches.
    const auto starts = [&bytes](const char* magic) {
        const std::size_t length = std::strlen(magic);
        return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
    };
    if (starts("fLaC")) return "FLAC";
    if (starts("FORM")) return "AIFF";
    if (starts("OggS")) return "Ogg";
    if (starts("RF64")) return "RF64";
    if (starts("RIFX")) return "big-endian RIFF";
    return "";
}

struct Layout {
    std::uint16_t format = 0;  // kFormatPcm or kFormatFloat, extensible resolved
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint16_t bits = 0;
};

// Rounds as the x86 conversion does, as libsndfile's lrintf does there: to
// nearest even, NaN (and what overflows) to the most negative integer.
std::int32_t RoundToInt(float scaled) {
    // lrintf uses the current rounding mode, nearest-even by default: 2.5 becomes 2 and 3.5
    // becomes 4. NaN is mapped here explicitly.
    if (std::isnan(scaled)) return INT32_MIN;
    return static_cast<std::int32_t>(std::lrintf(scaled));
}

// Integer encodings take -1..1; louder samples are clipped, not wrapped.
// Every width is the top bytes of the rounded 32-bit value, as libsndfile
// writes them: 16 and 24 bits drop the rest (towards minus infinity).
std::int32_t ToPcm32(float sample) {
    // As a float, 2147483647 rounds to 2^31, so the first test catches every value that would
    // overflow int32. Example: 1.0 scales to 2^31 and gives INT32_MAX, 0.5 gives 1073741824, and
    // -1.0 gives INT32_MIN.
    const float scaled = sample * 2147483648.0f;
    if (scaled >= 2147483647.0f) return INT32_MAX;
    if (scaled <= -2147483648.0f) return INT32_MIN;
    return RoundToInt(scaled);
}

}  // namespace

Sound ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw InputError("cannot read sound file " + Quoted(path) + ": cannot open it");
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    // bad() marks a read error; reaching the end of the file only sets eof and fail, which is the
    // normal end of the copy.
    if (in.bad()) throw InputError("cannot read sound file " + Quoted(path) + ": reading failed");
    const auto refuse = [&path](const std::string& why) {
        return InputError("cannot read sound file " + Quoted(path) + ": " + why);
    };
    // Twelve bytes cover "RIFF", the four-byte RIFF size (which is never read) and "WAVE". Chunk
    // walking then starts at offset 12.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        const std::string other = OtherContainer(bytes);
        if (!other.empty()) {
            throw refuse("a " + other +
                         " file; this build of modhost reads and writes WAV only (FLAC and "
                         "AIFF need the Linux build)");
        }
        throw refuse("not a WAV file (no RIFF WAVE header)");
    }
    Layout layout;
    bool haveFormat = false;
    std::size_t dataAt = 0, dataBytes = 0;
    bool haveData = false;
    std::uint32_t promised = 0;
    // at + 8 <= size makes sure a chunk's tag and size fit before they are read. Any trailing
    // bytes too short for a chunk header are ignored.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const unsigned char* chunk = bytes.data() + at;
        const std::uint32_t size = Little32(chunk + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The chunk must claim 16 bytes and the file must actually hold them, so a truncated
            // file cannot be read past its end. Bits per sample lies at offset 14, after the byte
            // rate and block align.
            if (size < 16 || available < 16) throw refuse("its format chunk is too short");
            const unsigned char* f = bytes.data() + body;
            layout.format = Little16(f);
            layout.channels = Little16(f + 2);
            layout.sampleRate = Little32(f + 4);
            layout.bits = Little16(f + 14);
            if (layout.format == kFormatExtensible) {
                if (size < 40 || available < 40) {
                    throw refuse("its extensible format chunk is too short");
                }
                // The sub-format's GUID begins with the plain format's tag.
                layout.format = Little16(f + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataAt = body;
            promised = size;
            // The size is capped at what the file holds, so a cut-off data chunk is decoded as far
            // as it goes. The break ignores every chunk after data, and a later fmt chunk as well.
            dataBytes = size <= available ? size : available;
            haveData = true;
            break;
        }
        // Chunks are padded to an even length. Example: a 17-byte chunk whose body starts at 20
        // puts the next chunk at 38, not 37.
        at = body + size + (size & 1);
    }
    if (!haveFormat) throw refuse("no format chunk");
    if (!haveData) throw refuse("no data chunk");
    const bool pcm = layout.format == kFormatPcm && (layout.bits == 8 || layout.bits == 16 ||
                                                     layout.bits == 24 || layout.bits == 32);
    const bool floating = layout.format == kFormatFloat && (layout.bits == 32 || layout.bits == 64);
    if (!pcm && !floating) {
        throw refuse("an encoding this build cannot read (format " + std::to_string(layout.format) +
                     ", " + std::to_string(layout.bits) +
                     " bits); it reads PCM 8 to 32-bit and 32/64-bit float");
    }
    if (layout.channels == 0 || layout.sampleRate == 0) {
        throw InputError("sound file " + Quoted(path) + " holds no samples");
    }
    const std::size_t width = layout.bits / 8u;
    const std::size_t frameBytes = width * layout.channels;
    // A partial frame at the end is dropped. Example: 1007 data bytes of 16-bit stereo (4 bytes a
    // frame) give 251 frames, and 3 bytes are left unread.
    const std::size_t frames = dataBytes / frameBytes;
    // Checked before resize, so an oversized file is refused without allocating its samples.
    if (frames > static_cast<std::size_t>(kMaxSoundFrames)) {
        throw InputError("sound file " + Quoted(path) + " holds more than " +
                         std::to_string(kMaxSoundFrames) + " frames, more than a render takes");
    }
    if (frames < 1) throw InputError("sound file " + Quoted(path) + " holds no samples");
    Sound sound;
    sound.sampleRate = layout.sampleRate;
    sound.channels = layout.channels;
    sound.frames = static_cast<std::int64_t>(frames);
    sound.samples.resize(frames * layout.channels);
    const unsigned char* p = bytes.data() + dataAt;
    for (float& sample : sound.samples) {
        if (floating && layout.bits == 32) {
            const std::uint32_t bits = Little32(p);
            std::memcpy(&sample, &bits, sizeof sample);
        } else if (floating) {
            const std::uint64_t bits = Little32(p) | static_cast<std::uint64_t>(Little32(p + 4))
                                                         << 32;
            double value;
            std::memcpy(&value, &bits, sizeof value);
            sample = static_cast<float>(value);
        } else if (layout.bits == 8) {
            // 8-bit PCM is unsigned with 128 as silence: 0 gives -1.0, 128 gives 0, and 255 gives
            // 0.9921875.
            sample = static_cast<float>(static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
        } else if (layout.bits == 16) {
            sample = static_cast<float>(static_cast<std::int16_t>(Little16(p))) * (1.0f / 32768.0f);
        } else if (layout.bits == 24) {
            // The three bytes go into the top of an int32, so the sign comes from the high byte
            // and the same 2^31 scale as 32-bit works. Example: 00 00 80 becomes 0x80000000, which
            // is -1.0.
            const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                         static_cast<std::uint32_t>(p[1]) << 16 |
                                                         static_cast<std::uint32_t>(p[2]) << 24);
            sample = static_cast<float>(value) * (1.0f / 2147483648.0f);
        } else {
            sample =
                static_cast<float>(static_cast<std::int32_t>(Little32(p))) * (1.0f / 2147483648.0f);
        }
        // Only the float encodings can give NaN or infinity here, since integer samples always
        // scale into -1..1.
        if (!std::isfinite(sample)) ++sound.nonFinite;
        p += width;
    }
    // Example: a header promising 4000 bytes of 16-bit stereo with 1000 present says 1000 frames
    // promised and 250 held.
    if (promised > dataBytes) {
        sound.damage = "the header promises " + std::to_string(promised / frameBytes) +
                       " frames, the file holds " + std::to_string(frames);
    }
    return sound;
}

namespace {

void Put16(std::vector<unsigned char>* out, std::uint32_t value) {
    out->push_back(static_cast<unsigned char>(value));
    out->push_back(static_cast<unsigned char>(value >> 8));
}

void Put32(std::vector<unsigned char>* out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// Copies exactly four characters, so every tag is given padded to four, as "fmt " is.
void PutTag(std::vector<unsigned char>* out, const char* tag) {
    out->insert(out->end(), tag, tag + 4);
}

// kFloat32 and kPcm32 both fall to the 32-bit default.
std::uint16_t BitsOf(WavEncoding encoding) {
    switch (encoding) {
        case WavEncoding::kPcm16:
            return 16;
        case WavEncoding::kPcm24:
            return 24;
        default:
            return 32;
    }
}

// Where the RIFF size and the float files' frame count lie in the header.
constexpr long kRiffSizeAt = 4;
// In the float header the fact chunk's frame count follows RIFF (12 bytes), fmt with its 18-byte
// body (26 bytes) and the fact tag and size (8 bytes): 12 + 26 + 8 = 46.
constexpr long kFactFramesAt = 46;

}  // namespace

WavWriter::WavWriter(int descriptor, WavEncoding encoding, std::int32_t sampleRate,
                     std::int32_t channels)
    : m_encoding(encoding), m_channels(channels) {
    // The FILE takes over the descriptor, so fclose in Finish or in the destructor closes it too.
    m_file = fdopen(descriptor, "wb");
    if (m_file == nullptr) throw std::runtime_error("cannot write to the file");
    const std::uint16_t bits = BitsOf(encoding);
    const bool floating = encoding == WavEncoding::kFloat32;
    // Example: stereo 24-bit gives 2 × 24 / 8 = 6 bytes a frame, and at 48000 Hz a byte rate of
    // 288000.
    const auto blockAlign = static_cast<std::uint32_t>(channels) * bits / 8u;
    std::vector<unsigned char> header;
    PutTag(&header, "RIFF");
    Put32(&header, 0);
    PutTag(&header, "WAVE");
    PutTag(&header, "fmt ");
    // A format other than PCM carries the extension size, and a fact chunk.
    Put32(&header, floating ? 18 : 16);
    Put16(&header, floating ? kFormatFloat : kFormatPcm);
    Put16(&header, static_cast<std::uint32_t>(channels));
    Put32(&header, static_cast<std::uint32_t>(sampleRate));
    Put32(&header, static_cast<std::uint32_t>(sampleRate) * blockAlign);
    Put16(&header, blockAlign);
    Put16(&header, bits);
    if (floating) {
        Put16(&header, 0);
        PutTag(&header, "fact");
        Put32(&header, 4);
        Put32(&header, 0);
    }
    PutTag(&header, "data");
    // The data size field sits at offset 40 in a PCM header and 54 in a float one; Finish patches
    // it there and derives the RIFF size from it.
    m_dataSizeAt = static_cast<std::uint32_t>(header.size());
    Put32(&header, 0);
    // A failed header write is recorded, not thrown, so every later Write returns false without
    // writing.
    m_failed = std::fwrite(header.data(), 1, header.size(), m_file) != header.size();
}

WavWriter::~WavWriter() {
    if (m_file != nullptr) std::fclose(m_file);
}

bool WavWriter::Write(const float* interleaved, std::int64_t frames) {
    const std::size_t count =
        static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_channels);
    const std::size_t width = BitsOf(m_encoding) / 8u;
    std::vector<unsigned char> out(count * width);
    unsigned char* p = out.data();
    for (std::size_t i = 0; i < count; ++i, p += width) {
        const float sample = interleaved[i];
        std::uint32_t bits = 0;
        switch (m_encoding) {
            case WavEncoding::kFloat32:
                std::memcpy(&bits, &sample, sizeof bits);
                break;
            case WavEncoding::kPcm16:
                // The right shift keeps the top 16 bits of the clipped, rounded 32-bit value,
                // which truncates towards minus infinity. Example: 0.5 gives 0x40000000, which
                // becomes 0x4000.
                bits = static_cast<std::uint32_t>(ToPcm32(sample)) >> 16;
                break;
            case WavEncoding::kPcm24:
                bits = static_cast<std::uint32_t>(ToPcm32(sample)) >> 8;
                break;
            case WavEncoding::kPcm32:
                bits = static_cast<std::uint32_t>(ToPcm32(sample));
                break;
        }
        // Emits the low width bytes of bits, least significant first, as WAV's little-endian
        // layout requires.
        for (std::size_t b = 0; b < width; ++b) p[b] = static_cast<unsigned char>(bits >> (8 * b));
    }
    m_dataBytes += out.size();
    // The 64 bytes of headroom keep the RIFF size, which adds the header bytes to the data size,
    // inside 32 bits. Once failed, later calls skip writing and go on returning false.
    if (m_dataBytes > UINT32_MAX - 64) m_failed = true;  // past what a RIFF size holds
    if (!m_failed && std::fwrite(out.data(), 1, out.size(), m_file) != out.size()) m_failed = true;
    return !m_failed;
}

bool WavWriter::Finish() {
    bool ok = !m_failed;
    // An odd data size needs a pad byte to keep the chunk even; mono 24-bit with an odd frame
    // count produces one.
    if (ok && (m_dataBytes & 1) != 0) ok = std::fputc(0, m_file) != EOF;
    const auto patch = [this, &ok](long at, std::uint32_t value) {
        std::vector<unsigned char> bytes;
        Put32(&bytes, value);
        ok = ok && std::fseek(m_file, at, SEEK_SET) == 0 &&
             std::fwrite(bytes.data(), 1, 4, m_file) == 4;
    };
    const auto data = static_cast<std::uint32_t>(m_dataBytes);
    // The RIFF size is the file's length less the 8-byte RIFF header. Example: PCM16 stereo, 100
    // frames, gives data 400 and 40 + 4 + 400 − 8 = 436.
    patch(kRiffSizeAt, m_dataSizeAt + 4 + data + (data & 1) - 8);
    patch(static_cast<long>(m_dataSizeAt), data);
    if (m_encoding == WavEncoding::kFloat32) {
        // Example: 800 data bytes of float stereo give 800 / 8 = 100 frames.
        patch(kFactFramesAt, data / (4u * static_cast<std::uint32_t>(m_channels)));
    }
    // fclose runs even after an earlier failure, so the descriptor is always released. Clearing
    // m_file keeps the destructor from closing it a second time.
    ok = std::fclose(m_file) == 0 && ok;
    m_file = nullptr;
    return ok;
}

}  // namespace tools
