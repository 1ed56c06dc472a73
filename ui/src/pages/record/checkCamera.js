// Whether the web view can film: a camera that may be opened and a machine fast enough to analyse while
// recording. The stream is only a probe; the native side opens the camera it records from.
export async function checkCamera() {
  let stream;
  try {
    stream = await navigator.mediaDevices.getUserMedia({ video: true });
  } catch (error) {
    return { status: false, reason: error?.name === "NotAllowedError" ? "permission" : "missing" };
  }
  for (const track of stream.getVideoTracks()) track.stop();
  if (navigator.hardwareConcurrency < 2) return { status: false, reason: "hardware" };
  return { status: true, reason: "" };
}
