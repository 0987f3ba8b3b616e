#pragma once
// Replacing a file safely, the one way the whole toolkit writes its results
// (the converter's pictures, the saved pictures and call lists, the fonts).
//
// The new contents go to a temporary in the folder of the file and take its
// place in one step once complete and on the disk, so a failure or a kill
// at any moment leaves either the old file or the whole new one:
// - The temporary has no name while it is written (O_TMPFILE), so a kill
//   leaves nothing behind. Where the file system cannot do that it is named
//   ".TAG-PID-N..." after its writer's process id, and the next replacement
//   in that folder removes such a file once that process has ended.
// - A file the user may not write is refused, as cp refuses it (root may
//   write any file, as with cp).
// - The new file keeps the old one's mode, and its owner and group where
//   the user may set them (root always; others their own files, and a group
//   they belong to); otherwise it belongs to the writer, with the old mode.
// - A symbolic link is written through: the file it leads to is replaced
//   and the link stays a link.
// - A file with other hard links: the name given gets the new contents,
//   the other names keep the old ones (one step cannot change both).
// - A file the user may write in a folder the user may not write: no
//   temporary can go beside it, so the contents are made complete in the
//   system's temporary folder first and then written over the file in place,
//   as cp does, with the space reserved first. Only a kill during that last
//   copy can leave it part old, part new; its owner, mode and other hard
//   links stay as they were.
// - A device or a named pipe (/dev/stdout, /dev/null) is written directly.
#include "quaverna/fileio/language_level.h"
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quaverna/fileio/result.h"

namespace quaverna {

class FileReplacement {
public:
    // tag names a temporary that must have a name: ".TAG-PID-...".
    explicit FileReplacement(std::string tag = "quaverna");
    // Unless committed, the replacement is dropped and the old file stays.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Makes the temporary for path; a failure names path and the reason.
    Result begin(const std::string& path);
    Result write(const void* data, size_t n);
    // Flushes the contents to the disk and puts them in place.
    Result commit();

    // The descriptor the contents are written to, for a writer of its own.
    int fd() const { return fd_; }
    // Always use a named temporary, as where the file system has no unnamed
    // ones; for tests of that way.
    void use_named_temporary() { unnamed_allowed_ = false; }

private:
    enum class Way { none, unnamed, named, rewrite, direct };

    Result fail(int err);
    Result link_into_place();
    Result rewrite_in_place();
    void keep_owner_and_mode();

    std::string tag_;
    std::string given_;   // the name as the caller gave it, for messages
    std::string target_;  // that name with its symbolic links followed
    std::string folder_;
    std::string temp_;  // a named temporary, while there is one
    Way way_ = Way::none;
    int fd_ = -1;
    bool unnamed_allowed_ = true;
    bool existing_ = false;
    struct stat old_ {};
    uint64_t size_ = 0;
};

// The whole of bytes as the new contents of path.
Result replace_file(const std::string& path, const void* data, size_t n, const std::string& tag = "quaverna");
inline Result replace_file(const std::string& path, const std::vector<uint8_t>& bytes,
                           const std::string& tag = "quaverna") {
    return replace_file(path, bytes.data(), bytes.size(), tag);
}

// Removes from folder the named temporaries ".TAG-PID-..." of processes that
// no longer run, when they belong to this user; returns how many went.
int remove_stale_temporaries(const std::string& folder, const std::string& tag);

}  // namespace quaverna
