#pragma once
// The low-level file handles of the old DOS runtime, on POSIX files.
//
// Scripts pass the runtime's flag numbers, so they are kept here; handles
// are numbers of our own (from 5 up, as on DOS, where 0 to 4 were the
// standard streams): a script can only reach files it opened itself.
// Handles not in binary mode translate line ends: CR LF reads as LF, LF
// writes as CR LF.
#include "quaverna/fileio/language_level.h"
#include <cstdint>

namespace quaverna {

namespace dos {

constexpr int kReadOnly = 0x0001;
constexpr int kWriteOnly = 0x0002;
constexpr int kReadWrite = 0x0004;
constexpr int kCreate = 0x0100;
constexpr int kTruncate = 0x0200;
constexpr int kExclusive = 0x0400;
constexpr int kAppend = 0x0800;
constexpr int kText = 0x4000;
constexpr int kBinary = 0x8000;
// Not the runtime's: opens to read (whatever the other flags say) through
// open_regular_file (fileio/readfile.h), so without waiting for a FIFO's
// writer; anything but a regular file (a device, a FIFO, a folder) fails
// with EINVAL.
constexpr int kRegularOnly = 0x10000;

// Returns a handle, or -1 on failure (errno tells why). Without kBinary a
// handle is in text mode. Created files get the permissions 0666 less the
// umask. A folder is never opened: it has no bytes to read, and a read loop
// waiting for its end would never end.
int open(const char* path, int flags);
int close(int handle);  // 0, or -1 for an unknown handle

// Bytes delivered (after translation), 0 at the end of the file, -1 on error.
long read(int handle, void* buffer, unsigned long count);
// Bytes of the caller's buffer consumed, -1 on error.
long write(int handle, const void* buffer, unsigned long count);

// whence 0 start, 1 current, 2 end. The new position, or -1. Positions
// and lengths are 64-bit: a file may be larger than 2 GiB.
int64_t lseek(int handle, int64_t offset, int whence);
int64_t tell(int handle);
int64_t filelength(int handle);
// 1 at the end of the file, 0 before it, -1 for an unknown handle.
int eof(int handle);

// mode kText or kBinary; returns the previous mode, or -1.
int setmode(int handle, int mode);
// kText or kBinary, or -1 for an unknown handle.
int getmode(int handle);
// The system's descriptor of a handle, or -1; for waiting on it.
int descriptor(int handle);

int rename(const char* old_name, const char* new_name);  // 0 or -1
int unlink(const char* name);                            // 0 or -1

// The names open, rename and unlink may reach. A host that runs scripts it
// does not trust sets a check (the fuzz target keeps every name inside its
// scratch folder); a name the check refuses fails as a file that cannot be
// reached (-1, errno EACCES). None, the default, lets every name through.
using NameCheck = bool (*)(const char* name);
void set_name_check(NameCheck check);
// Closes every handle still open: for a host that runs one script after
// another in the same process.
void close_all();

}  // namespace dos

}  // namespace quaverna
