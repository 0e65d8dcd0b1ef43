// Runs the built modhost as a user would and reads what it wrote: a child
// process with its standard output and error captured, a scratch folder per
// test, and sound files through libsndfile.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tools_test {

struct RunResult {
    int exitCode = -1;  // -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Where modhost's standard output goes: a file (read into RunResult::out),
// nowhere (closed), a pipe whose reader is gone, or /dev/full.
enum class Output { File, Closed, PipeWithoutReader, FullDisk };

// modhost with `args`; `environment` entries replace variables of ours;
// standard input is /dev/null, or a pipe carrying `input` when it is given.
RunResult Modhost(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& environment = {},
                  Output output = Output::File, const std::string* input = nullptr);

// `program` (modhost or a copy of it) with `args`, run in `folder`;
// `environment` as for Modhost.
RunResult ModhostAt(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& environment,
                    const std::string& folder);

// A copy of a file at `to`, executable.
void CopyExecutable(const std::string& from, const std::string& to);

// modhost with `args`, sent `signal` once `ready` answers true (or after five
// seconds); answers the signal that ended it, 0 if it exited.
int ModhostSignalled(const std::vector<std::string>& args, int signal,
                     const std::function<bool()>& ready);

// The built plug-ins, as absolute paths.
std::string PluginFile(const std::string& name);

// `arg` with every placeholder ("{dir}") replaced by its value, wherever it
// appears.
using Placeholders = std::vector<std::pair<std::string, std::string>>;
std::string Expand(std::string arg, const Placeholders& placeholders);

// A fresh folder, removed with everything in it at the end of the test.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string Path(const std::string& name) const { return m_path + "/" + name; }
    // The names in the folder, sorted; hidden ones included.
    std::vector<std::string> List() const;
    void WriteText(const std::string& name, const std::string& text) const;

private:
    std::string m_path;
};

// modhost and the given plug-ins copied into a fresh folder every user can
// enter (under TMPDIR, mode 0755), for runs as another user: the build tree
// may lie in a folder only its owner can enter, such as a home folder of mode
// 0700. They load no library of the build tree, so nothing else is copied.
// Removed with everything in it at the end of the test.
class ReachableCopy {
public:
    explicit ReachableCopy(const std::vector<std::string>& plugins);
    std::string PluginFile(const std::string& name) const;
    // Empty when user `uid` of group `gid` can run the copied modhost on the
    // copied plug-ins, else why not; only a process running as root may ask.
    std::string Unreachable(unsigned uid, unsigned gid) const;
    // The copied modhost with `args`, run in the copy's folder as user `uid`
    // and group `gid` (no others); only a process running as root may ask.
    RunResult ModhostAs(unsigned uid, unsigned gid, const std::vector<std::string>& args) const;

private:
    Scratch m_folder;
    std::vector<std::string> m_plugins;
};

struct SoundData {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;                           // libsndfile's format word
    std::vector<std::vector<float>> channel;  // channel[c][n]
};

// Empty `channel` when the file cannot be read.
SoundData ReadSoundFile(const std::string& path);
// One channel per vector, all of one length, as 32-bit float WAV.
void WriteFloatWav(const std::string& path, int sampleRate,
                   const std::vector<std::vector<float>>& channels);

// Reproducible noise in -peak..peak.
std::vector<float> Noise(std::size_t frames, float peak, std::uint32_t seed);

}  // namespace tools_test
