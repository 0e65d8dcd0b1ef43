// run() as a real-time host needs it, for every plug-in under a hostile
// feed: every control port changes every run (through NaN, infinities, huge
// values and values no list offers), the bypass switch turns off and on
// (mid-fade, too), the inputs carry random bits and
// special values, CV ports come and go, runs are of every length. The
// non-finite values make runs that replace their module with the spare and
// ask the worker (offered, as real-time hosts do) for the next one, whose
// answer is handed over between runs. On the running thread no allocation,
// release, lock or sleep is counted, the first run and those answers
// included; and a child that is killed by any system call but exit comes
// through the same runs alive (its worker never gets round to an errand: a
// host's worker thread would not be sandboxed with it).
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/lv2/wrapper/Lv2Host.h"
#include "tests/support/Bits.h"
#include "tests/support/RandomSampleBits.h"
#include "validate/Probe.h"

namespace lv2_test {
namespace {

using lv2::Form;
using lv2::PortKind;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kHostileRuns = 400;
constexpr std::uint32_t kHostileSizes[] = {1, 7, 64, 1024, 3000, 0, 513, 2049, 8192};
// Neighbours differ, so a port that takes the next one changes.
constexpr float kHostileValues[] = {std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    1e30f,
                                    -1e30f,
                                    FLT_MAX,
                                    -FLT_MAX,
                                    1e-40f,
                                    -0.0f,
                                    0.0f,
                                    2.5f,
                                    7.0f,
                                    -5.0f,
                                    100.0f,
                                    0.5f,
                                    1e9f,
                                    -3.4f,
                                    20000.0f,
                                    1.0f};

// Samples the inputs are connected into: random bits, one draw in four a
// signed zero, subnormal, infinity, NaN or +-1.
std::vector<float> HostilePool() {
    std::mt19937 random(77);
    std::vector<float> pool(std::size_t{3} * Lv2Instance::kMaxRun);
    for (float& sample : pool) {
        sample = test_support::FromBits(test_support::RandomSampleBits(random));
    }
    return pool;
}

// Allocates nothing and makes no system call of its own.
void RunHostile(Lv2Instance& instance, std::vector<float>& pool) {
    const std::size_t spread = pool.size() - Lv2Instance::kMaxRun;
    for (std::uint32_t r = 0; r < kHostileRuns; ++r) {
        for (const lv2::Port& port : instance.ports()) {
            const auto k = static_cast<std::uint32_t>(port.pin);
            const std::uint32_t turn = r + k;
            if (port.kind == PortKind::Volts || port.kind == PortKind::Choice) {
                *instance.Buffer(k) = kHostileValues[turn % std::size(kHostileValues)];
            } else if (port.kind == PortKind::Enabled) {
                *instance.Buffer(k) = r / 3 % 2 == 0 ? 1.0f : 0.0f;
            } else if (port.kind == PortKind::AudioIn || port.kind == PortKind::Cv) {
                const bool unconnected = port.kind == PortKind::Cv && turn % 5 == 0;
                instance.Connect(
                    k, unconnected ? nullptr : pool.data() + std::size_t{turn} * 997u % spread);
            }
        }
        instance.Run(kHostileSizes[r % std::size(kHostileSizes)]);
    }
}

// Forks a child that runs `prepare`, then forbids itself every system call
// but exit, exit_group and writes to stderr (any other kills it), runs `body`
// and exits with 0. Answers the child's wait status; exit status kRefused
// when the kernel takes no such filter, kUnprepared when `prepare` failed.
constexpr int kRefused = 3, kUnprepared = 4;

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#endif

int RunWithoutSystemCalls(const std::function<bool()>& prepare, const std::function<void()>& body) {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
        // The descriptor's low half (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDERR_FILENO, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    };
    const sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (!prepare()) syscall(SYS_exit_group, kUnprepared);
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
            std::fprintf(stderr, "seccomp: %s\n", std::strerror(errno));
            syscall(SYS_exit_group, kRefused);
        }
        body();
        syscall(SYS_exit_group, 0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child to wait for";
    return status;
}

std::string Ending(int status) {
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status)) +
               (WTERMSIG(status) == SIGSYS ? " (a system call)" : "");
    }
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

bool ExitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

TEST(Lv2NoSystemCalls, TheSandboxKillsAChildThatMakesOne) {
    const auto nothing = [] { return true; };
    const int clean = RunWithoutSystemCalls(nothing, [] {});
    if (ExitedWith(clean, kRefused)) GTEST_SKIP() << "the kernel takes no seccomp filter here";
    EXPECT_TRUE(ExitedWith(clean, 0)) << Ending(clean);
    const int called = RunWithoutSystemCalls(nothing, [] { syscall(SYS_getpid); });
    EXPECT_TRUE(WIFSIGNALED(called) && WTERMSIG(called) == SIGSYS) << Ending(called);
}

class RealtimeTest : public testing::TestWithParam<std::tuple<Module, Form>> {
protected:
    std::unique_ptr<Lv2Instance> Make(Worker worker) const {
        return std::make_unique<Lv2Instance>(std::get<0>(GetParam()), std::get<1>(GetParam()),
                                             kRate, worker);
    }
};

TEST_P(RealtimeTest, RunsWithoutAllocatingLockingOrSleeping) {
    if (!validate::RealtimeProbeInstalled()) {
        GTEST_SKIP() << validate::RealtimeProbeUnavailableReason();
    }
    validate::RealtimeCounts counts;
    {
        // The probe sees the bundle library's own calls.
        const validate::RealtimeWindow window;
        Make(Worker::Deferred);
        counts = window.Counts();
    }
    ASSERT_GT(counts.allocations, 0u);
    ASSERT_GT(counts.releases, 0u);

    std::vector<float> pool = HostilePool();
    const std::unique_ptr<Lv2Instance> instance = Make(Worker::Deferred);
    ASSERT_TRUE(instance->made());
    instance->Activate();
    {
        const validate::RealtimeWindow window;
        RunHostile(*instance, pool);
        counts = window.Counts();
    }
    // Runs met non-finite values and recovered, time and again.
    EXPECT_GT(instance->errands(), 10);
    EXPECT_TRUE(counts.Clean()) << counts.allocations << " allocations, " << counts.releases
                                << " releases, " << counts.locks << " locks, " << counts.blocking
                                << " sleeps";
}

TEST_P(RealtimeTest, RunsWithoutSystemCalls) {
    std::vector<float> pool = HostilePool();
    std::unique_ptr<Lv2Instance> instance;
    const int status = RunWithoutSystemCalls(
        [&] {
            instance = Make(Worker::Stalled);
            if (!instance->made()) return false;
            instance->Activate();
            return true;
        },
        [&] { RunHostile(*instance, pool); });
    if (ExitedWith(status, kRefused)) GTEST_SKIP() << "the kernel takes no seccomp filter here";
    EXPECT_TRUE(ExitedWith(status, 0)) << Ending(status);
}

INSTANTIATE_TEST_SUITE_P(Plugins, RealtimeTest,
                         testing::Combine(testing::ValuesIn(kModules),
                                          testing::Values(Form::Control, Form::Cv, Form::Stereo)),
                         [](const testing::TestParamInfo<RealtimeTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    FormName(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace lv2_test
