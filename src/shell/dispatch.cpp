#include "dispatch.h"

#include <glib.h>

#include <utility>

namespace ov::shell {

namespace {

gboolean run_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void dispatch(std::function<void()> task) {
  GMainContext* gui = g_main_context_default();
  if (g_main_context_is_owner(gui)) {
    task();
    return;
  }
  // Not g_main_context_invoke: that would run the task right here on a worker thread whenever the
  // loop is not running yet. Idle sources of one priority run first in, first out.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_task, new std::function<void()>(std::move(task)), free_task);
  g_source_attach(source, gui);
  g_source_unref(source);
}

}  // namespace ov::shell
