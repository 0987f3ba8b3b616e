// The toolkit's file handles under another namespace, so that the confined
// handles of confined_dosio.cpp can stand in front of them.
#define dos real_dos
#include "quaverna/platform/dosio.cpp"
