// Which page started the analysis that the results page shows or waits for: "recording" once the record
// page has sent "stop", "upload" once the upload page has started a video. The results page comes with
// a full page load (the core's "processing-navigate"), so the mark is kept in the window's session
// storage; without one, the analysis counts as an upload.
const KEY = "ov.analysisOrigin";

export function markAnalysisOrigin(origin) {
  try {
    sessionStorage.setItem(KEY, origin);
  } catch (error) {
    console.error("The analysis's origin could not be kept:", error);
  }
}

export function analysisOrigin() {
  try {
    return sessionStorage.getItem(KEY) === "recording" ? "recording" : "upload";
  } catch {
    return "upload";
  }
}
