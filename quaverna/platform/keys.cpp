/*
 * Two process-wide slots: a plain pointer, which needs outside care if threads set and read it at
 * once, and a relaxed atomic flag that stays set until forgotten.
 */
#include "quaverna/platform/keys.h"

#include <atomic>

namespace quaverna {

namespace {
KeySource* g_window_keys = nullptr;
std::atomic<bool> g_close_requested{false};
}  // namespace

void set_window_keys(KeySource* source) { g_window_keys = source; }
KeySource* window_keys() { return g_window_keys; }

void note_window_close_request() { g_close_requested.store(true, std::memory_order_relaxed); }
bool window_close_requested() { return g_close_requested.load(std::memory_order_relaxed); }
void forget_window_close_request() { g_close_requested.store(false, std::memory_order_relaxed); }

}  // namespace quaverna
