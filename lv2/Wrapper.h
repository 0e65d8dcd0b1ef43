// One plug-in instance: a module driven in-process on the host's feeding
// policy (host::Feeder), with the ports of PortLayout.
//
// The audio input and CV ports stream (an unconnected CV port streams its
// default); a control port is held, and changes at the start of the run that
// sees it changed. The host's audio buffers are the pins' own where the
// module allows (Feeder::Bindable), else copied in and out; the feeder holds
// the outputs while the module sleeps.
//
// In the control form, made for workstations, a control port's value is
// first brought into its range (NaN to the default), and a change after the
// first run glides: the pin streams a line from the value it had to
// the new one, and is held again once there (Glide.h says how long, and
// what line). While a line streams the module runs in pieces of at most
// kGlidePiece samples, so that a module that reads a control once per piece
// follows the line instead of stepping once per run. A list, toggle or
// integer port steps; a Fixed port's pin stays at its value. With controls
// that do not move, the module sees exactly what a host that never glides
// would give it.
// The CV form passes every value on as it comes, as modular hosts expect.
//
// The control forms' bypass switch (PortKind::Enabled), turned off, fades
// each output from the module's to its audio input (the first output to the
// first input, ...; an output without one to silence) over kFadeSeconds, then
// passes the input through, bit for bit; turned on, it fades back. The module
// keeps running while bypassed: its state follows the input, so that on the
// way back the fade starts from what it would be playing now, not from the
// ring of the moment it was bypassed, and no step is heard. It costs what
// playing costs, which a host that wants the processor back removes the
// plug-in for.
//
// The stereo form is two instances of the control form: this one plays the
// first channel and holds a second (m_right) for the other, which reads the
// same control ports. Each channel is bit for bit the control form fed that
// channel alone.
//
// A run whose outputs or CV inputs hold a NaN or an infinity writes silence
// (0.0) to every output for the whole run, so no non-finite sample reaches
// the host, and the module that met it is replaced by a spare made
// beforehand: from the next run on the instance plays as a fresh one would
// (every control sent as held, no glide). The CV inputs, which the wrapper
// copies in anyway, are checked because a module may take a value into its
// settings without showing it in this run's output (the filter reads its
// centre and bandwidth at a piece's first sample). The audio inputs are the
// host's buffers, handed to the module as they are, and are not read again:
// a non-finite audio sample that a module takes in shows in its output (the
// filter's recursion carries it to every later sample), and one that it
// passes over (a gate compares it and outputs 0) leaves nothing behind.
// Reading them too would double the check's cost on every run. The check is
// one pass over each output and CV input, eight samples at a time where the
// processor has AVX2 (NonFinite.h).
//
// Where the host offers a worker (the standard's worker extension), the
// worker frees the replaced module and makes the next spare, off the audio
// thread. Without one (lv2apply) the run that meets the non-finite value does
// that errand itself: that run allocates, opens a module and frees one, and
// the next non-finite run finds a spare again. An offline host does not
// mind; a real-time host without a worker pays it once per such run.
//
// Where the module's profile asks for a picture, the control form draws one
// on the host's GUI thread (Picture.h); a run only stores the control values
// it sends and, when they changed, asks the host for a redraw
// (ControlsInForce.h).
//
// Run() otherwise allocates nothing, takes no lock and makes no system call:
// the pin buffers, the event queue and the modules are made at instantiation.
//
// Thread tags are the standard's threading classes: [instantiation thread]
// for instantiate, activate, deactivate and cleanup, which the host never
// runs beside run(); [audio thread] for connect_port, run and the worker's
// responses; [worker thread] for the worker's errands, which may run beside
// run() (or inside it, where a host's worker works at once).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/Feeder.h"
#include "lv2/ControlsInForce.h"
#include "lv2/Glide.h"
#include "lv2/NonFinite.h"
#include "lv2/Picture.h"
#include "lv2/PortLayout.h"

