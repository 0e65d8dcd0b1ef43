// The WAV reader and writer of the builds without libsndfile, held to
// libsndfile itself: what one writes, the other reads with the same bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tools/modhost/CommandError.h"
#include "tools/modhost/WavFile.h"

namespace {

// Every file written here, by either writer, uses this rate, and each read checks that it comes
// back unchanged.
constexpr int kRate = 48000;

// Samples that find the faults of a converter: exact ends, just beyond them
// (clipped), the halves between two integer steps (rounded to even), the
// smallest steps of each width, signs, non-finite values, and noise.
std::vector<float> Awkward(std::int32_t channels) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples = {0.0f,
                                  -0.0f,
                                  1.0f,
                                  -1.0f,
                                  1.5f,
                                  -1.5f,
                                  0.99999994f,
                                  -0.99999994f,
                                  32767.0f / 32768.0f,
                                  32767.5f / 32768.0f,
                                  0.5f / 32768.0f,
                                  1.5f / 32768.0f,
                                  -0.5f / 32768.0f,
                                  -1.5f / 32768.0f,
                                  0.5f / 8388608.0f,
                                  -0.5f / 8388608.0f,
                                  1.5f / 8388608.0f,
                                  0x1.0p-31f,
                                  -0x1.0p-31f,
                                  0x1.8p-31f,
                                  1e-30f,
                                  inf,
                                  -inf,
                                  std::numeric_limits<float>::quiet_NaN()};
    // A fixed seed keeps the noise identical on every run, and the 32-bit multiply and add wrap
    // modulo 2^32. Each state, read as a signed 32-bit integer, is scaled by 1.25 × 2^-31, so the
    // noise spans about ±1.25 and integer encodings must clip part of it.
    std::uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1664525u + 1013904223u;
        samples.push_back(static_cast<float>(static_cast<std::int32_t>(state)) * 0x1.4p-31f);
    }
    while (samples.size() % static_cast<std::size_t>(channels) != 0) samples.push_back(0.25f);
    return samples;
}

// Every file goes into one temporary folder, made by mkdtemp on the first call and kept in a
// static for the whole process; TMPDIR is read on each call, but only the first call's value is
// used.
std::string Scratch(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    static const std::string folder = [base] {
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/wav-test-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so it needs a writable, null-terminated copy
        // rather than the string's own buffer.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        return std::string(mkdtemp(buffer.data()));
    }();
    return folder + "/" + name;
}

struct Read {
    std::int32_t channels = 0;
    std::int32_t rate = 0;
    std::vector<float> samples;
};

Read ThroughLibsndfile(const std::string& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    // On a failed open an empty Read is returned, so the later comparisons fail on size or channel
    // count instead of reading through a null handle.
    if (file == nullptr) return {};
    Read read{info.channels, info.samplerate, {}};
    read.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, read.samples.data(), info.frames), info.frames);
    sf_close(file);
    return read;
}

void WriteWithLibsndfile(const std::string& path, int format, std::int32_t channels,
                         const std::vector<float>& samples) {
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // As modhost writes: integers clipped, not wrapped.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // The samples are interleaved frames, so the frame count is their number over the channel
    // count; the padding in Awkward keeps this division exact.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    ASSERT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

void WriteWithWavWriter(const std::string& path, tools::WavEncoding encoding, std::int32_t channels,
                        const std::vector<float>& samples) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    tools::WavWriter writer(fd, encoding, kRate, channels);
    // In two pieces, as a render writes block by block.
    const std::int64_t frames = static_cast<std::int64_t>(samples.size()) / channels;
    // Splitting at a third of the frames puts the seam at an arbitrary point: 2024 mono frames
    // become pieces of 674 and 1350, and the second piece starts first * channels samples in.
    const std::int64_t first = frames / 3;
    ASSERT_TRUE(writer.Write(samples.data(), first));
    ASSERT_TRUE(writer.Write(samples.data() + first * channels, frames - first));
    ASSERT_TRUE(writer.Finish());
}

// Bit for bit, NaN included.
void ExpectSameBits(const std::vector<float>& expected, const std::vector<float>& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Bit patterns are compared rather than floats, because == holds for 0.0 against -0.0 and
        // never holds for NaN against NaN.
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, &expected[i], 4);
        std::memcpy(&b, &actual[i], 4);
        ASSERT_EQ(a, b) << "sample " << i << ": " << expected[i] << " against " << actual[i];
    }
}

// Pairs one WavWriter encoding with the libsndfile format flags for the same layout; name labels
// the scratch files and the test cases.
struct Encoding {
    const char* name;
    tools::WavEncoding ours;
    int libsndfile;
};

const Encoding kEncodings[] = {
    {"float", tools::WavEncoding::kFloat32, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"pcm16", tools::WavEncoding::kPcm16, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"pcm24", tools::WavEncoding::kPcm24, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"pcm32", tools::WavEncoding::kPcm32, SF_FORMAT_WAV | SF_FORMAT_PCM_32},
};

class Written : public testing::TestWithParam<std::tuple<Encoding, std::int32_t>> {};

