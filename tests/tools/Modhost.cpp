/*
 * Runs the built modhost as a child process with its standard output and error going to files in a
 * Scratch folder, waits for it, and gathers the exit status and both texts into a RunResult.
 * SpawnModhost is the shared posix_spawn path for Modhost, ModhostAt and ModhostSignalled.
 * ReachableCopy uses fork instead, because the child must change user before it checks access or
 * runs exec. Scratch owns a mkdtemp folder and deletes it recursively when destroyed, so captures
 * are read before that happens. The sound helpers convert between libsndfile's interleaved frames
 * and one vector per channel.
 */
#include "Modhost.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "host/PluginPath.h"

// The environment of this process, which is the base for each child's environment.
extern char** environ;

namespace tools_test {
namespace {

// A file that cannot be opened gives empty text.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// TMPDIR when set and not empty, else /tmp.
std::string TempBase() {
    const char* base = std::getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

// Each entry is first unlinked as a file; when that fails it is taken to be a folder and emptied
// recursively. Errors are ignored, and rmdir last removes the now-empty folder.
void RemoveTree(const std::string& path) {
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string child = path + "/" + name;
            if (unlink(child.c_str()) != 0) RemoveTree(child);
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

// The two ends of a pipe.
struct Pipe {
    // -1 marks an end that is not open.
    int read = -1, write = -1;
};

// Sets up the child's descriptors, arguments and environment, and returns its pid without waiting.
// Standard input is the read end of `input` or /dev/null, and standard error always goes to `err`.
pid_t SpawnModhost(const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& environment, const std::string& out,
                   const std::string& err, Output output = Output::File,
                   const Pipe* input = nullptr, const std::string& program = MODHOST_PATH,
                   const std::string& folder = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (input != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, input->read, STDIN_FILENO);
        // The child must not keep the writing end open, or it would never see end of input once
        // this process closes its own copy.
        posix_spawn_file_actions_addclose(&actions, input->write);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    Pipe orphan;  // a pipe whose reading end is closed before modhost starts
    switch (output) {
        case Output::File:
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                             O_WRONLY | O_CREAT, 0600);
            break;
        case Output::Closed:
            posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
            break;
        case Output::PipeWithoutReader: {
            int fds[2];
            if (pipe(fds) != 0) throw std::runtime_error("no pipe");
            // With the only reading end closed before the spawn, each write modhost makes to
            // standard output fails with EPIPE or raises SIGPIPE.
            orphan = {fds[0], fds[1]};
            close(orphan.read);
            posix_spawn_file_actions_adddup2(&actions, orphan.write, STDOUT_FILENO);
            break;
        }
        case Output::FullDisk:
            // Writes to /dev/full fail with ENOSPC, as on a full disk.
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
            break;
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT,
                                     0600);

    // argv[0] is the program path. The char pointers point into argStrings, which must outlive the
    // posix_spawn call.
    std::vector<std::string> argStrings = {program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStrings;
    // Variables are inherited unless `environment` names them; the name is the text before '='.
    // For example, {"HOME", "/x"} drops "HOME=/home/u" and then adds "HOME=/x".
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (environment.count(entry.substr(0, entry.find('='))) == 0) envStrings.push_back(entry);
    }
    for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // After the spawn only the child holds the writing end of the orphan pipe.
    if (orphan.write >= 0) close(orphan.write);
    if (spawned != 0) throw std::runtime_error("cannot run " + program);
    return child;
}

// Retries while waitpid is interrupted by a signal.
int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Takes user `uid` and group `gid`, with no other groups; in a child only.
bool TakeUser(unsigned uid, unsigned gid) {
    // setgroups and setgid need the privileges that setuid gives up, so they must come first.
    return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

// The inner block closes both streams before chmod runs. Mode 0755 lets every user read and run
// the copy.
void CopyFile(const std::string& from, const std::string& to) {
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
        if (!in || !out) throw std::runtime_error("cannot copy " + from + " to " + to);
    }
    if (chmod(to.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + to + " 0755");
}

}  // namespace

RunResult Modhost(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& environment, Output output,
                  const std::string* input) {
    Scratch capture;
    const std::string out = capture.Path("stdout"), err = capture.Path("stderr");
    Pipe in;
    if (input != nullptr) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("no pipe");
        in = {fds[0], fds[1]};
    }
    const pid_t child =
        SpawnModhost(args, environment, out, err, output, input != nullptr ? &in : nullptr);
    if (input != nullptr) {
        // modhost may stop reading early: the writing must not end this process.
        const auto previous = signal(SIGPIPE, SIG_IGN);
        // Once the parent's reading end is closed, writes fail rather than block forever if
        // modhost exits.
        close(in.read);
        for (std::size_t done = 0; done < input->size();) {
            const ssize_t wrote = write(in.write, input->data() + done, input->size() - done);
            // Stops on any failure except an interrupted write; a partial write continues from
            // `done`.
            if (wrote <= 0 && errno != EINTR) break;
            if (wrote > 0) done += static_cast<std::size_t>(wrote);
        }
        // Closing the writing end gives modhost end of input.
        close(in.write);
        signal(SIGPIPE, previous);
    }
    const int status = WaitFor(child);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    return result;
}

// The same as Modhost without input, but runs `program` with `folder` as its working folder.
RunResult ModhostAt(const std::string& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& environment,
                    const std::string& folder) {
    Scratch capture;
    const std::string out = capture.Path("stdout"), err = capture.Path("stderr");
    const int status =
        WaitFor(SpawnModhost(args, environment, out, err, Output::File, nullptr, program, folder));
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    return result;
}

void CopyExecutable(const std::string& from, const std::string& to) { CopyFile(from, to); }

// Polls `ready` every 10 ms at most 500 times, then sends the signal whatever the answer. The
// result is 0 if modhost had already exited normally.
int ModhostSignalled(const std::vector<std::string>& args, int signal,
                     const std::function<bool()>& ready) {
    Scratch capture;
    const pid_t child = SpawnModhost(args, {}, capture.Path("stdout"), capture.Path("stderr"));
    for (int i = 0; i < 500 && !ready(); ++i) usleep(10000);
    kill(child, signal);
    const int status = WaitFor(child);
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// Prefixes the working folder, so the result depends on the folder the tests run in.
std::string PluginFile(const std::string& name) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) throw std::runtime_error("no working folder");
    return std::string(cwd) + "/" + host::PluginPath(name);
}

// Each search resumes after the inserted value, so a value that contains its own placeholder is
// not expanded again. For example, "{dir}/a {dir}" with {dir} as "/t" gives "/t/a /t".
// Placeholders are applied in order, so a later one can match text an earlier one inserted.
std::string Expand(std::string arg, const Placeholders& placeholders) {
    for (const auto& [placeholder, value] : placeholders) {
        for (auto at = arg.find(placeholder); at != std::string::npos;
             at = arg.find(placeholder, at + value.size())) {
            arg.replace(at, placeholder.size(), value);
        }
    }
    return arg;
}

// mkdtemp makes the folder mode 0700, so it is opened to 0755. The chmod after mkdir sets the
// exact mode whatever the umask.
ReachableCopy::ReachableCopy(const std::vector<std::string>& plugins) : m_plugins(plugins) {
    if (chmod(m_folder.Path("").c_str(), 0755) != 0 ||
        mkdir(m_folder.Path("plugins").c_str(), 0755) != 0 ||
        chmod(m_folder.Path("plugins").c_str(), 0755) != 0) {
        throw std::runtime_error("cannot open " + m_folder.Path("") + " to every user");
    }
    CopyFile(MODHOST_PATH, m_folder.Path("modhost"));
    // The qualified name is the build tree's plug-in; the unqualified call is this copy's target.
    for (const std::string& name : m_plugins)
        CopyFile(tools_test::PluginFile(name), PluginFile(name));
}

std::string ReachableCopy::PluginFile(const std::string& name) const {
    return m_folder.Path(host::PluginPath(name));
}

// A forked child takes the user, checks that it can run the copied modhost and read each copied
// plug-in, and sends its first failure back through a pipe. An empty reply from a child that
// exited 0 means reachable.
std::string ReachableCopy::Unreachable(unsigned uid, unsigned gid) const {
    std::vector<std::pair<std::string, int>> needs = {{m_folder.Path("modhost"), X_OK}};
    for (const std::string& name : m_plugins) needs.emplace_back(PluginFile(name), R_OK);
    int reason[2];
    if (pipe(reason) != 0) throw std::runtime_error("cannot make a pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(reason[0]);
        std::string why;
        if (!TakeUser(uid, gid)) {
            why = std::string("cannot take the user: ") + std::strerror(errno);
        } else {
            for (const auto& [path, mode] : needs) {
                if (access(path.c_str(), mode) != 0) {
                    why = path + ": " + std::strerror(errno);
                    break;
                }
            }
        }
        // The reason may be empty. _exit skips the destructors and exit handlers the child
        // inherited.
        const ssize_t written = write(reason[1], why.data(), why.size());
        _exit(written == static_cast<ssize_t>(why.size()) ? 0 : 1);
    }
    close(reason[1]);
    // Fork failure is handled only after the unused writing end is closed.
    if (child < 0) {
        close(reason[0]);
        throw std::runtime_error("cannot fork");
    }
    std::string why;
    char buffer[256];
    ssize_t got = 0;
    // Reads until end of file, retrying interrupted reads.
    while ((got = read(reason[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) why.append(buffer, static_cast<std::size_t>(got));
    }
    close(reason[0]);
    const int status = WaitFor(child);
    // A child that exited badly without a reason gets a generic one, so the result is never empty
    // on failure.
    if (why.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        why = "the check as user " + std::to_string(uid) + " did not finish";
    }
    return why;
}

// fork and execv are used here instead of SpawnModhost because the user must change between fork
// and exec.
RunResult ReachableCopy::ModhostAs(unsigned uid, unsigned gid,
                                   const std::vector<std::string>& args) const {
    Scratch capture;
    const std::string out = capture.Path("stdout"), err = capture.Path("stderr");
    const std::string modhost = m_folder.Path("modhost"), folder = m_folder.Path("");
    std::vector<std::string> argStrings = {modhost};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The capture files are opened before the user changes.
        const int in = open("/dev/null", O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT, 0600);
        // Any failed step ends the child with 127, which shows as exitCode 127. chdir runs after
        // the user changes, so that user must be able to enter the folder.
        if (in < 0 || o < 0 || e < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(o, STDOUT_FILENO) < 0 ||
            dup2(e, STDERR_FILENO) < 0 || !TakeUser(uid, gid) || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        execv(modhost.c_str(), argv.data());
        _exit(127);
    }
    if (child < 0) throw std::runtime_error("cannot fork");
    const int status = WaitFor(child);
    RunResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadAll(out);
    result.err = ReadAll(err);
    return result;
}

// mkdtemp fills the XXXXXX in place, so it needs a writable, NUL-terminated copy of the pattern.
Scratch::Scratch() {
    std::string pattern = TempBase() + "/modhost-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    m_path = buffer.data();
}

Scratch::~Scratch() { RemoveTree(m_path); }

std::vector<std::string> Scratch::List() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(m_path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The temporary stream is flushed and closed at the end of the statement; write errors are not
// reported.
void Scratch::WriteText(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name)) << text;
}

// All frames are read interleaved and then split per channel: with two channels, [L0 R0 L1 R1]
// gives channel[0] = {L0, L1}. A short read returns the empty SoundData, with sampleRate 0.
SoundData ReadSoundFile(const std::string& path) {
    SoundData data;
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return data;
    std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (read != info.frames) return data;
    data.sampleRate = info.samplerate;
    data.channels = info.channels;
    data.format = info.format;
    data.channel.assign(static_cast<std::size_t>(info.channels), {});
    for (sf_count_t n = 0; n < info.frames; ++n) {
        for (int c = 0; c < info.channels; ++c) {
            data.channel[static_cast<std::size_t>(c)].push_back(
                interleaved[static_cast<std::size_t>(n * info.channels + c)]);
        }
    }
    return data;
}

// The frame count comes from the first channel, so at least one channel is needed.
void WriteFloatWav(const std::string& path, int sampleRate,
                   const std::vector<std::vector<float>>& channels) {
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = static_cast<int>(channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    const std::size_t frames = channels.front().size();
    std::vector<float> interleaved;
    for (std::size_t n = 0; n < frames; ++n) {
        for (const auto& c : channels) interleaved.push_back(c[n]);
    }
    sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

// mt19937 with a fixed seed gives the same samples on every run, drawn uniformly from [-peak,
// peak).
std::vector<float> Noise(std::size_t frames, float peak, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-peak, peak);
    std::vector<float> samples(frames);
    for (float& s : samples) s = uniform(random);
    return samples;
}

}  // namespace tools_test
