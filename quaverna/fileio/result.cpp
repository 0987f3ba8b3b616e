/*
 * Builds failures from errno values, keeping both the system's text and the number, and formats
 * results for display.
 */
#include "quaverna/fileio/result.h"

#include <cstring>

namespace quaverna {

Result Result::from_errno(std::string file, int err) {
    Result r = failure(std::move(file), std::strerror(err));
    r.code_ = err;
    return r;
}

std::string Result::message() const {
    if (ok_) return {};
    return file_.empty() ? reason_ : file_ + ": " + reason_;
}

}  // namespace quaverna
