#include "cli/byte_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cipher/cbc_envelope.h"
#include "cli/output_target.h"
#include "codec/text_codec.h"

namespace {

using namespace veilscript;
using namespace veilscript::cli;
namespace fs = std::filesystem;

// A fixed seed gives the same bytes on each run, so a failure can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Serves a string in pieces of a fixed size, as a slow pipe would.
class PieceProducer : public Producer {
public:
    PieceProducer(std::string data, std::size_t piece) : data_(std::move(data)), piece_(piece) {}
    std::size_t Produce(char* buffer, std::size_t capacity) override {
        // The smallest of the piece size, the room in the buffer and what is left wins. Once the
        // data is used up this is 0, which tells the reader that the stream has ended.
        const std::size_t size = std::min({piece_, capacity, data_.size() - at_});
        data_.copy(buffer, size, at_);
        at_ += size;
        return size;
    }

private:
    std::string data_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

class CollectingConsumer : public Consumer {
public:
    void Consume(const char* data, std::size_t size) override { collected.append(data, size); }
    void Finish() override { finished = true; }
    std::string collected;
    bool finished = false;
};

std::string ReadAll(std::istream& in) {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct EnvelopeRun {
    std::string output;
    std::vector<int> percents;
    veilscript::EnvelopeStatus status = veilscript::EnvelopeStatus::Complete;
    bool finished = false;
};

veilscript::ProgressCallback Recorder(EnvelopeRun& run) {
    return [&run](int percent, veilscript::ProgressDirection) { run.percents.push_back(percent); };
}

EnvelopeRun Encrypt(const std::string& data, std::size_t piece, std::optional<std::uint64_t> knownSize,
                    const std::array<std::uint8_t, 16>& key) {
    PieceProducer producer(data, piece);
    CollectingConsumer consumer;
    EnvelopeRun run;
    veilscript::EnvelopeEncryptor encryptor(veilscript::EnvelopeCipher::Aes, key.data(), 16, Recorder(run),
                                            knownSize);
    Pump(producer, encryptor, consumer);
    run.output = consumer.collected;
    run.finished = consumer.finished;
    return run;
}

EnvelopeRun Decrypt(const std::string& data, std::size_t piece, const std::array<std::uint8_t, 16>& key) {
    PieceProducer producer(data, piece);
    CollectingConsumer consumer;
    EnvelopeRun run;
    veilscript::EnvelopeDecryptor decryptor(veilscript::EnvelopeCipher::Aes, key.data(), 16, Recorder(run));
    run.status = Pump(producer, decryptor, consumer);
    run.output = consumer.collected;
    run.finished = consumer.finished;
    return run;
}

TEST(PumpThroughTheEnvelope, EncryptionMatchesTheStringForm) {
    const std::array<std::uint8_t, 16> key{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string data = RandomBytes(50000, 6);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4097}, std::size_t{1} << 20}) {
        const EnvelopeRun run = Encrypt(data, piece, std::nullopt, key);
        EXPECT_EQ(run.output.size(), (data.size() / 16 + 2) * 16);
        EXPECT_TRUE(veilscript::AesCbcString(run.output, key.data(), 16, 0) == data) << "piece " << piece;
        EXPECT_TRUE(run.finished);
    }
}

TEST(PumpThroughTheEnvelope, DecryptionTellsAWholeEnvelopeFromACutOne) {
    const std::array<std::uint8_t, 16> key{9, 8, 7};
    const std::string data = RandomBytes(30000, 8);
    const std::string envelope = veilscript::AesCbcString(data, key.data(), 16, 1);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4097}, std::size_t{1} << 20}) {
        const EnvelopeRun whole = Decrypt(envelope, piece, key);
        EXPECT_TRUE(whole.output == data) << "piece " << piece;
        EXPECT_EQ(whole.status, veilscript::EnvelopeStatus::Complete);
        EXPECT_TRUE(whole.finished);
        const EnvelopeRun cut = Decrypt(envelope.substr(0, envelope.size() - 1), piece, key);
        EXPECT_EQ(cut.status, veilscript::EnvelopeStatus::Malformed) << "piece " << piece;
        EXPECT_TRUE(cut.finished);
    }
}

TEST(PumpThroughTheEnvelope, AKnownSizeLetsTheEnvelopeReportProgress) {
    const std::array<std::uint8_t, 16> key{};
    const std::string data = RandomBytes(4 * 4096, 7);
    const EnvelopeRun known = Encrypt(data, 1000, data.size(), key);
    EXPECT_EQ(known.percents, (std::vector<int>{0, 25, 50, 75, 100, 100}));
    const EnvelopeRun unknown = Encrypt(data, 1000, std::nullopt, key);
    EXPECT_EQ(unknown.percents, (std::vector<int>{0, 100}));
}

