// What the core reports when an analysis or a camera session fails: a short code for the kind of
// failure, which the page words in its own language, and the core's own (English) text, which the page
// keeps only as a technical detail. See docs/bridge.md.
export const failureCodes = [
  "not_a_video",
  "cannot_open",
  "models_missing",
  "camera_unavailable",
  "folder_not_writable",
  "invalid_file_name",
  "other",
];

// A code the page does not know (from another version of the core) reads as "other".
export function failureCode(code) {
  return failureCodes.includes(code) ? code : "other";
}

// The dictionary key of a failure's explanation. A recording (`origin` "recording") with no frame in it is
// not a file that is no video: the camera delivered nothing while it recorded.
export function failureKey(code, origin = "upload") {
  const known = failureCode(code);
  if (origin === "recording" && known === "not_a_video") return "recording.noFrames";
  return `processing.reason.${known}`;
}

// A "processing-error" payload, {code, reason}; a bare text (an older core) is a failure of kind "other".
export function readFailure(payload) {
  if (typeof payload === "string") return { code: "other", detail: payload };
  const detail = typeof payload?.reason === "string" ? payload.reason : "";
  return { code: failureCode(payload?.code), detail };
}