namespace lv2 {

class Wrapper {
public:
    // A host's worker: `schedule` asks the host to call Work off the audio
    // thread with a copy of the `size` bytes at `data`; false when it will not.
    struct Worker {
        void* host = nullptr;
        bool (*schedule)(void* host, std::uint32_t size, const void* data) = nullptr;
    };
    // What a run hands the worker: a module to free (may be null), and the
    // channel whose it is. Plain bytes, which the host copies.
    struct Errand {
        host::Feeder* retired = nullptr;
        std::int32_t channel = 0;
    };
    // What the worker hands back: the channel's spare (null: none).
    struct Answer {
        host::Feeder* spare = nullptr;
        std::int32_t channel = 0;
    };

    // The library's module `module` (Plugin::ModuleCount), made by `entries`.
    // Null when the module cannot run at `sampleRate` (not one of the host's
    // rates) or cannot be created. `profile` (may be null, else checked
    // against the module) outlives the wrapper. [instantiation thread]
    static std::unique_ptr<Wrapper> Create(const host::Entries& entries, std::int32_t module,
                                           const host::Profile* profile, double sampleRate,
                                           Form form, Worker worker);
    ~Wrapper();  // [instantiation thread]
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    const std::vector<Port>& ports() const { return m_ports; }  // [any thread]
    // The host's buffer for `port`, from the next run on. [audio thread]
    void Connect(std::uint32_t port, void* data);
    // Starts afresh when the module has run since it was made, and makes a
    // spare where none is ready or on its way; an instance that cannot (no
    // memory) stays silent. [instantiation thread]
    void Activate();
    // `frames` samples through the module. [audio thread]
    void Run(std::uint32_t frames);

    // Frees the errand's module and makes a spare, which the host hands back
    // to TakeSpare (null: none could be made). Never throws. [worker thread]
    Answer Work(const Errand& errand) const;
    // Takes the spare Work made. [audio thread]
    void TakeSpare(const Answer& answer);
    // The host could not take Work's answer (its queue full); the spare was
    // freed, and the next activate asks for another. [worker thread]
    void LoseAnswer(std::int32_t channel);

    // The control values runs send, and the host's redraw request.
    ControlsInForce& controlsInForce() { return m_inForce; }
    // The picture of the module in the control form where its profile asks
    // for one; null otherwise. [GUI thread]
    Picture* picture() { return m_picture.get(); }

    // Samples the module is handed at most per call.
    static constexpr std::int32_t kBlockSize = 1024;
    // The longest piece the module runs in while a glide is under way: a
    // module that reads its controls at a piece's first sample redesigns
    // this often along the line. Block-by-block automation then puts within
    // 1 dB of the energy beside a sine that per-sample automation does
    // (tools/lv2sweep); pieces of 4 leave 1.1 dB at blocks of 4096. It
    // costs only while a control moves.
    static constexpr std::int32_t kGlidePiece = 2;
    // How long the bypass switch fades.
    static constexpr double kFadeSeconds = 0.01;

private:
    Wrapper(const host::Entries& entries, std::int32_t module, const host::Profile* profile,
            float sampleRate, Form form);
    // A module ready for its first run: made, opened, its inputs streaming
    // or held as the ports say. Null when none can be made. [any thread]
    std::unique_ptr<host::Feeder> MakeFeeder() const;
    void Prepare(host::Feeder& feeder) const;
    bool LayOut();
    // Runs `feeder` from the next run on, as a fresh instance. No allocation.
    void Adopt(std::unique_ptr<host::Feeder> feeder);
    // One channel's run; inlined into Run, so the mono forms pay no call
    // for the stereo form's second channel.
    [[gnu::always_inline]] inline void RunChannel(std::uint32_t frames);
    // After a run that met a non-finite value: silence (the input, where
    // bypassed), then recovery.
    void Fail(std::uint32_t frames);
    void Silence(std::uint32_t frames);
    void Settle(bool failing);
    void Ask(bool failing);
    void SendChanges();
    void SetControl(std::size_t port, double value, std::uint32_t now);
    void SetEnabled(bool on);
    // Copies what each output fades to, before the module runs (its output
    // may be its input's buffer); then fades the outputs.
    void KeepDry(std::int32_t offset, std::int32_t frames);
    void Fade(std::int32_t offset, std::int32_t frames);
    const float* WatchedValue(std::size_t port) const;
    // `scan` sees the block's CV inputs and outputs.
    void RunBlock(std::int32_t offset, std::int32_t frames, NonFiniteScan& scan);

