/*
 * Holds the process-wide options and result table as function-local statics, and gives the
 * benchmarks clocks, load averages, medians and formatting for their rows. It also runs child
 * programs with their output discarded, summing their processor time, and it writes, flushes and
 * evicts random file trees. The trees from GetTrees and GetTmpfsTrees are generated on first call
 * from the folders in Options, so main must set those folders before any benchmark runs. Rows pile
 * up through AddRow and AppendToNotes and are read back once through Rows.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

extern char** environ;

namespace vantel3::bench {

namespace {

// Only ever grows, added to by RunProgram; callers subtract a reading taken before.
double childCpuSeconds = 0;

std::vector<Row>& MutableRows() {
  static std::vector<Row> rows;
  return rows;
}

// Refills a 64 KiB block with new random words for each chunk, so no chunk repeats. For 100 KiB it
// writes 64 KiB and then 36 KiB.
bool WriteRandomFile(const std::string& path, int64_t size, std::mt19937_64& random) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<uint64_t> block(64 * 1024 / sizeof(uint64_t));
  bool ok = true;
  int64_t left = size;
  while (ok && left > 0) {
    for (uint64_t& word : block) word = random();
    const auto chunk = static_cast<size_t>(
        std::min<int64_t>(left, static_cast<int64_t>(block.size() * sizeof(uint64_t))));
    const char* data = reinterpret_cast<const char*>(block.data());
    size_t done = 0;
    // Loops over short writes; a write returning 0 or less ends in failure.
    while (done < chunk) {
      const ssize_t n = ::write(fd, data + done, chunk - done);
      if (n <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    left -= static_cast<int64_t>(chunk);
  }
  // close runs before ok is tested, so the descriptor is closed on every path and a failing close
  // also counts as failure.
  return ::close(fd) == 0 && ok;
}

}  // namespace

Options& GetOptions() {
  static Options options;
  return options;
}

void AddRow(Row row) {
  MutableRows().push_back(std::move(row));
}

const std::vector<Row>& Rows() {
  return MutableRows();
}

// A first at or past the end changes nothing.
void AppendToNotes(std::size_t first, const std::string& text) {
  std::vector<Row>& rows = MutableRows();
  for (std::size_t i = first; i < rows.size(); ++i) rows[i].note += text;
}

// ratio and goal stay 0 and met stays -1, so the table shows dashes for them.
void AddFailedRow(const std::string& what, const std::string& reason) {
  Row row;
  row.what = what;
  row.ours = "not measured";
  row.alternative = "";
  row.note = reason;
  AddRow(std::move(row));
}

double NowSeconds() {
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ThreadCpuSeconds() {
  timespec ts;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ChildCpuSeconds() {
  return childCpuSeconds;
}

double ProcessCpuSeconds() {
  timespec ts;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string LoadAverages() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return "?";
  double one = 0;
  double five = 0;
  double fifteen = 0;
  const int got = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(file);
  if (got != 3) return "?";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

// Taken by value, so sorting leaves the caller's vector alone. {3, 1, 2} gives 2, and {4, 1, 3, 2}
// gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) / 2;
}

bool RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawnp takes non-const char pointers; the strings in argv outlive the spawn.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only stdout and stderr go to /dev/null; stdin is inherited.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // Searches PATH. It returns an error number instead of setting errno.
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  rusage usage{};
  // Retries when a signal interrupts the wait; wait4 also fills in the child's resource use.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return false;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  // Counted even when the program fails.
  childCpuSeconds += seconds(usage.ru_utime) + seconds(usage.ru_stime);
  // A child killed by a signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// syncfs flushes the whole file system that holds path, not just that file; errors are ignored.
void SyncPath(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::syncfs(fd);
  ::close(fd);
}

void RemoveAll(const std::string& path) {
  std::error_code ec;
  // The error_code overload keeps a missing path from throwing.
  std::filesystem::remove_all(path, ec);
}

int64_t GenerateTree(const std::string& root, int count, int64_t minBytes, int64_t maxBytes,
                     int filesPerFolder, int fanout) {
  // The fixed seed makes every call with the same arguments produce the same sizes and content.
  // One generator feeds both sizes and content.
  std::mt19937_64 random(20261211);
  std::uniform_int_distribution<int64_t> size(minBytes, maxBytes);
  std::error_code ec;
  int64_t total = 0;
  for (int i = 0; i < count; ++i) {
    // Example with 50 files per folder and fanout 10: file 1234 lands in folder 24, which is
    // d2/e4.
    const int folder = i / filesPerFolder;
    const std::string dir =
        root + "/d" + std::to_string(folder / fanout) + "/e" + std::to_string(folder % fanout);
    std::filesystem::create_directories(dir, ec);
    // Stops at the first failure and leaves a partial tree behind.
    if (ec) return -1;
    const int64_t bytes = size(random);
    if (!WriteRandomFile(dir + "/f" + std::to_string(i) + ".bin", bytes, random)) return -1;
    total += bytes;
  }
  return total;
}

std::string FormatSeconds(double seconds) {
  char text[32];
  // Example: 0.8123 becomes "812.3 ms".
  if (seconds >= 1) {
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  } else if (seconds >= 1e-3) {
    std::snprintf(text, sizeof text, "%.1f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.1f µs", seconds * 1e6);
  }
  return text;
}

std::string FormatSpread(const std::vector<double>& seconds) {
  if (seconds.empty()) return "";
  const auto [low, high] = std::minmax_element(seconds.begin(), seconds.end());
  // Example: {0.8, 0.79, 0.845} becomes "800.0 ms (790.0 ms–845.0 ms)".
  return FormatSeconds(Median(seconds)) + " (" + FormatSeconds(*low) + "–" + FormatSeconds(*high) +
         ")";
}

std::string FormatMiB(int64_t bytes) {
  char text[32];
  // Divides by 2^20 and rounds, so 20 files of 20 MiB show as "400 MiB".
  std::snprintf(text, sizeof text, "%.0f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

namespace {

Trees MakeTrees(const std::string& scratch) {
  Trees t;
  const std::string base = scratch + "/source";
  t.small = base + "/small";
  t.large = base + "/large";
  std::fprintf(stderr, "bench: generating the source trees in %s\n", base.c_str());
  // The small tree puts 50 files in each of 100 folders, d0/e0 to d9/e9; the large one puts all 20
  // files in d0/e0.
  t.smallBytes = GenerateTree(t.small, 5000, 4 << 10, 64 << 10, 50, 10);
  t.largeBytes = GenerateTree(t.large, 20, 20 << 20, 20 << 20, 20, 1);
  // Flushed here so the first timed run does not pay for writing the trees.
  SyncPath(base);
  return t;
}

}  // namespace

const Trees& GetTrees() {
  // The static is initialised once, on first call, so it uses the scratch folder set at that
  // moment.
  static const Trees trees = MakeTrees(GetOptions().scratch);
  return trees;
}

const Trees& GetTmpfsTrees() {
  static const Trees trees = MakeTrees(GetOptions().tmpfsScratch);
  return trees;
}

// Drops the cached pages of every file below `root`, as `diff -r` must then read the copy
// from the disk, like our check does.
bool DropCachedPages(const std::string& root) {
  std::error_code ec;
  // An iteration error ends the loop and makes the result false.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // Offset 0 with length 0 covers the whole file. Dirty pages may stay cached, so callers flush
    // first.
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  return !ec;
}

}  // namespace vantel3::bench
