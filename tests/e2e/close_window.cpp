// Closes the program's window the way a window manager does when the user clicks its close button:
// a WM_DELETE_WINDOW message to every top-level window with the given title. WebDriver's own close
// is not used, since the driver then also ends the program it started.
//   close_window TITLE     (exit code 0 when a window was asked to close)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

bool has_title(Display* display, Window window, const char* title) {
  char* name = nullptr;
  const bool same = XFetchName(display, window, &name) != 0 && name != nullptr && std::strcmp(name, title) == 0;
  if (name != nullptr) XFree(name);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: close_window TITLE\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "close_window: no display\n");
    return 2;
  }
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int closed = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      if (!has_title(display, children[i], argv[1])) continue;
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(delete_window);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, children[i], False, NoEventMask, &event);
      ++closed;
    }
    if (children != nullptr) XFree(children);
  }
  XFlush(display);
  XCloseDisplay(display);
  if (closed == 0) std::fprintf(stderr, "close_window: no window titled \"%s\"\n", argv[1]);
  return closed > 0 ? 0 : 1;
}
