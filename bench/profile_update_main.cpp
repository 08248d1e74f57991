// Runs the whole simulated update of the benchmark (50 MB package, virtual clock) a number of
// times and prints each run's wall and processor time, for profiling it on its own:
//   vantel3_profile_update RUNS [--no-verify]
// Under `perf record -D -1 --control fifo:CTL,ACK`, with VANTEL3_PERF_CTL=CTL and
// VANTEL3_PERF_ACK=ACK in the environment, perf samples only while an update runs, not while
// its workspace is generated.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "bench/sim_bench.h"

namespace {

// Sends one command to perf's control fifo and waits for its acknowledgement.
void PerfControl(const char* command) {
  const char* control = std::getenv("VANTEL3_PERF_CTL");
  const char* ack = std::getenv("VANTEL3_PERF_ACK");
  if (control == nullptr || ack == nullptr) return;
  const int out = ::open(control, O_WRONLY | O_CLOEXEC);
  if (out < 0) return;
  (void)!::write(out, command, std::strlen(command));
  ::close(out);
  const int in = ::open(ack, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char reply[16];
  (void)!::read(in, reply, sizeof reply);
  ::close(in);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantel3;
  using namespace vantel3::bench;
  const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
  const bool verify = !(argc > 2 && std::strcmp(argv[2], "--no-verify") == 0);
  if (runs <= 0) {
    std::fprintf(stderr, "usage: %s RUNS [--no-verify]\n", argv[0]);
    return 2;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string scratch =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vantel3-profile-XXXXXX";
  if (::mkdtemp(scratch.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  GetOptions().scratch = scratch;
  int failed = 0;
  for (int i = 0; i < runs; ++i) {
    VirtualClock clock;
    int64_t packageBytes = 0;
    std::unique_ptr<SimWorkspace> workspace = MakeWorkspace(clock, packageBytes);
    if (!workspace) return 1;
    const double cpuStart = ProcessCpuSeconds();
    const double start = NowSeconds();
    PerfControl("enable\n");
    const bool ok = RunUpdate(*workspace, clock, verify);
    PerfControl("disable\n");
    std::printf("run %d: %s, wall %.1f ms, processor %.1f ms, load %s\n", i + 1,
                ok ? "succeeded" : "FAILED", (NowSeconds() - start) * 1e3,
                (ProcessCpuSeconds() - cpuStart) * 1e3, LoadAverages().c_str());
    failed += ok ? 0 : 1;
  }
  RemoveAll(scratch);
  return failed == 0 ? 0 : 1;
}
