/*
 * Finds the mounted file systems that are disks and measures free space. list_disk_mounts reads
 * /proc/self/mounts and parses it into device, mount point and type with escapes decoded. is_disk
 * drops kernel, memory and system mounts, and order_deepest_first sorts the rest by length.
 * available_bytes is a separate statvfs query for one path.
 */
#include "disks.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

namespace ov::shell {

namespace {

// The kernel escapes blank, tab, newline and backslash in mount fields as \ooo.
std::string unescape_mount_field(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      auto octal = field.substr(i + 1, 3);
      bool digits = octal.size() == 3;
      for (char c : octal) digits = digits && c >= '0' && c <= '7';
      if (digits) {
        // Three octal digits give one byte: "\040" is 0*64 + 4*8 + 0 = 32, a blank, so
        // "/mnt/my\040disk" reads "/mnt/my disk". A backslash not followed by three octal digits
        // is kept.
        out.push_back(static_cast<char>((octal[0] - '0') * 64 + (octal[1] - '0') * 8 + (octal[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool under(std::string_view path, std::string_view folder) {
  // A boundary check on folders: "/proc" and "/proc/1" are under "/proc", but "/procfs" is not.
  return path == folder || starts_with(path, std::string(folder) + "/");
}

}  // namespace

std::vector<MountEntry> parse_mount_table(std::string_view text) {
  std::vector<MountEntry> entries;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;

    // Only the first three fields, split on blanks or tabs, are read, and lines with fewer (empty
    // ones, for example) are skipped. Escapes are decoded after splitting, so an escaped blank
    // never splits a field.
    std::array<std::string_view, 3> fields;
    std::size_t found = 0;
    std::size_t at = 0;
    while (found < fields.size() && at < line.size()) {
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      auto stop = at;
      while (stop < line.size() && line[stop] != ' ' && line[stop] != '\t') ++stop;
      if (stop > at) fields[found++] = line.substr(at, stop - at);
      at = stop;
    }
    if (found < fields.size()) continue;
    entries.push_back({unescape_mount_field(fields[0]), unescape_mount_field(fields[1]),
                       unescape_mount_field(fields[2])});
  }
  return entries;
}

bool is_disk(const MountEntry& entry) {
  static constexpr std::array<std::string_view, 22> kNotDisks{
      "rootfs", "sysfs",     "proc",       "devtmpfs", "devpts",    "cgroup",     "cgroup2",  "pstore",
      "bpf",    "tracefs",   "debugfs",    "securityfs", "configfs", "fusectl",   "mqueue",   "hugetlbfs",
      "tmpfs",  "ramfs",     "squashfs",   "rpc_pipefs", "autofs",   "binfmt_misc"};
  for (auto type : kNotDisks) {
    if (entry.fs_type == type) return false;
  }
  const std::string& mount = entry.mount_point;
  if (under(mount, "/proc") || under(mount, "/sys") || under(mount, "/dev")) return false;
  if (under(mount, "/run") && !under(mount, "/run/media")) return false;
  return !starts_with(entry.device, "sunrpc");
}

void order_deepest_first(std::vector<std::string>& mount_points) {
  // Sorted by length alone, the first entry a path lies under is the deepest mount point holding
  // it.
  std::stable_sort(mount_points.begin(), mount_points.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::vector<std::string> list_disk_mounts() {
  std::ifstream file("/proc/self/mounts");
  std::stringstream text;
  text << file.rdbuf();
  std::vector<std::string> mounts;
  for (auto& entry : parse_mount_table(text.str())) {
    if (is_disk(entry)) mounts.push_back(std::move(entry.mount_point));
  }
  order_deepest_first(mounts);
  return mounts;
}

std::optional<std::uint64_t> available_bytes(const std::string& mount_point) {
  struct statvfs stats {};
  if (statvfs(mount_point.c_str(), &stats) != 0) return std::nullopt;
  // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4,096,000.
  return static_cast<std::uint64_t>(stats.f_bavail) * stats.f_frsize;
}

}  // namespace ov::shell
