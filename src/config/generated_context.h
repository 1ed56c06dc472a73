#pragma once
// The application's compiled-in configuration: identity, the window "main", security and bundle
// settings, the access list of the window's page, the embedded front-end and the default window icon.

#include "context.h"

namespace ov {

// Builds the whole context. No input or output; needs memory only. Safe from any thread.
shell::Context generated_context();

namespace config {
// Written by the build (embed_assets): the front-end's files, brotli-compressed, and the 32 x 32
// RGBA window icon.
const shell::AssetTable& embedded_assets();
shell::Icon default_window_icon();
}  // namespace config

}  // namespace ov
