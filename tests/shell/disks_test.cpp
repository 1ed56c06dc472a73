// The system's disk list: reading the kernel's mount table and telling disks from other mounts.

#include <gtest/gtest.h>

#include <algorithm>

#include "disks.h"

namespace ov::shell {
namespace {

// Fields may be split by spaces or tabs, and the last line is read without a trailing newline. The
// empty line and the one-field line are skipped, leaving four entries.
TEST(MountTable, ReadsFieldsAndDecodesEscapes) {
  auto entries = parse_mount_table(
      "overlay / overlay rw,relatime,lowerdir=/a:/b 0 0\n"
      "/dev/sdb1 /media/ana/My\\040Disk vfat rw 0 0\n"
      "/dev/sdc1 /mnt/back\\134slash\\011tab ext4 rw 0 0\n"
      "\n"
      "broken-line\n"
      "/dev/sda1\t/boot\text4 rw 0 0");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].mount_point, "/");
  EXPECT_EQ(entries[0].fs_type, "overlay");
  EXPECT_EQ(entries[1].device, "/dev/sdb1");
  EXPECT_EQ(entries[1].mount_point, "/media/ana/My Disk");
  // Octal escapes in the mount point are decoded: \040 is a space, \134 a backslash and \011 a
  // tab.
  EXPECT_EQ(entries[2].mount_point, "/mnt/back\\slash\ttab");
  EXPECT_EQ(entries[3].mount_point, "/boot");
}

// Device-backed, overlay and NFS mounts count as disks. proc, sysfs, cgroup2, tmpfs, devpts,
// rpc_pipefs, squashfs and fuse.portal mounts do not, and neither does anything under /proc.
// "/processing" stays a disk, so the /proc test matches a whole path component.
TEST(MountTable, KeepsOnlyStorage) {
  struct Case {
    MountEntry entry;
    bool disk;
  };
  const Case cases[] = {
      {{"overlay", "/", "overlay"}, true},
      {{"/dev/nvme0n1p2", "/", "ext4"}, true},
      {{"/dev/nvme0n1p3", "/home", "btrfs"}, true},
      {{"/dev/sdb1", "/run/media/ana/USB", "vfat"}, true},
      {{"/dev/sda1", "/boot/efi", "vfat"}, true},
      {{"server:/export", "/mnt/nfs", "nfs4"}, true},
      {{"proc", "/proc", "proc"}, false},
      {{"sysfs", "/sys", "sysfs"}, false},
      {{"cgroup2", "/sys/fs/cgroup", "cgroup2"}, false},
      {{"tmpfs", "/dev/shm", "tmpfs"}, false},
      {{"tmpfs", "/tmp", "tmpfs"}, false},
      {{"devpts", "/dev/pts", "devpts"}, false},
      {{"/dev/loop3", "/snap/core/1", "squashfs"}, false},
      {{"/dev/sda1", "/run/user/1000/doc", "fuse.portal"}, false},
      {{"/dev/sda1", "/proc/driver/x", "ext4"}, false},
      {{"sunrpc", "/var/lib/nfs/rpc_pipefs", "rpc_pipefs"}, false},
      {{"/dev/sda1", "/processing", "ext4"}, true},  // a folder that only begins like /proc
  };
  for (const auto& c : cases) EXPECT_EQ(is_disk(c.entry), c.disk) << c.entry.mount_point << " " << c.entry.fs_type;
}

// Runs against the real machine: "/" must be listed and have free space above zero, while a path
// that is not mounted yields no value.
TEST(MountTable, TheSystemListsTheRootDiskAndItsSpace) {
  auto mounts = list_disk_mounts();
  EXPECT_NE(std::find(mounts.begin(), mounts.end(), "/"), mounts.end());
  auto space = available_bytes("/");
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(*space, 0u);
  EXPECT_FALSE(available_bytes("/nonexistent/mount").has_value());
}

}  // namespace
}  // namespace ov::shell
