# The "capture" scheme's handler and the shell's responder, built apart from the web view: they need
# the pipeline but no GTK, so the thread-sanitizer build, which leaves the shell out, tests them too.
# Included by src/ and, when src/ is not built, by tests/.
if(NOT TARGET ov_capture_scheme)
  add_library(ov_shell_responder STATIC ${CMAKE_CURRENT_LIST_DIR}/shell/responder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shell/url_encoding.cpp)
  target_include_directories(ov_shell_responder PUBLIC ${CMAKE_CURRENT_LIST_DIR}/shell)
  target_link_libraries(ov_shell_responder PUBLIC ov_processing nlohmann_json::nlohmann_json)
  ov_warnings(ov_shell_responder)

  add_library(ov_capture_scheme STATIC ${CMAKE_CURRENT_LIST_DIR}/capture_scheme.cpp)
  target_include_directories(ov_capture_scheme PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(ov_capture_scheme PUBLIC ov_shell_responder ov_processing)
  ov_warnings(ov_capture_scheme)
endif()
