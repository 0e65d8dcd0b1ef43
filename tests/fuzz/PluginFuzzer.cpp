// Drives one plug-in through the host emulator with a byte stream decoded
// into dispatcher calls, timed events, hostile input buffers and process
// calls, all within the host's side of the contract (no event in the past, no
// empty block). The sanitizers catch memory faults; the guard zones around
// every buffer catch writes outside the processed range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "host/Host.h"
#include "se_sdk/ModuleRecord.h"
#include "se_sdk/SEPin.h"
#include "se_sdk/SeEvent.h"

#ifndef SE_FUZZ_PLUGIN
#error "SE_FUZZ_PLUGIN names the plug-in library to fuzz"
#endif

namespace {

// Reads the fuzz input front to back; past the end every read yields zero, so decoding never fails
// and a short input simply ends in zeros.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_position >= m_size; }
    std::uint8_t Byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    std::uint16_t Word16() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    std::int32_t Word32() {
        std::uint32_t w = 0;
        // Little-endian: the first byte becomes the lowest eight bits.
        for (int i = 0; i < 4; ++i) w |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return static_cast<std::int32_t>(w);
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

// Nineteen rates, from common ones to zero, negative, NaN, infinite and near the float maximum,
// picked by one input byte modulo the count.
const float kSampleRates[] = {8000.0f,   22050.0f,   44100.0f,   48000.0f,  88200.0f,
                              96000.0f,  192000.0f,  384000.0f,  768000.0f, 1234.5678f,
                              12345.678f, 45678.901f, 123456.78f, 1.0f,      0.0f,
                              -44100.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), 3.0e38f};

// Twelve sample kinds chosen by kind modulo 12; amount scales the small constant, ramp and square
// kinds and multiplies the denormal kind.
float HostileSample(std::uint8_t kind, std::uint8_t amount, std::int32_t position) {
    const float scale = static_cast<float>(amount) / 25.5f;  // 0 to 10 (100 V)
    switch (kind % 12) {
        case 0: return 0.0f;
        case 1: return scale * 0.1f;
        // Pseudo-random values in [-1, 1) derived from the position alone, so the same position
        // always gives the same sample.
        case 2: return (position * 2654435761u >> 16 & 0xFFFF) / 32768.0f - 1.0f;  // noise
        case 3: return std::numeric_limits<float>::denorm_min() * static_cast<float>(amount);
        case 4: return std::numeric_limits<float>::quiet_NaN();
        case 5: return std::numeric_limits<float>::infinity();
        case 6: return -std::numeric_limits<float>::infinity();
        case 7: return 1.0e30f;
        case 8: return -1.0e30f;
        case 9: return -0.0f;
        case 10: return scale * static_cast<float>(position % 97) / 97.0f;  // ramp
        default: return (position & 1) ? scale : -scale;
    }
}

// The function-local static loads the library once per process and every run reuses it; a failed
// load aborts with the loader's message.
const host::Plugin& LoadedPlugin() {
    static host::LoadResult loaded = host::Plugin::Load(SE_FUZZ_PLUGIN);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", loaded.message.c_str());
        std::abort();
    }
    return *loaded.plugin;
}

