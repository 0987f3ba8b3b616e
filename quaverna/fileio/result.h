#pragma once
// The outcome of a call that can fail: success, or the reason and the file
// it concerns, ready to be shown to a person ("trip.chr: no such file").
// The toolkit reports failures as data, never by exceptions.
#include "quaverna/fileio/language_level.h"
#include <string>
#include <utility>

namespace quaverna {

class Result {
public:
    Result() = default;  // success
    static Result failure(std::string file, std::string reason) {
        Result r;
        r.ok_ = false;
        r.file_ = std::move(file);
        r.reason_ = std::move(reason);
        return r;
    }
    // The system's reason for errno value err.
    static Result from_errno(std::string file, int err);

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }
    // The errno value of a failure made by from_errno, 0 otherwise.
    int code() const { return code_; }
    // "file: reason", or the reason alone when no file is concerned; empty
    // on success.
    std::string message() const;

private:
    bool ok_ = true;
    std::string file_;
    std::string reason_;
    int code_ = 0;
};

}  // namespace quaverna
