// The one place that shows toasts: pages report what happened to the user through these two.
import toast from "solid-toast";

export function notify(text) {
  toast(text);
}

export function notifyError(text) {
  toast.error(text);
}
