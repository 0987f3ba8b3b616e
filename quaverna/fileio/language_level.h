#pragma once
// The language level every installed header needs, said in one line: an
// older level would otherwise meet a page of errors at the first C++17
// construct. Each installed header includes this first.
#if defined(__cplusplus) && __cplusplus < 201703L
#error "the QUAVERNA headers need C++17 or later: compile with -std=c++17"
// A header that is not there stops the compiler here, before those errors.
#include <quaverna-needs-cxx17>
#endif
