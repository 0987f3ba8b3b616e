// The one safe replacement of a file: what it keeps of the old file, what it
// refuses, and that it leaves no temporary behind, killed or not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "quaverna/fileio/replace.h"

#include "../support/files.h"

using namespace quaverna;

namespace fs = std::filesystem;

namespace {

using qvtest::slurp;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary | std::ios::trunc) << text; }

Result replace(const fs::path& p, const std::string& text) {
    return replace_file(p.string(), text.data(), text.size());
}

struct stat stat_of(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st;
}

// The user the checks of permission are made as when the tests run as root,
// for whom every file may be written.
constexpr uid_t kPlainUser = 65534;
constexpr gid_t kPlainGroup = 65534;

struct Replace : ::testing::Test {
    qvtest::ScratchDir scratch{"fileio_test."};
    fs::path dir = scratch.path();
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    // Tests take the write permission away; the folder can only be emptied with it.
    void TearDown() override { fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add); }
    std::vector<std::string> names() const {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }

    // Runs check as a user without privileges: directly when the tests are
    // one, else in a child that gives the folder to a plain user and becomes
    // that user. check returns what went wrong, or nothing.
    std::string as_plain_user(const std::function<std::string()>& check) {
        if (::geteuid() != 0) return check();
        int pipe_fds[2];
        if (::pipe(pipe_fds) != 0) return "no pipe";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            std::string failure;
            for (const auto& e : fs::recursive_directory_iterator(dir))
                (void)::lchown(e.path().c_str(), kPlainUser, kPlainGroup);
            if (::chown(dir.c_str(), kPlainUser, kPlainGroup) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setgid(kPlainGroup) != 0 || ::setuid(kPlainUser) != 0)
                failure = "cannot become a plain user";
            else failure = check();
            (void)!::write(pipe_fds[1], failure.data(), failure.size());
            ::_exit(0);
        }
        ::close(pipe_fds[1]);
        std::string failure;
        char buf[256];
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) failure.append(buf, size_t(n));
        ::close(pipe_fds[0]);
        int st = 0;
        ::waitpid(pid, &st, 0);
        if (!WIFEXITED(st)) return "the check did not finish";
        return failure;
    }
};

TEST_F(Replace, KeepsModeFollowsLinksAndSaysWhatHardLinksGet) {
    put(dir / "pic", "old");
    ASSERT_EQ(::chmod((dir / "pic").c_str(), 0640), 0);
    ASSERT_TRUE(replace(dir / "pic", "new"));
    EXPECT_EQ(slurp(dir / "pic"), "new");
    EXPECT_EQ(stat_of(dir / "pic").st_mode & 07777, 0640u);

    // Through a chain of relative links: the file at its end is replaced
    // and keeps its mode; the links stay links.
    fs::create_directory(dir / "sub");
    put(dir / "sub" / "real", "old");
    ASSERT_EQ(::chmod((dir / "sub" / "real").c_str(), 0600), 0);
    fs::create_symlink("sub/real", dir / "link1");
    fs::create_symlink("link1", dir / "link2");
    ASSERT_TRUE(replace(dir / "link2", "through"));
    EXPECT_TRUE(fs::is_symlink(dir / "link1"));
    EXPECT_TRUE(fs::is_symlink(dir / "link2"));
    EXPECT_EQ(slurp(dir / "sub" / "real"), "through");
    EXPECT_EQ(stat_of(dir / "sub" / "real").st_mode & 07777, 0600u);

    // A second hard link keeps the old contents; the name given gets the new.
    put(dir / "a", "old");
    fs::create_hard_link(dir / "a", dir / "b");
    ASSERT_TRUE(replace(dir / "a", "new"));
    EXPECT_EQ(slurp(dir / "a"), "new");
    EXPECT_EQ(slurp(dir / "b"), "old");

    // A new file gets the mode the umask leaves.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(replace(dir / "fresh", "x"));
    ::umask(mask);
    EXPECT_EQ(stat_of(dir / "fresh").st_mode & 07777, 0644u);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "fresh", "link1", "link2", "pic", "sub"}));
}

