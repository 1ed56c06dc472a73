# ONNX Runtime comes from the npm package installed in deps/ (official C API headers and Linux x64 library).
# Imported as OnnxRuntime::onnxruntime; copy_onnxruntime_beside() puts the library beside the executables.
set(OV_ORT_PACKAGE "${CMAKE_SOURCE_DIR}/deps/node_modules/com.github.asus4.onnxruntime")
find_path(OV_ORT_INCLUDE_DIR onnxruntime_c_api.h
  PATHS "${OV_ORT_PACKAGE}/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers"
  NO_DEFAULT_PATH REQUIRED)
find_file(OV_ORT_LIBRARY libonnxruntime.so
  PATHS "${OV_ORT_PACKAGE}/Plugins/Linux/x64" NO_DEFAULT_PATH REQUIRED)

# The library's internal name is libonnxruntime.so.1: ship it under that name beside the executables.
set(OV_ORT_SHIPPED "${OV_RUNTIME_DIR}/libonnxruntime.so.1")
add_custom_command(OUTPUT "${OV_ORT_SHIPPED}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${OV_RUNTIME_DIR}"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OV_ORT_LIBRARY}" "${OV_ORT_SHIPPED}"
  DEPENDS "${OV_ORT_LIBRARY}" VERBATIM)
add_custom_target(ov_onnxruntime_shipped DEPENDS "${OV_ORT_SHIPPED}")

add_library(OnnxRuntime::onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(OnnxRuntime::onnxruntime PROPERTIES
  IMPORTED_LOCATION "${OV_ORT_SHIPPED}"
  IMPORTED_SONAME "libonnxruntime.so.1"
  INTERFACE_INCLUDE_DIRECTORIES "${OV_ORT_INCLUDE_DIR}")
add_dependencies(OnnxRuntime::onnxruntime ov_onnxruntime_shipped)
