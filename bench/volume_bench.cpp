// FindDeviceDrive over a snapshot of proc, sysfs and the udev database with 60 mounted
// volumes (the device last), against one run of `lsblk -J` on this machine.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_support.h"
#include "bench/benchmarks.h"
#include "formats/device_drive.h"
#include "platform/posix/volume_source.h"

namespace vantel3::bench {

namespace {

namespace fs = std::filesystem;

// 60 mount lines in all: 8 pseudo mounts first, then 52 block-device volumes, the first 4 of them
// partitions of one fixed disk.
constexpr int kVolumes = 60;
constexpr int kPseudoMounts = 8;  // proc, sysfs, tmpfs and the like: no block device
constexpr int kFixedPartitions = 4;

// Parent folders are created with errors ignored; a missing folder then shows up as fopen failing.
// Success needs every byte written and fclose returning 0, since buffered write errors can surface
// only on close.
bool WriteText(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && ok;
}

// Lays the snapshot out as the kernel and udev do (see LinuxVolumeSource): mountinfo, a
// folder per block device under <sys>/devices with "dev", "partition" and its disk's
// "removable", the link <sys>/dev/block/M:m to it, and <udev>/bM:m with the label.
bool BuildSnapshot(const fs::path& root) {
  std::error_code ec;
  fs::create_directories(root / "sys/dev/block", ec);
  fs::create_directories(root / "udev", ec);
  std::string mountInfo;
  int id = 20;
  // Pseudo mounts get ids 20 to 27 and device numbers 0:20 to 0:27 with no sysfs or udev entry, so
  // a lookup has to pass over them.
  for (int i = 0; i < kPseudoMounts; ++i, ++id) {
    mountInfo += std::to_string(id) + " 1 0:" + std::to_string(20 + i) + " / /run/pseudo" +
                 std::to_string(i) + " rw,relatime shared:" + std::to_string(i) +
                 " - tmpfs tmpfs rw\n";
  }
  const int blockVolumes = kVolumes - kPseudoMounts;
  for (int i = 0; i < blockVolumes; ++i, ++id) {
    const bool fixed = i < kFixedPartitions;
    // Device numbers are unique per volume, which matters because each names a link and a udev
    // file: fixed partitions are 8:1 to 8:4, and any other volume i takes major 65 + i/16 and
    // minor (i%16)*16 + 1, so i = 20 gives 66:65.
    const unsigned major = fixed ? 8 : 65 + static_cast<unsigned>(i / 16);
    const unsigned minor =
        fixed ? static_cast<unsigned>(i + 1) : static_cast<unsigned>(i % 16) * 16 + 1;
    const std::string devnum = std::to_string(major) + ":" + std::to_string(minor);
    const std::string disk = fixed ? "sda" : "sd" + std::to_string(i);
    const std::string part = fixed ? "sda" + std::to_string(i + 1) : disk + "1";
    const std::string bus = fixed ? "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0"
                                  : "pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(i) + "/1-" +
                                        std::to_string(i) + ":1.0/host" + std::to_string(i) +
                                        "/target" + std::to_string(i) + ":0:0/" +
                                        std::to_string(i) + ":0:0:0";
    const std::string device = bus + "/block/" + disk + "/" + part;
    const fs::path folder = root / "sys/devices" / device;
    // The removable file goes in the disk's folder, the parent of the partition folder; the four
    // fixed partitions share one disk folder and write it four times.
    if (!WriteText(folder / "dev", devnum + "\n") || !WriteText(folder / "partition", "1\n") ||
        !WriteText(folder.parent_path() / "removable", "0\n")) {
      return false;
    }
    // The relative target resolves from sys/dev/block up two levels to sys, so the link reaches
    // sys/devices/<device> inside the snapshot rather than the machine's own sysfs.
    fs::create_directory_symlink(fs::path("../../devices") / device,
                                 root / "sys/dev/block" / devnum, ec);
    if (ec) return false;
    // Only the last block volume, i = 51, carries the label VANTEL3, so the search meets every
    // other volume first; the others are disk0 to disk3 and STICK4 to STICK50.
    const bool last = i == blockVolumes - 1;
    const std::string label = last ? "VANTEL3" : (fixed ? "disk" : "STICK") + std::to_string(i);
    if (!WriteText(root / "udev" / ("b" + devnum),
                   "S:disk/by-label/" + label + "\nE:ID_FS_TYPE=vfat\nE:ID_FS_LABEL=" + label +
                       "\nE:ID_FS_LABEL_ENC=" + label + "\n")) {
      return false;
    }
    // Mount ids continue from 28, and each volume is mounted at /media/user/<label>, which is the
    // path BenchFindDeviceDrive checks for VANTEL3.
    mountInfo += std::to_string(id) + " 1 " + devnum + " / /media/user/" + label +
                 " rw,nosuid,nodev,relatime shared:" + std::to_string(id) + " - vfat /dev/" + part +
                 " rw\n";
  }
  return WriteText(root / "proc/self/mountinfo", mountInfo);
}

}  // namespace

void BenchFindDeviceDrive(benchmark::State& state) {
  const std::string what = "FindDeviceDrive, 60 mounted volumes";
  for (auto _ : state) {
    const fs::path root = fs::path(GetOptions().scratch) / "volumes";
    // A snapshot left by an earlier iteration is removed first so the tree holds only this build;
    // it is removed again at the end, but not on the failure paths.
    RemoveAll(root);
    if (!BuildSnapshot(root)) {
      AddFailedRow(what, "the snapshot could not be written");
      state.SkipWithError("no snapshot");
      return;
    }
    LinuxVolumeSource source((root / "proc").string(), (root / "sys").string(),
                             (root / "udev").string());
    std::string drive;
    // Before any timing the result must be right: the VANTEL3 mount with a trailing slash, and
    // ListVolumes seeing all 60 mount lines, pseudo mounts included.
    if (FindDeviceDrive(source, drive) != 1 || drive != "/media/user/VANTEL3/" ||
        source.ListVolumes().size() != kVolumes) {
      AddFailedRow(what, "the snapshot's device drive was not found");
      state.SkipWithError("drive not found");
      return;
    }
    // Batches of calls until the time is up; the median batch gives the time per call.
    const double budget = GetOptions().quick ? 0.3 : 1.5;
    // Per-call time is a batch's time over 20, so a 2 ms batch gives 100 microseconds; batches run
    // until the budget passes, so their count varies with the machine's speed.
    constexpr int kBatch = 20;
    std::vector<double> perCall;
    const double start = NowSeconds();
    while (NowSeconds() - start < budget) {
      const double t0 = NowSeconds();
      for (int i = 0; i < kBatch; ++i) {
        std::string found;
        benchmark::DoNotOptimize(FindDeviceDrive(source, found));
      }
      perCall.push_back((NowSeconds() - t0) / kBatch);
    }
    const double ours = Median(perCall);
    // One `lsblk -J` per measurement, the first a warm-up.
    std::vector<double> lsblk;
    bool failed = false;
    // Six runs with the first discarded leave five samples; the loop stops at the first run that
    // fails.
    for (int i = 0; i < 6 && !failed; ++i) {
      const double t0 = NowSeconds();
      failed = !RunProgram({"lsblk", "-J"});
      if (i > 0) lsblk.push_back(NowSeconds() - t0);
    }
    if (failed) {
      AddFailedRow(what, "`lsblk -J` did not run");
      state.SkipWithError("lsblk failed");
      return;
    }
    const double alternative = Median(lsblk);
    state.SetIterationTime(ours);
    Row row;
    row.what = what;
    row.ours = FormatSeconds(ours) + " per call";
    row.alternative = "`lsblk -J` once: " + FormatSeconds(alternative);
    // Ratio of one FindDeviceDrive call to one lsblk run, against a goal of 1.0.
    row.ratio = ours / alternative;
    row.goal = 1.0;
    row.note = "median of " + std::to_string(perCall.size()) + " batches of " +
               std::to_string(kBatch) + " calls; `lsblk` median of 5 runs on this machine";
    AddRow(row);
    RemoveAll(root);
  }
}

}  // namespace vantel3::bench