// A descriptor over an anonymous file that tests can fill and read back.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("cli-test", 0)) {}
    // The descriptor is closed by its owner, so a copy would close the same number twice.
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }
    int Fd() const { return fd_; }
    // Opening this path gives a new file description with its own offset, so a reader starts at 0
    // wherever the original descriptor stands. The path works only while this object lives.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    std::string Contents() const {
        std::string result;
        char buffer[65536];
        ssize_t got;
        // pread takes its own offset and leaves the descriptor's alone, so the contents can be
        // checked after a writer has moved it. An error ends the loop just as the end of the file
        // does.
        for (off_t at = 0; (got = ::pread(fd_, buffer, sizeof buffer, at)) > 0; at += got) {
            result.append(buffer, static_cast<std::size_t>(got));
        }
        return result;
    }
    void Fill(const std::string& data) const {
        // A failed ASSERT returns from this function only; the calling test goes on.
        ASSERT_EQ(::pwrite(fd_, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
    }

private:
    int fd_;
};

TEST(Pipeline, TextIsConvertedAndEncodedAcrossLargePieces) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 200000; ++i) {
        // Each round is three bytes, a two-byte character and a line feed, so read boundaries at
        // powers of two drift through it and can split the character. The character becomes the
        // single byte E5 and the line feed becomes 0D 0A, hence six hex symbols.
        text += "\xC3\xA5\n";
        expected += "E50D0A";
    }
    MemoryFile in;
    in.Fill(text);
    InputFile input;
    ASSERT_TRUE(input.Open(in.Path()));
    EXPECT_EQ(input.RegularFileSize(), text.size());
    MemoryFile out;
    OutputWriter writer(out.Fd());
    TextProducer producer(input, true);
    SymbolConsumer consumer(writer, veilscript::kAlphabetHex);
    Pump(producer, consumer);
    // The last symbols may still sit in the writer's buffer until this call.
    writer.Flush();
    EXPECT_EQ(producer.Converter().Problem(), TextProblem::None);
    EXPECT_FALSE(writer.Failed());
    EXPECT_TRUE(out.Contents() == expected);
}

TEST(Pipeline, ProblemFarIntoTheTextIsFound) {
    const std::string text = std::string(600000, 'a') + "\xE2\x82\xAC" + "tail";
    MemoryFile in;
    in.Fill(text);
    InputFile input;
    ASSERT_TRUE(input.Open(in.Path()));
    TextProducer producer(input, true);
    CollectingConsumer consumer;
    Pump(producer, consumer);
    // The euro sign counts as outside the ANSI range here, even though Windows-1252 has a place
    // for it. The offset is that of its first byte, counted over the whole input and not within
    // the current piece.
    EXPECT_EQ(producer.Converter().Problem(), TextProblem::NonAnsi);
    EXPECT_EQ(producer.Converter().ProblemOffset(), 600000u);
    EXPECT_EQ(producer.Converter().ProblemCharacter(), U'\u20AC');
}

TEST(Pipeline, CodeIsDecodedAndConvertedBack) {
    std::string code;
    std::string expected;
    for (int i = 0; i < 100000; ++i) {
        // The blank and the line break inside the code must be skipped without counting as illegal
        // symbols. The decoded 0D and 0A lie on different code lines, yet must still join into one
        // line feed.
        code += "E5 0D\r\n0A";
        expected += "\xC3\xA5\n";
    }
    MemoryFile in;
    in.Fill(code);
    InputFile input;
    ASSERT_TRUE(input.Open(in.Path()));
    MemoryFile out;
    OutputWriter writer(out.Fd());
    CodeProducer producer(input, veilscript::kAlphabetHex);
    TextConsumer consumer(writer, true);
    Pump(producer, consumer);
    writer.Flush();
    EXPECT_FALSE(producer.Decoder().FoundIllegal());
    EXPECT_TRUE(out.Contents() == expected);
}

// Whatever the sizes handed in, the consumer behind sees the same bytes in the same order, and
// its Finish once, after the last of them.
TEST(Pipeline, BackgroundConsumerPassesEverythingOnInOrder) {
    // The odd 12345 bytes leave the last block partly filled, so Finish has a remainder to pass
    // on.
    const std::string data = RandomBytes(5 * BackgroundConsumer::kBlockSize + 12345, 8);
    for (const std::size_t piece :
         {std::size_t{1} << 10, std::size_t{4096}, BackgroundConsumer::kBlockSize, std::size_t{3} << 20}) {
        CollectingConsumer inner;
        // Declared after the inner consumer and so destroyed before it, which keeps the inner one
        // alive for as long as the background side may use it.
        BackgroundConsumer consumer(inner);
        for (std::size_t at = 0; at < data.size(); at += piece) {
            consumer.Consume(data.data() + at, std::min(piece, data.size() - at));
        }
        consumer.Finish();
        // Read straight after Finish and without any lock, so Finish must not return before the
        // inner consumer has received everything.
        EXPECT_TRUE(inner.finished);
        EXPECT_TRUE(inner.collected == data) << "piece " << piece;
    }
}

