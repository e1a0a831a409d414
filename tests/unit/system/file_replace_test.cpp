#include "system/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using veilscript::FileReplacement;
using veilscript::ProcessNumberedNames;
using veilscript::RemoveLeftovers;
using veilscript::ShortRandomNames;
using veilscript::TemporaryNaming;

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "file-replace.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        folderFd_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folderFd_, 0);
    }
    void TearDown() override {
        ::close(folderFd_);
        fs::remove_all(folder_);
    }

    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(folder_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    int OpenWritable(const std::string& name) const {
        return ::open((folder_ / name).c_str(), O_WRONLY | O_CLOEXEC);
    }

    fs::path folder_;
    int folderFd_ = -1;
};

// Only regular files of our own name with one link and no living holder of their lock go; a
// later run must never take a file in use, a folder, a link or a name of another pattern.
TEST_F(FileReplaceTest, OnlyOurOwnUnlockedLeftoversAreCleared) {
    enum class Kind { File, LockedFile, Folder, Link, TwoNames };
    struct LeftoverCase {
        std::string name;
        Kind kind;
        bool removed;
    };
    const std::vector<LeftoverCase> cases{
        {".veilscript-Ab3dEf9h", Kind::File, true},      {".veilscript-Locked00", Kind::LockedFile, false},
        {".veilscript-Folder00", Kind::Folder, false},   {".veilscript-Link0000", Kind::Link, false},
        {".veilscript-TwoNames", Kind::TwoNames, false}, {".veilscript-Short", Kind::File, false},
        {".veilscript-Longer000", Kind::File, false},    {"veilscript-Ab3dEf9h", Kind::File, false},
    };
    std::vector<int> locks;
    Write("target", "x");
    for (const auto& c : cases) {
        const fs::path path = folder_ / c.name;
        switch (c.kind) {
            case Kind::File:
                Write(c.name, "x");
                break;
            case Kind::LockedFile: {
                Write(c.name, "x");
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                ASSERT_EQ(::flock(fd, LOCK_EX), 0);
                locks.push_back(fd);
                break;
            }
            case Kind::Folder:
                fs::create_directory(path);
                break;
            case Kind::Link:
                fs::create_symlink("target", path);
                break;
            case Kind::TwoNames:
                fs::create_hard_link(folder_ / "target", path);
                break;
        }
    }
    RemoveLeftovers(folderFd_, ShortRandomNames());
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(fs::symlink_status(folder_ / c.name)), !c.removed) << c.name;
    }
    EXPECT_TRUE(fs::exists(folder_ / "target"));
    for (const int fd : locks) {
        ::close(fd);
    }
}

// The staged content takes the name only when whole, with the old file's mode; until then, and
// without the rename, nothing but the old file is seen, named or unnamed.
TEST_F(FileReplaceTest, StagedContentTakesTheNameWithTheOldMode) {
    for (const bool unnamed : {true, false}) {
        Write("target", "old");
        fs::permissions(folder_ / "target", fs::perms(0640));
        const int old = OpenWritable("target");
        ASSERT_GE(old, 0);
        const TemporaryNaming naming = ProcessNumberedNames("target");
        {
            FileReplacement abandoned;
            int error = 0;
            ASSERT_TRUE(abandoned.Stage(folderFd_, naming, unnamed, 0600, 0600, error)) << error;
            ASSERT_EQ(::write(abandoned.Fd(), "half", 4), 4);
            EXPECT_EQ(abandoned.TemporaryName().empty(), unnamed);
        }
        EXPECT_EQ(Entries(), std::set<std::string>{"target"}) << unnamed;
        FileReplacement replacement;
        int error = 0;
        ASSERT_TRUE(replacement.Stage(folderFd_, naming, unnamed, 0600, 0600, error)) << error;
        ASSERT_EQ(::write(replacement.Fd(), "new", 3), 3);
        EXPECT_TRUE(replacement.KeepAttributesOf(old));
        EXPECT_EQ(Read("target"), "old");
        ASSERT_TRUE(replacement.Replace("target", error)) << error;
        EXPECT_EQ(Read("target"), "new") << unnamed;
        EXPECT_EQ(fs::status(folder_ / "target").permissions(), fs::perms(0640)) << unnamed;
        EXPECT_EQ(Entries(), std::set<std::string>{"target"}) << unnamed;
        ::close(old);
    }
}

// A file with two names keeps both: the content is copied into it, cut to the new length, and
// the temporary goes.
TEST_F(FileReplaceTest, CopyingInKeepsEveryNameOfTheFile) {
    Write("target", "a longer old content");
    fs::create_hard_link(folder_ / "target", folder_ / "second");
    const int target = OpenWritable("target");
    ASSERT_GE(target, 0);
    const TemporaryNaming naming = ShortRandomNames();
    FileReplacement replacement;
    int error = 0;
    ASSERT_TRUE(replacement.Stage(folderFd_, naming, false, 0600, 0600, error)) << error;
    EXPECT_EQ(Entries().size(), 3u) << "a named temporary beside the two names";
    ASSERT_EQ(::write(replacement.Fd(), "new", 3), 3);
    ASSERT_TRUE(replacement.CopyInto(target, error)) << error;
    EXPECT_EQ(Read("target"), "new");
    EXPECT_EQ(Read("second"), "new");
    EXPECT_EQ(Entries(), (std::set<std::string>{"second", "target"}));
    ::close(target);
}

}  // namespace
