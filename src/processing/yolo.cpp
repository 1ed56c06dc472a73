#include "threading.h"

namespace ov {

// Pose estimation arrives with the model files; until then every worker ends at once, so an analysis
// fails visibly instead of pretending to have looked at the video.
Result<void> run_pose_worker(const AppHandlePtr&, std::vector<std::uint8_t>, Receiver<WorkerFrame>&,
                             Sender<FrameResult>&) {
  return make_error("pose estimation is not part of this build yet");
}

}  // namespace ov
