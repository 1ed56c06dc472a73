/*
 * Runs the context factory on a dedicated pthread with an 8 MiB stack and hands its result back to
 * the caller. The job record lives on the caller's stack and is shared with the thread by pointer.
 * The caller joins before reading it, so the thread's writes to context or panicked are finished
 * by then.
 */
#include "context_thread.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "process.h"

namespace ov::shell {

namespace {

struct ContextJob {
  std::function<Context()> make;
  std::optional<Context> context;
  bool panicked = false;
};

void* run_context_job(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    // Every exception is reported under the thread's name and recorded in panicked. A Panic
    // carries its own source location; the other two report this one.
    job->context.emplace(job->make());
  } catch (const Panic& p) {
    report_panic(kContextThreadName, p.what(), p.where());
    job->panicked = true;
  } catch (const std::exception& e) {
    report_panic(kContextThreadName, e.what(), std::source_location::current());
    job->panicked = true;
  } catch (...) {
    report_panic(kContextThreadName, "a non-standard exception", std::source_location::current());
    job->panicked = true;
  }
  return nullptr;
}

// The system's error in a debug form: its number, its kind and its text.
std::string os_error_debug(int code) {
  // EAGAIN, for example, gives kind WouldBlock followed by strerror's text.
  const char* name = code == EAGAIN ? "WouldBlock" : code == ENOMEM ? "OutOfMemory" : code == EINVAL ? "InvalidInput" : "Other";
  return "Os { code: " + std::to_string(code) + ", kind: " + name + ", message: \"" + std::strerror(code) + "\" }";
}

}  // namespace

Context create_context_on_thread(std::function<Context()> make) {
  ContextJob job{std::move(make), std::nullopt, false};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int failed = pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread{};
  // A failed stack-size setting skips pthread_create and reports its own error code.
  if (failed == 0) failed = pthread_create(&thread, &attributes, run_context_job, &job);
  pthread_attr_destroy(&attributes);
  if (failed != 0) panic("unable to create thread with 8MiB stack: " + os_error_debug(failed));

  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) {
    std::fputs("ov shell: the generated context panicked during creation\n", stderr);
    exit_process(kPanicExitCode);
  }
  return std::move(*job.context);
}

}  // namespace ov::shell