TEST(Pipeline, BackgroundConsumerWithNothingToPassOn) {
    CollectingConsumer inner;
    {
        BackgroundConsumer consumer(inner);
        consumer.Finish();
    }
    EXPECT_TRUE(inner.finished);
    EXPECT_EQ(inner.collected, "");
}

TEST(Pipeline, WriterReportsAFailedDescriptor) {
    OutputWriter writer(-1);
    writer.Write("abc", 3);
    // A write this small may only be buffered, so the failure is asked for after the flush.
    writer.Flush();
    EXPECT_TRUE(writer.Failed());
}

// A file whose pages are sent to the disk as they are written still gets every byte, also across
// many buffers.
TEST(Pipeline, WriterSendingPagesEarlyKeepsEveryByte) {
    for (const std::size_t size : {std::size_t{1000}, 3 * OutputWriter::kBufferSize + 12345}) {
        const std::string data = RandomBytes(size, 9);
        MemoryFile out;
        OutputWriter writer(out.Fd());
        writer.WriteBackEarly();
        writer.Write(data.data(), data.size());
        writer.Flush();
        EXPECT_FALSE(writer.Failed()) << size;
        EXPECT_TRUE(out.Contents() == data) << size;
    }
}

class OutputTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so afterwards the string holds the real
        // directory name. Each test gets a directory of its own.
        std::string pattern = (fs::temp_directory_path() / "cli-target.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    // The order of a directory listing is unspecified, so comparing the result directly suits only
    // directories with at most one entry.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(directory_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::string Read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return ReadAll(in);
    }

    fs::path directory_;
};

TEST_F(OutputTargetTest, CommitReplacesTheFileAtOnce) {
    const fs::path file = directory_ / "out";
    // The temporary stream closes at the end of the statement, so the old text is in the file
    // before the target opens it.
    std::ofstream(file) << "old";
    int error = 0;
    OutputTarget target;
    ASSERT_TRUE(target.Open(file.string(), error));
    ASSERT_EQ(::write(target.Fd(), "new", 3), 3);
    EXPECT_EQ(Read(file), "old") << "untouched until the commit";
    EXPECT_EQ(Entries(), std::vector<std::string>{"out"}) << "the result has no name before the commit";
    ASSERT_TRUE(target.Commit(error));
    EXPECT_EQ(Read(file), "new");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out"});
}

TEST_F(OutputTargetTest, WithoutCommitNothingRemains) {
    const fs::path file = directory_ / "out";
    {
        int error = 0;
        // Leaves its block without a commit. No file called out existed beforehand, so even an
        // empty one left behind would show up in the listing.
        OutputTarget target;
        ASSERT_TRUE(target.Open(file.string(), error));
        ASSERT_EQ(::write(target.Fd(), "half", 4), 4);
    }
    EXPECT_TRUE(Entries().empty());
}

// A link stays a link, whether the file it names exists yet or not, relative or absolute, one
// link or a chain of them.
TEST_F(OutputTargetTest, ThroughLinksTheLinkedFileIsWritten) {
    struct LinkCase {
        std::string name;
        bool targetExists;
        bool relative;
        bool chained;
    };
    const std::vector<LinkCase> cases{{"existing", true, false, false},
                                      {"dangling", false, false, false},
                                      {"relative dangling", false, true, false},
                                      {"chain to existing", true, true, true},
                                      {"chain to nothing", false, false, true}};
    for (const auto& c : cases) {
        const fs::path file = directory_ / "real";
        const fs::path link = directory_ / "link";
        const fs::path middle = directory_ / "middle";
        if (c.targetExists) {
            std::ofstream(file) << "old";
        }
        // A relative link is resolved from the directory that holds it, not from the working
        // directory. For "relative dangling" the link says just "real", and the result must still
        // appear beside the link.
        const fs::path named = c.relative ? fs::path("real") : file;
        if (c.chained) {
            fs::create_symlink(named, middle);
            fs::create_symlink(c.relative ? fs::path("middle") : middle, link);
        } else {
            fs::create_symlink(named, link);
        }
        int error = 0;
        {
            OutputTarget target;
            ASSERT_TRUE(target.Open(link.string(), error)) << c.name;
            ASSERT_EQ(::write(target.Fd(), "new", 3), 3);
            ASSERT_TRUE(target.Commit(error)) << c.name;
        }
        EXPECT_TRUE(fs::is_symlink(link)) << c.name;
        EXPECT_EQ(Read(file), "new") << c.name;
        // Clears the names for the next case. Removing a path that does not exist is no error, so
        // this also covers the cases without a middle link.
        fs::remove(file);
        fs::remove(link);
        fs::remove(middle);
    }
}