// Aborting turns a broken invariant into a crash the fuzzer reports along with the input that
// caused it.
void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const host::Plugin& plugin = LoadedPlugin();

    host::InstanceOptions options;
    options.sampleRate = kSampleRates[in.Byte() % (sizeof kSampleRates / sizeof kSampleRates[0])];
    // Blocks of 1 plus a multiple of 8: byte 3 gives 1 + 3 * 8 = 25, and byte 63, the largest
    // choice, gives 505.
    options.blockSize = 1 + in.Byte() % 64 * 8;
    options.bufferFrames = 512;
    options.guardFrames = 8;
    // Its low bit decides whether the instance hears a block size before the sample rate and open.
    const std::uint8_t countChoice = in.Byte();
    std::unique_ptr<host::Instance> instance = plugin.CreateInstance(options);
    Check(instance != nullptr, "the plug-in creates an instance");
    const std::int32_t described = instance->pinCount();
    (void)described;

    if (countChoice & 1) instance->SetBlockSize(options.blockSize);
    instance->SetSampleRate(options.sampleRate);
    instance->Open();

    std::int32_t steps = 0;
    // At most 256 steps per run; an exhausted input ends the loop sooner.
    while (!in.Empty() && steps++ < 256) {
        switch (in.Byte() % 7) {
            case 0: {  // process
                // frames lies in 1 to BufferFrames() and offset keeps offset + frames within the
                // buffer: for 500 frames of a 512-frame buffer, room is 12 and offset is a byte
                // modulo 13.
                const std::int32_t frames = 1 + in.Word16() % instance->BufferFrames();
                const std::int32_t room = instance->BufferFrames() - frames;
                const std::int32_t offset = room > 0 ? in.Byte() % (room + 1) : 0;
                instance->Process(offset, frames);
                Check(instance->GuardsIntact(), "no write outside the processed range");
                break;
            }
            case 1: {  // pin change, pin indices in and out of range
                // The signed byte modulo 20 spans -19 to 19, so indices below zero and past the
                // pin count both occur.
                const std::int32_t pin = static_cast<std::int8_t>(in.Byte()) % 20;
                // One selector byte in four makes status any 32-bit word; otherwise it is 0, 1 or
                // 2.
                const std::int32_t status = in.Byte() % 4 == 3 ? in.Word32() : in.Byte() % 3;
                const std::int32_t value =
                    in.Byte() % 4 == 0 ? in.Word32() : static_cast<std::int32_t>(in.Byte() % 12);
                // The event time is the current clock plus 0 to 599, never earlier, which keeps
                // the host's rule against events in the past.
                instance->PinChange(pin, status, value, instance->Clock() + in.Byte() % 600);
                break;
            }
            case 2: {  // a hostile input on an audio pin
                // The pinCount() + 1 choices include one index past the end; a null Buffer result
                // skips the write.
                const std::int32_t pin = in.Byte() % (instance->pinCount() + 1);
                if (float* buffer = instance->Buffer(pin)) {
                    const std::uint8_t kind = in.Byte();
                    const std::uint8_t amount = in.Byte();
                    for (std::int32_t i = 0; i < instance->BufferFrames(); ++i) {
                        buffer[i] = HostileSample(kind, amount, i);
                    }
                }
                break;
            }
            case 3:
                instance->Resume(static_cast<std::int8_t>(in.Byte()));
                break;
            case 4: {  // queries with good and bad arguments
                se_sdk::PinInfo info{};
                se_sdk::ModuleInfo properties{};
                const std::int32_t opcode = static_cast<std::int8_t>(in.Byte()) % 16;
                // Opening, closing, adding events and setting the rate are left to the steps that
                // drive them, so raw calls here stay within the host's side of the contract.
                if (opcode == se_sdk::SEMOD_OPEN || opcode == se_sdk::SEMOD_CLOSE ||
                    opcode == se_sdk::SEMOD_ADD_EVENT || opcode == se_sdk::SEMOD_SET_SAMPLE_RATE) {
                    break;
                }
                // Half the time the query gets a null pointer; otherwise a zeroed ModuleInfo for
                // module properties or a zeroed PinInfo for every other opcode.
                void* ptr = in.Byte() & 1 ? nullptr
                            : opcode == se_sdk::SEMOD_GET_MODULE_PROPERTIES
                                ? static_cast<void*>(&properties)
                                : static_cast<void*>(&info);
                instance->Dispatch(opcode, static_cast<std::int8_t>(in.Byte()), in.Byte(), ptr, 0.0f);
                break;
            }
            case 5:  // a new sample rate, honoured at the next open
                instance->SetSampleRate(
                    kSampleRates[in.Byte() % (sizeof kSampleRates / sizeof kSampleRates[0])]);
                break;
            default: {  // a host message or an event kind nobody handles
                se_sdk::HostEvent event{instance->Clock() + in.Byte() % 300,
                                        in.Byte() & 1 ? se_sdk::EVENT_HOST_MESSAGE : 1, in.Word32(),
                                        in.Word32(), 0};
                instance->AddEvent(event);
                break;
            }
        }
    }
    instance->Close();
    return 0;
}
