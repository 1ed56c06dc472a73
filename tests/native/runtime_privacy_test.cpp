// The ONNX Runtime as the program runs it, in a process of its own whose home and temporary folders
// start empty: the runtime must not report to its vendor (its telemetry looks up a collector on the
// network and keeps a device identifier and an event queue under ~/.cache), and an analysis leaves
// nothing behind in either folder. The user's environment asks for the telemetry (CTest sets
// ORT_DISABLE_TELEMETRY=0): the program switches it off all the same.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "extract.h"
#include "onnx.h"
#include "photo_clips.h"
#include "recording_app_handle.h"
#include "test_videos.h"

namespace {

namespace fs = std::filesystem;

struct Folders {
  fs::path clips, home, temporary;
};

// Made before the runtime is loaded into any session, and before the folders take over from the real ones.
const Folders& folders() {
  static const Folders made = [] {
    Folders f{ov::testing::scratch_dir("privacy-clips"), ov::testing::scratch_dir("privacy-home"),
              ov::testing::scratch_dir("privacy-tmp")};
    ::setenv("HOME", f.home.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (f.home / ".cache").c_str(), 1);
    ::setenv("TMPDIR", f.temporary.c_str(), 1);
    return f;
  }();
  return made;
}

std::vector<std::string> everything_under(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) found.push_back(entry.path().string());
  return found;
}

// The inodes of this machine's Unix sockets; any other socket a descriptor holds is a network one.
std::set<std::string> unix_socket_inodes() {
  std::set<std::string> inodes;
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string field;
    for (int k = 0; k < 7 && fields >> field; ++k) {
    }
    inodes.insert(field);
  }
  return inodes;
}

std::vector<std::string> network_sockets_held() {
  const auto unix_inodes = unix_socket_inodes();
  std::vector<std::string> held;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = fs::read_symlink(entry.path(), error).string();
    if (error || !target.starts_with("socket:[")) continue;
    const auto inode = target.substr(8, target.size() - 9);
    if (!unix_inodes.contains(inode)) held.push_back(entry.path().string() + " -> " + target);
  }
  return held;
}

TEST(RuntimePrivacy, AnAnalysisLeavesNothingBehindAndHoldsNoNetworkSocket) {
  const auto& f = folders();
  const auto clip = f.clips / "talk.mp4";
  ASSERT_TRUE(ov::testing::write_photo_clip(clip, 640, 480, {{fs::path(OV_PHOTO_DIR) / "grace_hopper.jpg", 1.0}}));

  auto app = std::make_shared<ov::testing::RecordingAppHandle>(OV_RUNTIME_DIR);
  ov::run_video_analysis(app, clip.string());
  ASSERT_FALSE(app->events().empty());
  EXPECT_EQ(app->events().back().name, "processing-results") << app->events().back().payload;

  // Nothing may appear afterwards either. Watched for four seconds: the runtime's telemetry, where it
  // runs, looks its collector up within a second of the session and again every few seconds, so its
  // socket or its files would be there by then.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(everything_under(f.home), std::vector<std::string>{});
  EXPECT_EQ(everything_under(f.temporary), std::vector<std::string>{});
  EXPECT_EQ(network_sockets_held(), std::vector<std::string>{});
}

}  // namespace

int main(int argc, char** argv) {
  folders();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
