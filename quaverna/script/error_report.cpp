/*
 * Builds an error's shown text line by line from the report's fields: an unset part leaves no
 * line, and message() supplies the error's own words.
 */
#include "quaverna/script/error_report.h"

#include "quaverna/script/qv_error.h"

namespace quaverna {

const char* ErrorReport::message() const { return error_string[code >= 0 && code < kErrorCount ? code : E_USER]; }

std::string ErrorReport::text() const {
    std::string t;
    if (placed) t = "line: " + std::to_string(line) + "\nfile: " + file + "\n";
    t += message();
    t += '\n';
    if (!reason.empty()) t += "reason: " + reason + "\n";
    if (!near.empty()) {
        t += "near: " + near;
        // A column is shown only beside a near text.
        if (column > 0) t += " (column " + std::to_string(column) + ")";
        t += '\n';
    }
    return t;
}

}  // namespace quaverna
