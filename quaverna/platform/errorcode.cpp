#include "quaverna/platform/errorcode.h"

namespace quaverna {

int qv_error_code = 0;

}  // namespace quaverna