TEST_F(Replace, KeepsOwnerAndGroupWhereAllowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another owner to replace";
    put(dir / "theirs", "old");
    ASSERT_EQ(::chown((dir / "theirs").c_str(), kPlainUser, kPlainGroup), 0);
    ASSERT_EQ(::chmod((dir / "theirs").c_str(), 0664), 0);
    ASSERT_TRUE(replace(dir / "theirs", "new"));
    const struct stat st = stat_of(dir / "theirs");
    EXPECT_EQ(st.st_uid, kPlainUser);
    EXPECT_EQ(st.st_gid, kPlainGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(slurp(dir / "theirs"), "new");
}

TEST_F(Replace, RefusesWhatTheUserMayNotWriteAndRewritesInAClosedFolder) {
    put(dir / "locked", "old");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0444), 0);
    fs::create_directory(dir / "closed");
    put(dir / "closed" / "open", "old contents, longer than the new");
    ASSERT_EQ(::chmod((dir / "closed" / "open").c_str(), 0646), 0);
    fs::create_hard_link(dir / "closed" / "open", dir / "second");
    const ino_t inode = stat_of(dir / "closed" / "open").st_ino;
    const std::string failure = as_plain_user([&]() -> std::string {
        if (::chmod((dir / "closed").c_str(), 0555) != 0) return "cannot close the folder";
        const Result r = replace(dir / "locked", "new");
        if (r || r.code() != EACCES) return "a file of mode 0444 was not refused: " + r.message();
        if (r.file() != (dir / "locked").string()) return "the refusal names " + r.file();
        if (slurp(dir / "locked") != "old") return "the refused file changed";
        // The file may be written though its folder may not: rewritten in place.
        const Result in_closed = replace(dir / "closed" / "open", "new");
        if (!in_closed) return "a writable file in a closed folder: " + in_closed.message();
        ::chmod((dir / "closed").c_str(), 0755);
        return "";
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(slurp(dir / "locked"), "old");
    EXPECT_EQ(slurp(dir / "closed" / "open"), "new");
    const struct stat st = stat_of(dir / "closed" / "open");
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(st.st_mode & 07777, 0646u);
    EXPECT_EQ(slurp(dir / "second"), "new") << "rewritten in place, the hard links share it";
    EXPECT_EQ(names(), (std::vector<std::string>{"closed", "locked", "second"}));
}

TEST_F(Replace, FailuresNameTheFileAndTheSystemsReason) {
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    struct Case {
        std::string path;
        int code;
    } const kCases[] = {
        {(dir / "none" / "pic").string(), ENOENT},
        {(dir / "folder").string(), EISDIR},
        {(dir / "folder").string() + "/", EISDIR},
        {(dir / "new" / "").string(), EISDIR},
        {(dir / "pipe").string(), ENXIO},  // no reader: refused, not waited for
        {"/dev/full", ENOSPC},
    };
    for (const Case& c : kCases) {
        const Result r = replace(c.path, "data");
        EXPECT_FALSE(r) << c.path;
        EXPECT_EQ(r.code(), c.code) << c.path << ": " << r.message();
        EXPECT_EQ(r.file(), c.path);
        EXPECT_EQ(r.message(), c.path + ": " + std::strerror(c.code));
    }
    EXPECT_EQ(fs::status(fs::path("/dev/full")).type(), fs::file_type::character);
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "pipe"}));
}