// libsndfile reads our file as it reads its own of the same samples, and we
// read both as it does.
TEST_P(Written, ReadsAsLibsndfilesOwn) {
    // Each case writes the same samples twice, once with WavWriter and once with libsndfile, then
    // reads each file both ways.
    const auto& [encoding, channels] = GetParam();
    const std::vector<float> samples = Awkward(channels);
    const std::string tag = std::string(encoding.name) + "-" + std::to_string(channels);
    const std::string ours = Scratch("ours-" + tag + ".wav");
    const std::string theirs = Scratch("theirs-" + tag + ".wav");
    WriteWithWavWriter(ours, encoding.ours, channels, samples);
    WriteWithLibsndfile(theirs, encoding.libsndfile, channels, samples);

    // libsndfile's reading of its own file is the reference for every comparison, clipping and
    // rounding included.
    const Read expected = ThroughLibsndfile(theirs);
    const Read actual = ThroughLibsndfile(ours);
    EXPECT_EQ(actual.channels, channels);
    EXPECT_EQ(actual.rate, kRate);
    ExpectSameBits(expected.samples, actual.samples);
    // Float files must also return the inputs untouched, infinities, NaN and -0.0 included.
    if (encoding.ours == tools::WavEncoding::kFloat32) ExpectSameBits(samples, actual.samples);

    for (const std::string& path : {ours, theirs}) {
        const tools::Sound sound = tools::ReadWav(path);
        EXPECT_EQ(sound.channels, channels);
        EXPECT_EQ(sound.sampleRate, kRate);
        // Frames come out whole because Awkward padded the samples; for 3 channels that is 2025 /
        // 3 = 675.
        EXPECT_EQ(sound.frames, static_cast<std::int64_t>(samples.size()) / channels);
        EXPECT_TRUE(sound.damage.empty()) << sound.damage;
        ExpectSameBits(expected.samples, sound.samples);
    }
}

// Four encodings times 1 and 3 channels give eight cases, named like float_1ch or pcm24_3ch.
INSTANTIATE_TEST_SUITE_P(EveryEncoding, Written,
                         testing::Combine(testing::ValuesIn(kEncodings), testing::Values(1, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "ch";
                         });

// What libsndfile writes as WAV, in every encoding and in the extensible
// header, we read as it reads it.
class LibsndfileWritten : public testing::TestWithParam<int> {};

TEST_P(LibsndfileWritten, ReadsTheSameSamples) {
    const int format = GetParam();
    const std::vector<float> samples = Awkward(2);
    const std::string path = Scratch("libsndfile-" + std::to_string(format) + ".wav");
    WriteWithLibsndfile(path, format, 2, samples);
    const Read expected = ThroughLibsndfile(path);
    const tools::Sound sound = tools::ReadWav(path);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.sampleRate, kRate);
    ExpectSameBits(expected.samples, sound.samples);
}

// Besides the four encodings of kEncodings, this list covers unsigned 8-bit and double, plus the
// WAVEX header for each width above 8 bits.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, LibsndfileWritten,
    testing::Values(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                    SF_FORMAT_WAV | SF_FORMAT_PCM_24, SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                    SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
                    SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
                    SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
                    SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE));

// Returns the message of the CommandError that ReadWav must throw, after checking that its exit
// code is kExitBadInput; if the file is read instead, a failure is recorded and the empty return
// makes the caller's find checks fail too.
std::string RefusalOf(const std::string& path) {
    try {
        tools::ReadWav(path);
    } catch (const tools::CommandError& e) {
        EXPECT_EQ(e.exitCode(), tools::kExitBadInput);
        return e.what();
    }
    ADD_FAILURE() << path << " was read";
    return "";
}

// Another container is named and sent to the build that reads it.
TEST(WavReader, NamesTheContainersItLeavesToTheLinuxBuild) {
    const std::vector<float> samples(100, 0.25f);
    // libsndfile writes each other container with a real header of its own, so the refusal must
    // both name the container and point to the Linux build.
    for (const auto& [name, format] :
         {std::pair<const char*, int>{"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
          std::pair<const char*, int>{"AIFF", SF_FORMAT_AIFF | SF_FORMAT_FLOAT}}) {
        const std::string path = Scratch(std::string("other.") + name);
        WriteWithLibsndfile(path, format, 1, samples);
        const std::string message = RefusalOf(path);
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_NE(message.find("Linux build"), std::string::npos) << message;
    }
    const std::string text = Scratch("text.wav");
    // A file named .wav that holds plain text is refused as not a WAV file, not as another
    // container.
    std::ofstream(text) << "not a sound at all";
    EXPECT_NE(RefusalOf(text).find("not a WAV file"), std::string::npos);
}

// A file cut short in its data is read as far as it goes, and says so.
TEST(WavReader, ReadsAFileCutShortAndSaysSo) {
    const std::vector<float> samples = Awkward(2);
    const std::string path = Scratch("cut.wav");
    WriteWithWavWriter(path, tools::WavEncoding::kPcm16, 2, samples);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes.resize(bytes.size() - 401);  // 100 frames and one byte
    std::ofstream(path, std::ios::binary) << bytes;
    const tools::Sound sound = tools::ReadWav(path);
    // Awkward(2) gives 1012 frames; at 4 bytes a frame in 16-bit stereo, the odd byte leaves a
    // partial frame that is dropped as well, so 1012 - 101 = 911 frames remain.
    EXPECT_EQ(sound.frames, static_cast<std::int64_t>(samples.size()) / 2 - 101);
    // The damage note must say what the header promises against what is there, and the samples
    // that were kept must all be finite.
    EXPECT_NE(sound.damage.find("promises"), std::string::npos) << sound.damage;
    EXPECT_EQ(sound.nonFinite, 0);
}

}  // namespace
