// The page-side half of the bridge, bridge_script.js, pulled into read-only data at build time.

#include <string_view>

#include "bridge.h"

// OV_BRIDGE_SCRIPT_JS is the script's absolute path, given by the build.
__asm__(".section .rodata.ov_bridge_script,\"a\",@progbits\n"
        ".globl ov_bridge_script_begin\n"
        ".hidden ov_bridge_script_begin\n"
        "ov_bridge_script_begin:\n"
        ".incbin \"" OV_BRIDGE_SCRIPT_JS "\"\n"
        ".globl ov_bridge_script_end\n"
        ".hidden ov_bridge_script_end\n"
        "ov_bridge_script_end:\n"
        ".previous\n");

extern "C" __attribute__((visibility("hidden"))) const char ov_bridge_script_begin[];
extern "C" __attribute__((visibility("hidden"))) const char ov_bridge_script_end[];

namespace ov::shell {

std::string bridge_script(const Json& config) {
  const std::string_view function(ov_bridge_script_begin,
                                  static_cast<std::size_t>(ov_bridge_script_end - ov_bridge_script_begin));
  // The file holds one function expression; called here with this window's configuration.
  return std::string(function) + "(" + config.dump() + ");";
}

}  // namespace ov::shell
