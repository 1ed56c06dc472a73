// The executable's entry: the start routine runs app_entry under a panic guard, so a start-up failure
// ends the process with 101 and a report on stderr, and a normal start hands the main thread to the
// shell's event loop.

#include "lib.h"
#include "process.h"

namespace ov {

void app_entry() { run_app(); }

int process_main(int argc, char** argv) { return shell::start(app_entry, argc, argv); }

}  // namespace ov

int main(int argc, char** argv) { return ov::process_main(argc, argv); }
