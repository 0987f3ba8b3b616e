// Data files (pictures, templates) must be regular files: the others are
// refused at once, never waited for or read as empty or endless.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quaverna/fileio/readfile.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

TEST(OpenRegularFile, RefusesAllButRegularFilesNamingThem) {
    std::string tmpl = (fs::temp_directory_path() / "fileio_read.XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "plain") << "data";
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "zero-link");
    struct Case {
        std::string path;
        const char* reason;  // null: opens
    } const kCases[] = {
        {(dir / "plain").string(), nullptr},
        {dir.string(), "it is a folder, not a file"},
        {(dir / "pipe").string(), "it is a named pipe, not a file"},  // with no writer: not waited for
        {"/dev/zero", "it is a device, not a file"},
        {(dir / "zero-link").string(), "it is a device, not a file"},
        {(dir / "none").string(), "No such file or directory"},
    };
    for (const Case& c : kCases) {
        Result why;
        const int fd = open_regular_file(c.path, why);
        if (c.reason == nullptr) {
            EXPECT_GE(fd, 0) << c.path << ": " << why.message();
            char b[8];
            EXPECT_EQ(::read(fd, b, sizeof b), 4);  // reads as usual, not without blocking
            ::close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.path;
            EXPECT_EQ(why.message(), c.path + ": " + c.reason);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
