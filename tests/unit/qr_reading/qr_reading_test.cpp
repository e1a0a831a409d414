// Reading QR codes back: all of a code or none of it, pictures light on dark, and compressed
// pictures unpacked only so far.
#include "qr/qr_reading.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cctype>
#include <string>
#include <vector>

#include "codec/text_codec.h"
#include "messages/interface_language.h"
#include "qr/code_qr.h"
#include "qr/gzip_inflate.h"

namespace veilscript {
namespace {

// The refusal messages are compared word for word, so the language is fixed for the test and the
// setting cleared afterwards for the tests that follow in the same process.
class QrReadingInEnglish : public ::testing::Test {
protected:
    void SetUp() override { SetInterfaceArguments({"/ENGLISH"}); }
    void TearDown() override { SetInterfaceArguments({}); }
};

// An index and size of -1 mark a symbol that stands alone, outside any sequence of parts.
QrSymbolRead Whole(std::string text) { return QrSymbolRead{std::move(text), -1, -1, {}}; }
// The index counts from 0 while the messages count from 1: index 0 of size 2 is reported as "Part
// 1 of 2". Parts built without an id share "7" and so belong to one sequence.
QrSymbolRead Part(std::string text, int index, int size, std::string id = "7") {
    return QrSymbolRead{std::move(text), index, size, std::move(id)};
}

// One row of the table: what is shown to the assembly, and what the last picture must give.
struct AssemblyCase {
    const char* name;
    std::vector<std::vector<QrSymbolRead>> pictures;  // read one after another
    QrReadRefusal refusal;                            // of the last
    std::u16string code;
    std::string message;
};

class QrCodeAssemblyTest : public QrReadingInEnglish, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(QrCodeAssemblyTest, TakesAllOfACodeOrNoneOfIt) {
    const AssemblyCase& test = GetParam();
    // The same assembly takes all the pictures of a case, so parts add up across them. The reading
    // is overwritten each time, and what earlier pictures gave is not checked.
    QrCodeAssembly assembly;
    QrReading reading;
    for (const std::vector<QrSymbolRead>& picture : test.pictures)
        reading = assembly.take(picture, kAlphabetLetters);
    EXPECT_EQ(reading.refusal, test.refusal);
    EXPECT_EQ(reading.code, test.code);
    // On success the message has to be empty, so a case without a refusal checks that no text is
    // left over.
    EXPECT_EQ(QrReadRefusalMessage(reading), test.message);
}

// The braces carry meaning: {{A, B}} is one picture with two symbols, {{A}, {B}} is two pictures
// read in turn, and {{}} is one picture without symbols. Two sequences within one picture are
// refused as several codes, while a new sequence or a whole code in a later picture discards the
// parts held so far. Joined parts are checked as one text, so a bad part shows up once the
// sequence is complete.
INSTANTIATE_TEST_SUITE_P(
    Pictures, QrCodeAssemblyTest,
    ::testing::Values(
        AssemblyCase{"one code", {{Whole("NHNJ")}}, QrReadRefusal::None, u"NHNJ", ""},
        AssemblyCase{"nothing", {{}}, QrReadRefusal::NoSymbol, u"", "No QR code could be read in the image."},
        AssemblyCase{"two codes",
                     {{Whole("NHNJ"), Whole("NKNL")}},
                     QrReadRefusal::SeveralCodes,
                     u"",
                     "The picture holds several QR codes: read a picture of only one."},
        AssemblyCase{"a code and a part",
                     {{Whole("NHNJ"), Part("NK", 0, 2)}},
                     QrReadRefusal::SeveralCodes,
                     u"",
                     "The picture holds several QR codes: read a picture of only one."},
        AssemblyCase{"parts of two sequences",
                     {{Part("NH", 0, 2, "1"), Part("NJ", 0, 2, "2")}},
                     QrReadRefusal::SeveralCodes,
                     u"",
                     "The picture holds several QR codes: read a picture of only one."},
        AssemblyCase{"blanks",
                     {{Whole(" \t\r\n")}},
                     QrReadRefusal::OnlyBlanks,
                     u"",
                     "The QR code holds no code, only blanks."},
        AssemblyCase{"empty",
                     {{Whole("")}},
                     QrReadRefusal::OnlyBlanks,
                     u"",
                     "The QR code holds no code, only blanks."},
        AssemblyCase{"a web address",
                     {{Whole("https://example.org/")}},
                     QrReadRefusal::NotACode,
                     u"",
                     "The text contains illegal characters for this encoding."},
        AssemblyCase{"part 1 of 2",
                     {{Part("NHNJ", 0, 2)}},
                     QrReadRefusal::PartsMissing,
                     u"",
                     "Part 1 of 2 read: read part 2 too."},
        AssemblyCase{"part 2 of 3",
                     {{Part("NHNJ", 1, 3)}},
                     QrReadRefusal::PartsMissing,
                     u"",
                     "Part 2 of 3 read: read parts 1, 3 too."},
        AssemblyCase{"parts 1 and 3 of 3",
                     {{Part("NH", 0, 3)}, {Part("NL", 2, 3)}},
                     QrReadRefusal::PartsMissing,
                     u"",
                     "Parts 1, 3 of 3 read: read part 2 too."},
        AssemblyCase{"parts 1 and 2 of 4",
                     {{Part("NH", 0, 4), Part("NJ", 1, 4)}},
                     QrReadRefusal::PartsMissing,
                     u"",
                     "Parts 1, 2 of 4 read: read parts 3, 4 too."},
        AssemblyCase{"both parts at once",
                     {{Part("NJNK", 1, 2), Part("NHNH", 0, 2)}},
                     QrReadRefusal::None,
                     u"NHNHNJNK",
                     ""},
        AssemblyCase{"three parts over three pictures",
                     {{Part("NL", 2, 3)}, {Part("NH", 0, 3)}, {Part("NJ", 1, 3)}},
                     QrReadRefusal::None,
                     u"NHNJNL",
                     ""},
        AssemblyCase{"a part read twice",
                     {{Part("NH", 0, 2)}, {Part("NH", 0, 2)}},
                     QrReadRefusal::PartsMissing,
                     u"",
                     "Part 1 of 2 read: read part 2 too."},
        AssemblyCase{"another sequence starts over",
                     {{Part("NH", 0, 2, "1")}, {Part("NJ", 1, 2, "2")}},
                     QrReadRefusal::PartsMissing,
                     u"",
                     "Part 2 of 2 read: read part 1 too."},
        AssemblyCase{"a whole code starts over",
                     {{Part("NH", 0, 2)}, {Whole("NKNK")}, {Part("NJ", 1, 2)}},
                     QrReadRefusal::PartsMissing,
                     u"",
                     "Part 2 of 2 read: read part 1 too."},
        AssemblyCase{"parts that make no code",
                     {{Part("NH", 0, 2), Part("xyz", 1, 2)}},
                     QrReadRefusal::NotACode,
                     u"",
                     "The text contains illegal characters for this encoding."},
        AssemblyCase{"a code of another alphabet",
                     {{Whole("0A1B 2C")}},
                     QrReadRefusal::NotACode,
                     u"",
                     "The text contains illegal characters for this encoding. The code is in ENCODING_HEX: "
                     "choose that encoding."},
        AssemblyCase{"a code of two alphabets",
                     {{Whole("0A1BZ2C")}},
                     QrReadRefusal::NotACode,
                     u"",
                     "The text contains illegal characters for this encoding."}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) {
        // GoogleTest accepts letters, digits and underscores in these names, so "part 1 of 2"
        // becomes part_1_of_2. Two case names that differ just in punctuation would clash.
        std::string name;
        for (const char* c = info.param.name; *c != '\0'; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Without the reset, parts of a finished code would still be held when the next picture is read.
TEST_F(QrReadingInEnglish, AssemblyIsEmptyAgainOnceACodeIsWhole) {
    QrCodeAssembly assembly;
    EXPECT_FALSE(assembly.collecting());
    assembly.take({Part("NH", 0, 2)}, kAlphabetLetters);
    EXPECT_TRUE(assembly.collecting());
    // The second part completes the sequence, so this call returns the joined code and empties the
    // assembly.
    EXPECT_EQ(assembly.take({Part("NJ", 1, 2)}, kAlphabetLetters).code, u"NHNJ");
    EXPECT_FALSE(assembly.collecting());
}

// A symbol drawn as grey pixels, light on dark or dark on light.
std::vector<std::uint8_t> Drawn(const QrSymbol& symbol, int scale, bool negative, int& side) {
    // The picture is square, and its side in pixels goes back to the caller, who needs it to read
    // the buffer.
    side = (symbol.size + 2 * kQrQuietZone) * scale;
    // The whole picture starts in the light colour, which is 0 when negative, so the quiet zone is
    // inverted along with the modules.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side, negative ? 0 : 255);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Dividing before subtracting matters: integer division rounds toward zero, so
            // subtracting first would draw the last quiet pixels as module 0. This way they give a
            // negative index, which the test below rejects.
            const int mx = x / scale - kQrQuietZone;
            const int my = y / scale - kQrQuietZone;
            const bool dark =
                mx >= 0 && my >= 0 && mx < symbol.size && my < symbol.size && symbol.Dark(mx, my);
            if (dark) pixels[static_cast<std::size_t>(y) * side + x] = negative ? 255 : 0;
        }
    }
    return pixels;
}

TEST_F(QrReadingInEnglish, ReadsDarkOnLightAndLightOnDark) {
    const CodeQr made = MakeCodeQr(u"NHNJNKNLNMNN", kAlphabetLetters);
    // Without a symbol there is nothing to draw, so a refusal ends the test here.
    ASSERT_EQ(made.refusal, QrRefusal::None);
    for (const bool negative : {false, true}) {
        int side = 0;
        const std::vector<std::uint8_t> pixels = Drawn(made.symbol, 4, negative, side);
        // The rows lie without padding and the picture is square, so side serves for all three
        // size arguments.
        const QrReading reading = ReadCodeQr(pixels.data(), side, side, side, kAlphabetLetters);
        EXPECT_EQ(reading.refusal, QrReadRefusal::None) << negative;
        EXPECT_EQ(reading.code, u"NHNJNKNLNMNN") << negative;
    }
    // A null picture gives an empty list even when its stated size is not zero.
    EXPECT_TRUE(ReadQrSymbols(nullptr, 10, 10, 10, QrSearch::Quick).empty());
}

// Packs the text as one gzip member in a single deflate call.
std::string Gzip(const std::string& plain) {
    z_stream stream{};
    // Window bits of 15 ask for the largest window, and the added 16 makes zlib write a gzip
    // header and trailer instead of its own.
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // The buffer must hold the entire result, since deflate is called once and has to reach
    // Z_STREAM_END. The surplus is cut off below.
    std::string packed(deflateBound(&stream, plain.size()) + 64, '\0');
    // zlib's input pointer is not const by default, but deflate does not write through it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

TEST(GzipInflate, UnpacksUpToItsBoundAndNoFurther) {
    const std::string plain(100000, 'a');
    const std::string packed = Gzip(plain);
    ASSERT_TRUE(IsGzip(packed));
    EXPECT_FALSE(IsGzip(plain));

    // The bound is inclusive: 100000 bytes fit a bound of 100000, while 99999 is refused.
    const Inflated whole = InflateGzip(packed, plain.size());
    EXPECT_EQ(whole.status, InflateStatus::Done);
    EXPECT_EQ(whole.bytes, plain);
    const Inflated over = InflateGzip(packed, plain.size() - 1);
    EXPECT_EQ(over.status, InflateStatus::TooLarge);
    // A refused input hands out no partial result.
    EXPECT_TRUE(over.bytes.empty());

    // Members one after another, as gzip writes them.
    const Inflated two = InflateGzip(packed + Gzip("bc"), plain.size() + 2);
    // The bound covers all members together, hence the two extra bytes for "bc".
    EXPECT_EQ(two.status, InflateStatus::Done);
    EXPECT_EQ(two.bytes, plain + "bc");

    // Cut off halfway, followed by bytes that are no member, a gzip header with no valid data
    // behind it, and empty input. The third needs its length of 11 spelled out, because a plain
    // literal would end at the zero byte.
    for (const std::string& damaged : {packed.substr(0, packed.size() / 2), packed + "garbage",
                                       std::string("\x1F\x8B\x08\x00garbage", 11), std::string()}) {
        // The bound of 1 MiB lies well above the 100000 bytes of plain text, so the size cannot be
        // what causes the refusal.
        EXPECT_EQ(InflateGzip(damaged, 1 << 20).status, InflateStatus::Damaged) << damaged.size();
    }
}

// A bomb: 1 GB of zeros in about a megabyte, refused after 8 MB came out.
TEST(GzipInflate, ABombStopsAtTheBound) {
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // One block of 1 MiB is fed 1024 times, so the gigabyte never has to be in memory at once.
    const std::string zeros(1 << 20, '\0');
    std::string packed;
    char out[1 << 16];
    for (int chunk = 0; chunk < 1024; ++chunk) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(zeros.size());
        // A full output buffer may mean that more is waiting, so deflate is called again until it
        // leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            // Z_FINISH comes with the last block alone; sent earlier, it would end the stream
            // there.
            deflate(&stream, chunk == 1023 ? Z_FINISH : Z_NO_FLUSH);
            // Just the bytes written in this round count; the rest of the buffer is left from
            // earlier rounds.
            packed.append(out, sizeof out - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    // Checks the test's own input: under 2 MiB packed, it is far smaller than the 8 MiB bound, so
    // the refusal comes from what it unpacks to.
    EXPECT_LT(packed.size(), 2u << 20);
    EXPECT_EQ(InflateGzip(packed, 8 << 20).status, InflateStatus::TooLarge);
}

}  // namespace
}  // namespace veilscript
