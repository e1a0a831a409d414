/*
 * Pins down how integer settings are read from an INI file, how they are written back without
 * harming the rest of it, and where the file is looked for. The fixture gives a test a fresh
 * folder and the path of a file that does not exist yet; the test puts raw text there, calls the
 * read and write functions, and checks the bytes, permissions and folder entries that result.
 * Failed writes are provoked with odd paths, permissions and a file size limit. The tests near the
 * end deal with paths, and the last one works on the real file beside the test program, so it
 * moves that file aside first.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "system/probes.h"

namespace veilscript {
namespace {

namespace fs = std::filesystem;

// What a read falls back to here. A stored 2 or 0 therefore cannot be mistaken for it.
constexpr std::int32_t kDefault = 1;

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "veilscript-settings-XXXXXX").string();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        // Names the file without creating it; tests that need one write it themselves.
        path_ = (folder_ / "veilscript.INI").string();
    }

    void TearDown() override {
        std::error_code ignored;
        // A test that took the write permission away may have stopped before giving it back, and
        // the folder's contents could then not be removed.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder_, ignored);
    }

    // Binary mode and truncation make the file hold exactly these bytes, line ends and zero bytes
    // included.
    static void WriteText(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // A fatal assertion in a helper returns from the helper alone: the test is marked as
        // failed but goes on.
        ASSERT_TRUE(out.good()) << path;
    }

    // A file that cannot be opened gives an empty string, not an error.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The order of a directory listing is unspecified, so comparing the whole list suits a folder
    // expected to hold a single entry, as in the tests below.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    std::int32_t ReadMain(const std::string& key) const {
        return ReadSettingInteger("Main", key, kDefault, path_);
    }

    fs::path folder_;
    std::string path_;
};

// Every needle in the text, each after the one before.
::testing::AssertionResult ContainsInOrder(const std::string& text, const std::vector<std::string>& needles) {
    std::size_t from = 0;
    for (const std::string& needle : needles) {
        const std::size_t at = text.find(needle, from);
        if (at == std::string::npos) {
            return ::testing::AssertionFailure() << "\"" << needle << "\" missing or out of order in:\n"
                                                 << text;
        }
        // The next search begins behind this match: in "ba", looking for "a" then "b" fails,
        // because "b" is sought from position 2.
        from = at + needle.size();
    }
    return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------------------------------
// Reading

TEST_F(SettingsFileTest, MissingFileSectionOrKeyGivesTheDefault) {
    // Three stages of absence: no file, then no such section, then the section without the key.
    EXPECT_EQ(ReadSettingInteger("Main", "Encoding", 42, path_), 42);
    WriteText(path_, "[Other]\nEncoding=2\n");
    EXPECT_EQ(ReadSettingInteger("Main", "Encoding", 42, path_), 42);
    WriteText(path_, "[Main]\nEncryption=2\n");
    // Another default than before, which shows that the caller's own value comes back.
    EXPECT_EQ(ReadSettingInteger("Main", "Encoding", -7, path_), -7);
}

// The text behind "Encoding=" and the number it must be read as.
struct StoredCase {
    std::string stored;
    std::int32_t expected;
};

// GoogleTest finds this by its name and argument type and uses it to show the case when a test
// fails.
void PrintTo(const StoredCase& c, std::ostream* os) {
    *os << "Encoding=" << c.stored << " -> " << c.expected;
}

class StoredValueTest : public SettingsFileTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(StoredValueTest, ReadsLikeTheParser) {
    // The second key shows that a value which cannot be converted does not disturb the line after
    // it.
    WriteText(path_, "[Main]\nEncoding=" + GetParam().stored + "\nEncryption=4\n");
    EXPECT_EQ(ReadMain("Encoding"), GetParam().expected);
    EXPECT_EQ(ReadMain("Encryption"), 4);
}

// Hexadecimal covers the full 32 bits, so $FFFFFFFF wraps to -1, while decimal 2147483648, one
// above the largest value, gives the default. Conversion takes the whole text or nothing: 2.0 does
// not become 2, and quotes are not stripped.
INSTANTIATE_TEST_SUITE_P(
    Values, StoredValueTest,
    testing::Values(StoredCase{"2", 2}, StoredCase{"0x2", 2}, StoredCase{"0X2", 2}, StoredCase{"$2", 2},
                    StoredCase{"x2", 2}, StoredCase{"-1", -1}, StoredCase{"3", 3},
                    StoredCase{"$FFFFFFFF", -1},
                    // The file layer trims the value on both sides before it is converted.
                    StoredCase{" 2", 2}, StoredCase{"2 ", 2}, StoredCase{"\t0x2\t", 2},
                    StoredCase{"0x", kDefault}, StoredCase{"abc", kDefault}, StoredCase{"2.0", kDefault},
                    StoredCase{"", kDefault}, StoredCase{"2147483648", kDefault},
                    StoredCase{"\"2\"", kDefault}));

TEST_F(SettingsFileTest, SectionAndKeyNamesIgnoreCase) {
    WriteText(path_, "[MAIN]\nencoding=2\n");
    EXPECT_EQ(ReadMain("Encoding"), 2);
}

TEST_F(SettingsFileTest, FirstOfDuplicateKeysCounts) {
    WriteText(path_, "[Main]\nEncoding=2\nEncoding=0\n");
    EXPECT_EQ(ReadMain("Encoding"), 2);
}

TEST_F(SettingsFileTest, WindowsLineEndsAndByteOrderMarkAreRead) {
    // The mark stands directly before the header, so the keys are found only if it is kept out of
    // the section line. Neither value equals the default.
    WriteText(path_, "\xEF\xBB\xBF[Main]\r\nEncoding=2\r\nEncryption=3\r\n");
    EXPECT_EQ(ReadMain("Encoding"), 2);
    EXPECT_EQ(ReadMain("Encryption"), 3);
}

TEST_F(SettingsFileTest, FolderInPlaceOfTheFileGivesTheDefault) {
    // A folder can exist under the file's name, and reading it has to end in the default, not in
    // an exception.
    fs::create_directory(path_);
    EXPECT_EQ(ReadMain("Encoding"), kDefault);
}

// ---------------------------------------------------------------------------------------------------
// Writing

TEST_F(SettingsFileTest, NewFileHoldsSectionMainWithEncodingBeforeEncryption) {
    WriteSettingInteger("Main", "Encoding", 1, path_);
    WriteSettingInteger("Main", "Encryption", 1, path_);
    // Compares the whole file: no blanks around the equals sign, no empty line, and the keys in
    // the order they were written.
    EXPECT_EQ(ReadText(path_), "[Main]\nEncoding=1\nEncryption=1\n");
}

TEST_F(SettingsFileTest, ValuesComeBackAsWritten) {
    // Includes both ends of the 32-bit range, where a sign or overflow mistake would show.
    for (const std::int32_t value :
         {0, 4, -1, 7, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()}) {
        WriteSettingInteger("Main", "Encryption", value, path_);
        EXPECT_EQ(ReadMain("Encryption"), value);
        // Reading back alone would also accept a hexadecimal form; this requires plain decimal in
        // the file.
        EXPECT_NE(ReadText(path_).find("Encryption=" + std::to_string(value) + "\n"), std::string::npos);
    }
}

TEST_F(SettingsFileTest, WriteKeepsOtherSectionsKeysAndComments) {
    WriteText(path_,
              "; Settings of the code tool\n"
              "; edited by hand\n"
              "\n"
              "[Window]\n"
              "; last position\n"
              "Left=10\n"
              "Top = 20\n"
              "\n"
              "[Main]\n"
              "; list positions\n"
              "Encoding=0\n"
              "Encryption=3\n"
              "Extra=keep me\n"
              "\n"
              "# unknown section\n"
              "[Other]\n"
              "Name=value\n"
              "; Encoding=9\n"
              "# the end\n");
    WriteSettingInteger("Main", "Encoding", 2, path_);

    const std::string after = ReadText(path_);
    // The one difference outside the changed value is the spacing: "Top = 20" comes back as
    // "Top=20".
    EXPECT_TRUE(ContainsInOrder(
        after,
        {"; Settings of the code tool\n; edited by hand\n", "[Window]\n", "; last position\n", "Left=10\n",
         "Top=20\n", "[Main]\n", "; list positions\n", "Encoding=2\n", "Encryption=3\n", "Extra=keep me\n",
         "# unknown section\n", "[Other]\n", "Name=value\n", "; Encoding=9\n# the end\n"}));
    EXPECT_EQ(ReadSettingInteger("Window", "Top", 0, path_), 20);
    EXPECT_EQ(ReadMain("Encoding"), 2);
    EXPECT_EQ(ReadMain("Encryption"), 3);
    // The commented line "; Encoding=9" must stay a comment; as a key it would give 9 here.
    EXPECT_EQ(ReadSettingInteger("Other", "Encoding", -1, path_), -1);
}

TEST_F(SettingsFileTest, TrailingCommentsSurviveRepeatedWrites) {
    WriteText(path_, "[Other]\nName=value\n; first\n\n; second\n");
    // A comment that is lost or doubled on saving may show only after several saves. The last
    // round leaves 2 in both keys.
    for (int round = 0; round < 3; ++round) {
        WriteSettingInteger("Main", "Encoding", round, path_);
        WriteSettingInteger("Main", "Encryption", round, path_);
    }
    const std::string after = ReadText(path_);
    // The new section goes in front of the trailing comments, which stay at the end of the file.
    EXPECT_TRUE(ContainsInOrder(after, {"[Other]\n", "Name=value\n", "[Main]\n", "Encoding=2\n",
                                        "Encryption=2\n", "; first\n\n; second\n"}));
    // The first and the last match are the same place, so there is exactly one copy.
    EXPECT_EQ(after.find("; first"), after.rfind("; first")) << after;
}

TEST_F(SettingsFileTest, KeyAfterALoneCarriageReturnIsNotTakenForAComment) {
    // The carriage return ends the comment line by itself, so b=2 is a key. Taken as part of the
    // comment, it would be kept once as text and once as a key.
    WriteText(path_, "[Other]\na=1\n; note\rb=2\n");
    WriteSettingInteger("Main", "Encoding", 0, path_);
    // The second save works on the output of the first, where a doubled line would multiply.
    WriteSettingInteger("Main", "Encoding", 1, path_);
    const std::string after = ReadText(path_);
    EXPECT_EQ(after.find("b=2"), after.rfind("b=2")) << after;
    EXPECT_EQ(ReadSettingInteger("Other", "b", 0, path_), 2);
}

TEST_F(SettingsFileTest, MainIsAddedAfterExistingSections) {
    // A section that is missing is added behind the ones already there, not in front.
    WriteText(path_, "[Other]\na=1\n");
    WriteSettingInteger("Main", "Encoding", 0, path_);
    WriteSettingInteger("Main", "Encryption", 4, path_);
    EXPECT_TRUE(ContainsInOrder(ReadText(path_),
                                {"[Other]\n", "a=1\n", "[Main]\n", "Encoding=0\n", "Encryption=4\n"}));
}

TEST_F(SettingsFileTest, FileOfOnlyCommentsIsKeptAsItStands) {
    const std::string comments = "; nothing here yet\n\n# nor here";
    WriteText(path_, comments);
    WriteSettingInteger("Main", "Encoding", 2, path_);
    // The comments end without a line feed, so one has to be added, or the header would become
    // part of the last comment.
    EXPECT_EQ(ReadText(path_), comments + "\n[Main]\nEncoding=2\n");
}

TEST_F(SettingsFileTest, OddTextBeforeTheNewSectionDoesNotSwallowIt) {
    // The parser reads an unclosed "[" across the line end, into the header that follows.
    for (const std::string before : {"[", "[\n", "junk\n[ \n\n"}) {
        WriteText(path_, before);
        WriteSettingInteger("Main", "Encoding", 2, path_);
        EXPECT_EQ(ReadMain("Encoding"), 2) << ReadText(path_);
    }
}

TEST_F(SettingsFileTest, WriteUpdatesTheKeyThatIsRead) {
    // Both keys match when case is ignored, and the first one is the one that is read. Changing
    // the second, which has the exact spelling, would leave the old 2 in effect.
    WriteText(path_, "[MAIN]\nENCODING=2\nEncoding=0\n");
    WriteSettingInteger("Main", "Encoding", 1, path_);
    const std::string after = ReadText(path_);
    EXPECT_EQ(ReadMain("Encoding"), 1);
    // [MAIN] already is the section asked for, so no second header may appear.
    EXPECT_EQ(after.find("[Main]"), std::string::npos) << "a second section was added:\n" << after;
    EXPECT_EQ(after.find("=2"), std::string::npos) << after;
}

TEST_F(SettingsFileTest, ByteOrderMarkIsKeptOnce) {
    WriteText(path_, "\xEF\xBB\xBF[Main]\r\nEncoding=2\r\n");
    WriteSettingInteger("Main", "Encoding", 0, path_);
    const std::string after = ReadText(path_);
    // The last mark found is at position 0, so the file starts with one and holds no other.
    EXPECT_EQ(after.rfind("\xEF\xBB\xBF"), 0u) << after;
    EXPECT_EQ(ReadMain("Encoding"), 0);
}

TEST_F(SettingsFileTest, PermissionsOfAnExistingFileAreKept) {
    WriteText(path_, "[Main]\nEncoding=2\n");
    // Differing rights for group and others. A save that puts a new file in place of the old has
    // to carry the mode over.
    for (const fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0600)}) {
        fs::permissions(path_, mode);
        WriteSettingInteger("Main", "Encoding", 0, path_);
        EXPECT_EQ(fs::status(path_).permissions(), mode);
    }
}

TEST_F(SettingsFileTest, NewFileFollowsTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        // Each round needs a file that is newly made, since an existing one would keep its mode.
        fs::remove(path_);
        // The umask belongs to the whole process, so it is put back right after the write.
        const mode_t previous = ::umask(mask);
        WriteSettingInteger("Main", "Encoding", 0, path_);
        ::umask(previous);
        // 0666 without 022 is 0644, and without 077 it is 0600.
        EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0666 & ~mask));
    }
}

TEST_F(SettingsFileTest, NoTemporaryFileIsLeftBehind) {
    WriteSettingInteger("Main", "Encoding", 0, path_);
    WriteSettingInteger("Main", "Encryption", 0, path_);
    // The two saves, one creating the file and one replacing it, must leave nothing else in the
    // folder.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"veilscript.INI"});
}

TEST_F(SettingsFileTest, LinkedFileIsUpdatedWhereItLies) {
    const std::string target = (folder_ / "real.INI").string();
    WriteText(target, "[Main]\nEncoding=2\n");
    fs::create_symlink(target, path_);
    WriteSettingInteger("Main", "Encoding", 0, path_);
    // Renaming a new file onto the link would replace the link itself and leave the old value in
    // the target.
    EXPECT_TRUE(fs::is_symlink(path_));
    EXPECT_EQ(ReadSettingInteger("Main", "Encoding", kDefault, target), 0);
}

// ---------------------------------------------------------------------------------------------------
// Writes that cannot happen: nothing escapes, nothing is printed, and the old content stays whole.

TEST_F(SettingsFileTest, UnwritableLocationsAreDroppedSilently) {
    WriteText((folder_ / "plain").string(), "x");
    const std::vector<std::string> paths = {
        (folder_ / "missing" / "veilscript.INI").string(),  // no such folder
        (folder_ / "plain" / "veilscript.INI").string(),    // a file where the folder should be
    };
    for (const std::string& path : paths) {
        // The captures surround the write alone, and both are fetched before the next round starts
        // new ones.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_NO_THROW(WriteSettingInteger("Main", "Encoding", 2, path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // No file appears, and the missing folder is not created on the way.
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(ReadSettingInteger("Main", "Encoding", kDefault, path), kDefault);
    }
    // The file that stood where a folder was needed keeps its content.
    EXPECT_EQ(ReadText((folder_ / "plain").string()), "x");
}

TEST_F(SettingsFileTest, FolderInPlaceOfTheFileIsLeftAlone) {
    fs::create_directory(path_);
    EXPECT_NO_THROW(WriteSettingInteger("Main", "Encoding", 2, path_));
    EXPECT_TRUE(fs::is_directory(path_));
}

TEST_F(SettingsFileTest, ReadOnlyFolderKeepsTheOldFile) {
    // Root ignores permission bits, so the write would succeed and the test would fail for no
    // reason.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    const std::string before = "[Main]\nEncoding=2\n";
    WriteText(path_, before);
    // Without write permission on the folder no temporary file can be made beside the old one,
    // although the file itself is still writable.
    fs::permissions(folder_, fs::perms(0555));
    EXPECT_NO_THROW(WriteSettingInteger("Main", "Encoding", 0, path_));
    fs::permissions(folder_, fs::perms(0755));
    EXPECT_EQ(ReadText(path_), before);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"veilscript.INI"});
}

TEST_F(SettingsFileTest, UnreadableFileIsNotReplaced) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not stop the superuser";
    }
    const std::string before = "[Other]\nkeep=1\n";
    WriteText(path_, before);
    // The folder stays writable, so replacing the file would work. A writer that took "cannot be
    // read" for "empty" would wipe out the other section.
    fs::permissions(path_, fs::perms::none);
    EXPECT_EQ(ReadMain("Encoding"), kDefault);
    WriteSettingInteger("Main", "Encoding", 0, path_);
    // Reading has to be allowed again before the content can be compared.
    fs::permissions(path_, fs::perms(0600));
    EXPECT_EQ(ReadText(path_), before);
}

// A zero byte is what a crash leaves; the lines around it still count, and the next save writes a
// clean file in one rename.
TEST_F(SettingsFileTest, FileWithZeroBytesIsReadAndWrittenClean) {
    // The length is given because the literal holds zero bytes; without it the string would end
    // after the first 18 characters. One zero stands directly before a header, where it must not
    // hide the section.
    WriteText(path_, std::string("[Main]\nEncoding=2\n\0[Other]\nkeep=1\n\0\0", 35));
    EXPECT_EQ(ReadMain("Encoding"), 2);
    EXPECT_EQ(ReadSettingInteger("Other", "keep", kDefault, path_), 1);
    WriteSettingInteger("Main", "Encoding", 0, path_);
    const std::string after = ReadText(path_);
    EXPECT_EQ(after.find('\0'), std::string::npos);
    EXPECT_EQ(ReadMain("Encoding"), 0);
    EXPECT_EQ(ReadSettingInteger("Other", "keep", kDefault, path_), 1);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"veilscript.INI"});

    // A file of nothing but zeros counts as empty, so the result equals that of a new file.
    WriteText(path_, std::string(31, '\0'));
    EXPECT_EQ(ReadMain("Encoding"), kDefault);
    WriteSettingInteger("Main", "Encoding", 2, path_);
    WriteSettingInteger("Main", "Encryption", 4, path_);
    EXPECT_EQ(ReadText(path_), "[Main]\nEncoding=2\nEncryption=4\n");
}

// Only names of the program's own pattern, of processes that are gone, and regular files.
TEST_F(SettingsFileTest, StaleTemporariesOfTheFileAreRemovedOnSave) {
    const std::string own = std::to_string(::getpid());
    // Linux process numbers stay far below 99999999, and 4000000000 does not even fit a signed
    // 32-bit number, so neither can belong to a running process.
    const std::vector<std::string> stale = {"veilscript.INI.tmp-99999999-0",
                                            "veilscript.INI.tmp-4000000000-12"};
    const std::vector<std::string> kept = {
        "veilscript.INI.tmp-" + own + "-5",  // this process, which may be saving on another thread
        "veilscript.INI.tmp-1-0",            // a running process
        "veilscript.INI.tmp-99999999-x",     // not the pattern
        "veilscript.INI.tmp-99999999",       // not the pattern
        "other.INI.tmp-99999999-0",          // another file's
        "veilscript.INI.bak",
    };
    for (const auto& name : stale) WriteText((folder_ / name).string(), "x");
    for (const auto& name : kept) WriteText((folder_ / name).string(), "x");
    // The name fits the pattern and the process is gone, but it is a folder, so it has to stay.
    fs::create_directory(folder_ / "veilscript.INI.tmp-99999998-0");  // not a file
    // An ordinary save does the clearing; no separate call is needed.
    WriteSettingInteger("Main", "Encoding", 0, path_);
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder_ / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder_ / "veilscript.INI.tmp-99999998-0"));
    EXPECT_EQ(ReadMain("Encoding"), 0);
}

// Another user's file of the same pattern stays, stale or not: it is theirs to clear. Only the
// superuser can give a file away, so the case needs root.
TEST_F(SettingsFileTest, StaleTemporariesOfOtherUsersAreKept) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only the superuser can make a file that belongs to another user";
    }
    constexpr uid_t kOtherUser = 65534;  // nobody
    // The two names differ just in their last digit and the process number is equally dead, so the
    // owner alone decides which one goes.
    const std::string own = (folder_ / "veilscript.INI.tmp-99999999-1").string();
    const std::string theirs = (folder_ / "veilscript.INI.tmp-99999999-2").string();
    WriteText(own, "x");
    WriteText(theirs, "x");
    // If the owner cannot be changed, the case proves nothing, so the test ends here.
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    WriteSettingInteger("Main", "Encoding", 2, path_);
    EXPECT_FALSE(fs::exists(own));
    EXPECT_TRUE(fs::exists(theirs));
    EXPECT_EQ(ReadText(theirs), "x");
    EXPECT_EQ(ReadMain("Encoding"), 2);
}

TEST_F(SettingsFileTest, TextThatCannotTakeTheValueIsLeftAlone) {
    // Saved again, the first line would start the file, its mark would be taken for a byte-order
    // mark, and "[Main]" would become a section holding an empty Encoding ahead of the new one.
    const std::string before = "\n\xEF\xBB\xBF[Main]=x\nEncoding=\n";
    WriteText(path_, before);
    // The write gives up when the value could not be read back from the result, so the file keeps
    // its bytes, leading empty line included.
    WriteSettingInteger("Main", "Encoding", 2, path_);
    EXPECT_EQ(ReadText(path_), before);
}

// A full disk, provoked with a file size limit that holds for the superuser too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with an error instead, as it would on a full disk.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit goes down. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // The limit is lifted first; with the handler back while the limit still held, a write in
        // between could end the program.
        std::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another object's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

TEST_F(SettingsFileTest, FailedWriteLeavesTheOldContentWhole) {
    const std::string before =
        "; a settings file longer than the space left on the disk\n"
        "[Main]\nEncoding=2\nEncryption=3\n";
    WriteText(path_, before);
    {
        // The limit of 16 bytes holds for all files this process writes, so the block contains the
        // one save and nothing else. The text to be saved is longer, so the write breaks off
        // partway.
        FileSizeLimit diskNearlyFull(16);
        WriteSettingInteger("Main", "Encoding", 0, path_);
    }
    EXPECT_EQ(ReadText(path_), before);
    // The half-written temporary file has to be removed as well.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"veilscript.INI"});
    // The same write succeeds once there is room again.
    WriteSettingInteger("Main", "Encoding", 0, path_);
    EXPECT_EQ(ReadMain("Encoding"), 0);
}

// ---------------------------------------------------------------------------------------------------
// Where the file lies

struct PathCase {
    // A program's path and the settings path that must follow from it.
    std::string program;
    std::string settings;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.program << " -> " << c.settings; }

class SettingsFilePathForTest : public testing::TestWithParam<PathCase> {};

TEST_P(SettingsFilePathForTest, ReplacesOrAppendsTheExtension) {
    EXPECT_EQ(SettingsFilePathFor(GetParam().program), GetParam().settings);
}

// Only a dot in the last path component counts, so the one in /opt/v1.2 is left alone. Of several
// dots the last one decides: a.b.c becomes a.b.INI. In .hidden the leading dot counts as the start
// of an extension, which leaves just .INI.
INSTANTIATE_TEST_SUITE_P(Paths, SettingsFilePathForTest,
                         testing::Values(PathCase{"/usr/bin/veilscript", "/usr/bin/veilscript.INI"},
                                         PathCase{"/opt/Tools/Tool.exe", "/opt/Tools/Tool.INI"},
                                         PathCase{"/opt/v1.2/veilscript", "/opt/v1.2/veilscript.INI"},
                                         PathCase{"/opt/v1.2/tool.bin", "/opt/v1.2/tool.INI"},
                                         PathCase{"/x/a.b.c", "/x/a.b.INI"},
                                         PathCase{"/x/tool.", "/x/tool.INI"},
                                         PathCase{"/x/.hidden", "/x/.INI"}, PathCase{"tool.exe", "tool.INI"},
                                         PathCase{"tool", "tool.INI"}));

// The choices file: beside the program when one is there already (a portable copy), else under
// an absolute XDG_CONFIG_HOME, else under ~/.config. A relative XDG_CONFIG_HOME is ignored, as the
// XDG rules say: it would put the file wherever the program happened to be started.
TEST_F(SettingsFileTest, ChoicesFileFollowsThePortableCopyAndTheXdgRules) {
    // The program itself need not exist; its path tells where a portable copy would lie, which is
    // path_.
    const std::string program = (folder_ / "veilscript").string();
    const char* const none = nullptr;
    // A null pointer stands for a variable that is not set, an empty string for one set to
    // nothing. Both lead on to the next rule, and with no usable folder left the answer is an
    // empty path.
    const struct {
        const char* configHome;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/veilscript/veilscript.INI"},
        {"/cfg", nullptr, "/cfg/veilscript/veilscript.INI"},
        {"relcfg", "/home/u", "/home/u/.config/veilscript/veilscript.INI"},
        {"./cfg", "/home/u", "/home/u/.config/veilscript/veilscript.INI"},
        {"", "/home/u", "/home/u/.config/veilscript/veilscript.INI"},
        {none, "/home/u", "/home/u/.config/veilscript/veilscript.INI"},
        {"relcfg", "", ""},
        {"relcfg", none, ""},
        {none, none, ""},
    };
    // This pass runs while no file lies beside the program, so the environment decides.
    for (const auto& [configHome, home, expected] : cases) {
        EXPECT_EQ(ChoicesFilePathFor(program, configHome, home), expected)
            << (configHome ? configHome : "(unset)") << " " << (home ? home : "(unset)");
    }
    // From here on the file exists, and even empty it wins over all nine combinations, including
    // those that gave no path before.
    WriteText(path_, "");
    for (const auto& [configHome, home, expected] : cases) {
        EXPECT_EQ(ChoicesFilePathFor(program, configHome, home), path_);
    }
}

// The folders made for the choices are the user's alone, whatever the umask lets through.
TEST_F(SettingsFileTest, ChoicesFoldersAreMadeForTheUserAlone) {
    // A umask of 0 holds back no bits, so a mode of 0700 must come from the function itself. It is
    // restored before the first assertion, which could leave the test.
    const mode_t saved = ::umask(0);
    const bool prepared = PrepareChoicesFolder((folder_ / "config/veilscript/veilscript.INI").string());
    ::umask(saved);
    ASSERT_TRUE(prepared);
    // Both levels were missing, so the parent folder needs the same check as the one inside it.
    for (const fs::path& made : {folder_ / "config", folder_ / "config/veilscript"}) {
        struct stat info {};
        ASSERT_EQ(::stat(made.c_str(), &info), 0) << made;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << made;
        // The mask takes in the set-id and sticky bits too, so none of those may be set either.
        EXPECT_EQ(info.st_mode & 07777, 0700u) << made;
    }
    // An existing folder is used as it stands.
    fs::permissions(folder_ / "config", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    EXPECT_TRUE(PrepareChoicesFolder((folder_ / "config/veilscript/veilscript.INI").string()));
    // Group access given by the user remains: the function neither tightens nor widens a folder it
    // did not make.
    EXPECT_EQ(fs::status(folder_ / "config").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    WriteText((folder_ / "file").string(), "x");
    // A regular file in the middle of the path makes preparing fail, and the caller learns of it
    // from the result.
    EXPECT_FALSE(PrepareChoicesFolder((folder_ / "file/veilscript/veilscript.INI").string()));
    // A bare file name has no folder part to prepare, which counts as failure too.
    EXPECT_FALSE(PrepareChoicesFolder("veilscript.INI"));
}

TEST(SettingsFilePath, LiesBesideTheRunningProgram) {
    const fs::path program = fs::read_symlink("/proc/self/exe");
    // An extension would be replaced rather than added to, so the expected path below holds only
    // for a program name without one.
    ASSERT_FALSE(program.has_extension()) << program;
    EXPECT_EQ(SettingsFilePath(), program.string() + ".INI");
}

TEST(SettingsFilePath, IsUsedWhenNoFileIsNamed) {
    const std::string path = SettingsFilePath();
    // The file lies beside the test program, which may be installed where this user cannot write.
    if (::access(fs::path(path).parent_path().c_str(), W_OK) != 0) {
        GTEST_SKIP() << "the program's folder is not writable here";
    }
    std::error_code ignored;
    const fs::path keep = path + ".before-test";
    // Moves a file that is already there out of the way. When there is none, the rename fails and
    // the error is ignored.
    fs::rename(path, keep, ignored);

    // No path is given here or in the first read, so both have to find the default file by
    // themselves.
    WriteSettingInteger("Main", "Encoding", 2);
    const bool created = fs::exists(path);
    const std::int32_t readBack = ReadSettingInteger("Main", "Encoding", kDefault);
    // Naming the path shows that the value went into this very file and not to some other default
    // place.
    const std::int32_t readByName = ReadSettingInteger("Main", "Encoding", kDefault, path);

    // The results are held in variables and the old file is put back before anything is checked,
    // so a failed check cannot leave the test's file behind.
    fs::remove(path, ignored);
    fs::rename(keep, path, ignored);
    EXPECT_TRUE(created);
    EXPECT_EQ(readBack, 2);
    EXPECT_EQ(readByName, 2);
}

}  // namespace
}  // namespace veilscript