// A writer killed before it put its file in place leaves, with a named
// temporary, a file with its process id in the name; the next replacement
// in that folder removes it, but not one of a process that still runs.
TEST_F(Replace, NamedTemporariesOfEndedWritersAreRemoved) {
    put(dir / "pic", "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileReplacement r("tagged");
        r.use_named_temporary();
        if (r.begin((dir / "pic").string()) && r.write("half", 4)) ::raise(SIGKILL);
        ::_exit(1);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st));
    const std::string left = ".tagged-" + std::to_string(pid) + "-";
    ASSERT_EQ(names().size(), 2u);
    EXPECT_EQ(names()[0].rfind(left, 0), 0u) << names()[0];
    const std::string running = ".tagged-1-keep";  // process 1 always runs
    put(dir / running, "x");

    FileReplacement next("tagged");
    next.use_named_temporary();
    ASSERT_TRUE(next.begin((dir / "pic").string()));
    ASSERT_TRUE(next.write("new", 3));
    ASSERT_TRUE(next.commit());
    EXPECT_EQ(slurp(dir / "pic"), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{running, "pic"}));
}

TEST_F(Replace, AnUnfinishedReplacementLeavesTheOldFileAndNothingElse) {
    put(dir / "pic", "old");
    for (bool named : {false, true}) {
        {
            FileReplacement r;
            if (named) r.use_named_temporary();
            ASSERT_TRUE(r.begin((dir / "pic").string()));
            ASSERT_TRUE(r.write("half", 4));
        }
        EXPECT_EQ(slurp(dir / "pic"), "old");
        EXPECT_EQ(names(), std::vector<std::string>{"pic"}) << (named ? "named" : "unnamed");
    }
}

}  // namespace

// A file system that cannot reserve space (ext2 has no fallocate), nearly
// full, with the file in a folder its user may not write, so that it is
// rewritten in place: a result that does not fit leaves the old file whole.
// Needs root, mkfs.ext2 and loop mounts; skipped without them.
TEST_F(Replace, RewrittenInPlaceWithoutRoomLeavesTheOldFileWhole) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a file system image needs root";
    const fs::path image = dir / "ext2.img", mnt = dir / "ext";
    fs::create_directory(mnt);
    { std::ofstream(image, std::ios::binary).seekp((2 << 20) - 1).put('\0'); }
    const std::string make = "mkfs.ext2 -q -F -m 0 -b 1024 '" + image.string() + "' >/dev/null 2>&1";
    const std::string mount = "mount -o loop '" + image.string() + "' '" + mnt.string() + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0 || std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "cannot make and mount an ext2 image here (mkfs.ext2, loop devices)";
    struct Unmount {
        fs::path at;
        ~Unmount() { std::system(("umount -l '" + at.string() + "' >/dev/null 2>&1").c_str()); }
    } unmount{mnt};
    fs::create_directory(mnt / "closed");
    const std::string old_contents(64 * 1024, 'o');
    put(mnt / "closed" / "pic", old_contents);
    ASSERT_EQ(::chmod((mnt / "closed" / "pic").c_str(), 0666), 0);
    // All but 16 KiB taken.
    const fs::space_info sp = fs::space(mnt);
    ASSERT_GT(sp.available, 16u * 1024);
    put(mnt / "filler", std::string(size_t(sp.available - 16 * 1024), 'x'));
    const std::string failure = as_plain_user([&]() -> std::string {
        if (::chmod((mnt / "closed").c_str(), 0555) != 0) return "cannot close the folder";
        const Result big = replace(mnt / "closed" / "pic", std::string(256 * 1024, 'n'));
        if (big) return "a result four times the free space was written";
        if (big.code() != ENOSPC) return "refused for another reason: " + big.message();
        if (slurp(mnt / "closed" / "pic") != old_contents) return "the old file was cut or overwritten";
        // One that fits still goes in.
        const std::string fits(68 * 1024, 'f');
        const Result small = replace(mnt / "closed" / "pic", fits);
        if (!small) return "a result that fits: " + small.message();
        if (slurp(mnt / "closed" / "pic") != fits) return "the result that fits is not there";
        return "";
    });
    ::chmod((mnt / "closed").c_str(), 0755);
    EXPECT_EQ(failure, "");
}