    host::Entries m_entries;
    std::int32_t m_module;
    const host::Profile* m_profile;
    float m_sampleRate;
    Form m_form;
    Worker m_worker;
    std::unique_ptr<host::Feeder> m_feeder;
    // Fresh, never run; null while the worker makes one. An errand is out
    // only while it is null, so a spare handed back never replaces one.
    std::unique_ptr<host::Feeder> m_spare;
    std::unique_ptr<host::Feeder> m_retired;  // replaced, not yet handed to the worker
    bool m_asked = false;                     // the worker has an errand
    std::atomic<bool> m_lost{false};          // ... whose answer will never come
    bool m_tainted = false;                   // m_feeder met a non-finite value, no spare yet
    std::vector<Port> m_ports;
    std::vector<void*> m_data;      // by port, as the host connects them
    std::vector<float> m_defaults;  // by port: a control's default, read while unconnected
    std::vector<Glide> m_glides;    // by port: Volts ports only
    std::int32_t m_gliding = 0;     // glides under way
    // Port indices by what a run does with them, so that it visits no other.
    std::vector<std::size_t> m_controls;  // Volts, Choice, Toggle and Integer
    // For each of m_controls, where the host keeps its value and the bits
    // last sent, side by side: the check every run makes stays in one line.
    struct Watched {
        const float* value = nullptr;
        std::uint32_t sent = 0;
    };
    std::vector<Watched> m_watched;
    // What a run needs of an audio or CV port, kept together so that a run
    // reads one short array instead of the ports' descriptions.
    struct Route {
        std::size_t port = 0;
        std::int32_t pin = 0;
        PortKind kind = PortKind::None;
        bool bindable = false;   // the host's buffer can be the pin's own
        float held = 0.0f;       // the sample an unconnected input holds
        float* bound = nullptr;  // the host's buffer bound to the pin (null: the feeder's)
    };
    Route RouteOf(std::size_t port) const;
    std::vector<Route> m_streams;  // AudioIn and Cv
    std::vector<Route> m_outputs;  // AudioOut
    bool m_started = false;        // a run has sent the control values
    // Every audio port is bound to the host's buffer at its start and nothing
    // was connected since: a run that needs no glide only runs the feeder.
    bool m_direct = false;
    ControlsInForce m_inForce;
    std::unique_ptr<Picture> m_picture;

    // The bypass: the share of the module's output in each output (1: all
    // of it, 0: the input alone), going to `on`'s 1 or 0 in `left` samples.
    struct Bypass {
        double wet = 1.0;
        double step = 0.0;
        std::int32_t left = 0;
        bool on = true;
        bool set = false;   // the first run set it; restarts keep it
        bool busy = false;  // fading or bypassed: runs keep the dry samples
    };
    Bypass m_bypass;
    std::int32_t m_fadeFrames = 1;
    // By output (as m_outputs): the audio input it fades to (its index in
    // m_streams, -1: silence), and that input's samples of the block.
    std::vector<std::int32_t> m_dryOf;
    std::vector<std::vector<float>> m_dry;
    std::vector<float> m_wet;  // the block's shares, sample by sample

    // The stereo form's second channel (null: none), and which channel this
    // one is.
    std::unique_ptr<Wrapper> m_right;
    std::int32_t m_channel = 0;
};

}  // namespace lv2
