#pragma once
// The system's disks: the mounted file systems that hold storage, each with its mount point and the
// bytes available to unprivileged users. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::shell {

struct MountEntry {
  std::string device;
  std::string mount_point;  // raw bytes as the kernel gives them (octal escapes decoded)
  std::string fs_type;
};

// Parses the mount table format of /proc/self/mounts ("device mount-point type options 0 0" per line).
std::vector<MountEntry> parse_mount_table(std::string_view text);

// False for kernel and memory file systems (proc, sysfs, cgroup, tmpfs, ...) and for mounts under
// /proc, /sys, /dev and /run (except removable media under /run/media): those are not disks.
bool is_disk(const MountEntry& entry);

// Deepest mount points first (longer before shorter, the system's order among equals).
void order_deepest_first(std::vector<std::string>& mount_points);

// The mount points of the system's disks, read afresh on each call, in order_deepest_first order.
// Reads only the mount table: no disk is asked anything, so a hung network mount cannot block it.
std::vector<std::string> list_disk_mounts();

// The bytes available to unprivileged users on the disk mounted at mount_point, or none when its
// space cannot be read. Asks that disk (statvfs): may block for as long as the disk does.
std::optional<std::uint64_t> available_bytes(const std::string& mount_point);

}  // namespace ov::shell