TEST_F(OutputTargetTest, ALoopOfLinksIsRefused) {
    // a points to b and b back to a, so following them never reaches a file.
    fs::create_symlink(directory_ / "b", directory_ / "a");
    fs::create_symlink(directory_ / "a", directory_ / "b");
    int error = 0;
    OutputTarget target;
    EXPECT_FALSE(target.Open((directory_ / "a").string(), error));
    EXPECT_EQ(error, ELOOP);
}

TEST_F(OutputTargetTest, ADirectoryIsRefused) {
    int error = 0;
    OutputTarget target;
    EXPECT_FALSE(target.Open(directory_.string(), error));
    EXPECT_EQ(error, EISDIR);
}

}  // namespace

namespace {

// What a failed run takes back from a file it shares with others: its own last stretch of
// writes, and only while the file still ends there. A signal may come while one of its writes is
// under way: announced, maybe in the file, not yet recorded.
TEST(WrittenTail, OnlyTheRunsOwnLastStretchIsCutBack) {
    enum class Who {
        Other,           // another writer's bytes
        Ours,            // a write of the run, recorded
        OursUnrecorded,  // a write of the run, in the file, not yet recorded
        OursAnnounced,   // a write of the run announced, not yet made
        Begin,           // the run starts writing here
    };
    struct Step {
        Who who;
        std::string bytes;
    };
    struct TailCase {
        std::string name;
        std::vector<Step> steps;
        std::string left;
    };
    const std::vector<TailCase> cases{
        {"nothing written", {{Who::Other, "before\n"}}, "before\n"},
        {"all its own", {{Who::Other, "before\n"}, {Who::Ours, "one"}, {Who::Ours, "two"}}, "before\n"},
        {"another wrote after it", {{Who::Ours, "one"}, {Who::Other, "other\n"}}, "oneother\n"},
        {"another wrote in between",
         {{Who::Ours, "one"}, {Who::Other, "other\n"}, {Who::Ours, "two"}, {Who::Ours, "three"}},
         "oneother\n"},
        {"its first write under way",
         {{Who::Other, "before\n"}, {Who::Begin, ""}, {Who::OursUnrecorded, "one"}},
         "before\n"},
        {"a later write under way",
         {{Who::Other, "before\n"}, {Who::Ours, "one"}, {Who::OursUnrecorded, "two"}},
         "before\n"},
        {"a write announced, not made",
         {{Who::Other, "before\n"}, {Who::Ours, "one"}, {Who::OursAnnounced, "two"}},
         "before\n"},
        {"another wrote after the write under way",
         {{Who::Ours, "one"}, {Who::OursUnrecorded, "two"}, {Who::Other, "x"}},
         "onetwox"},
        {"another wrote while its write was announced",
         {{Who::Ours, "one"}, {Who::OursAnnounced, "two"}, {Who::Other, "ab"}},
         "oneab"},
        {"another wrote after it began, before any write",
         {{Who::Other, "before\n"}, {Who::Begin, ""}, {Who::Other, "x"}},
         "before\nx"},
    };
    for (const auto& c : cases) {
        FILE* file = std::tmpfile();
        const int fd = ::fileno(file);
        const int others = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(others, 0);
        ASSERT_EQ(::fcntl(fd, F_SETFL, O_APPEND), 0);
        WrittenTail tail;
        for (const auto& step : c.steps) {
            if (step.who == Who::Begin) {
                tail.Begin(::lseek(fd, 0, SEEK_END));
                continue;
            }
            if (step.who != Who::Other) {
                tail.Writing(step.bytes.size());
            }
            if (step.who == Who::OursAnnounced) {
                continue;
            }
            ASSERT_EQ(::write(step.who == Who::Other ? others : fd, step.bytes.data(), step.bytes.size()),
                      static_cast<ssize_t>(step.bytes.size()));
            if (step.who == Who::Ours) {
                tail.Wrote(::lseek(fd, 0, SEEK_CUR), step.bytes.size());
            }
        }
        CutBackTail(fd, tail);
        std::string left(64, '\0');
        left.resize(static_cast<std::size_t>(::pread(fd, left.data(), left.size(), 0)));
        EXPECT_EQ(left, c.left) << c.name;
        ::close(others);
        std::fclose(file);
    }
}

}  // namespace
