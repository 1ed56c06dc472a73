#pragma once
// The system's disks: the mounted file systems that hold storage, each with its mount point and the
// bytes available to unprivileged users. Safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ov::shell {

struct MountEntry {
  std::string device;
  std::string mount_point;  // raw bytes as the kernel gives them (octal escapes decoded)
  std::string fs_type;
};

struct Disk {
  std::string mount_point;
  std::uint64_t available_bytes = 0;
};

// Parses the mount table format of /proc/self/mounts ("device mount-point type options 0 0" per line).
std::vector<MountEntry> parse_mount_table(std::string_view text);

// False for kernel and memory file systems (proc, sysfs, cgroup, tmpfs, ...) and for mounts under
// /proc, /sys, /dev and /run (except removable media under /run/media): those are not disks.
bool is_disk(const MountEntry& entry);

// Deepest mount points first (longer before shorter, the system's order among equals). "get_disk_space"
// takes the first disk whose mount point occurs in the path; on Linux "/" occurs in every path, so in
// the kernel's own order it would answer the root disk's space for a folder on /home or a USB stick.
void order_deepest_first(std::vector<Disk>& disks);

// Enumerates the disks afresh on each call, in order_deepest_first order; a mount whose space cannot
// be read is left out.
std::vector<Disk> list_disks();

}  // namespace ov::shell
