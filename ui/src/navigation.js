// Full page loads. Every one of them drops all page state: the shell answers any address with the
// entry page and the router then shows the page of that address.

export function loadPage(href) {
  window.location.href = href;
}

export function reloadPage() {
  window.location.reload();
}
