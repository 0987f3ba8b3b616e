/*
 * Holds one shared KeySource pointer, null until set; nothing here deletes it.
 */
#include "quaverna/platform/keys.h"

namespace quaverna {

namespace {
KeySource* g_window_keys = nullptr;
}

void set_window_keys(KeySource* source) { g_window_keys = source; }
KeySource* window_keys() { return g_window_keys; }

}  // namespace quaverna
