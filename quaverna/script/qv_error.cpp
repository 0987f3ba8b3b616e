#include "quaverna/script/qv_error.h"

namespace quaverna {

const char* const error_string[kErrorCount] = {
#define QV_SCRIPT_ERROR_TEXT(name, number, text) text,
    QV_SCRIPT_ERRORS(QV_SCRIPT_ERROR_TEXT)
#undef QV_SCRIPT_ERROR_TEXT
};

namespace {
// The texts are indexed by number: the numbers run 0, 1, 2, ... in the
// order of the table, with no gap and none twice.
constexpr bool numbers_in_order() {
    int next = 0;
    bool in_order = true;
#define QV_SCRIPT_ERROR_CHECK(name, number, text) in_order &= (number) == next++;
    QV_SCRIPT_ERRORS(QV_SCRIPT_ERROR_CHECK)
#undef QV_SCRIPT_ERROR_CHECK
    return in_order && next == kErrorCount;
}
static_assert(numbers_in_order(), "the error numbers must run 0, 1, 2, ... in the order of QV_SCRIPT_ERRORS");
}  // namespace

}  // namespace quaverna
