// The one place that shows toasts: pages report what happened to the user through these three.
import toast from "solid-toast";

export function notify(text) {
  toast(text);
}

export function notifySuccess(text) {
  toast.success(text);
}

export function notifyError(text) {
  toast.error(text);
}
