#pragma once
// Reading and writing a descriptor whole: the system's read and write may
// move fewer bytes than asked (a pipe, a signal, a full disk), so every
// whole-buffer transfer of the toolkit goes through these loops.
#include "quaverna/fileio/language_level.h"
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace quaverna {

// Writes all n bytes, retrying interrupted and short writes. 0, or the
// errno of the failure; ENOSPC for a write that moves nothing and reports
// no error (a full device).
int write_all(int fd, const void* data, std::size_t n);
// The same at offset `at` of the file (pwrite), the descriptor's own
// position left alone.
int pwrite_all(int fd, const void* data, std::size_t n, off_t at);

// Reads until n bytes are in or the file ends, retrying interrupted and
// short reads: the bytes read, or -1 with errno set on a read error.
ssize_t read_all(int fd, void* data, std::size_t n);
// One read, retried while a signal interrupts it: read's own result.
ssize_t read_some(int fd, void* data, std::size_t n);
// The whole of fd to its end, of unknown length (a pipe, standard input):
// false when it holds more than limit bytes or cannot be read.
bool read_whole(int fd, std::string& text, std::size_t limit);

}  // namespace quaverna
