#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cipher/cbc_envelope.h"
#include "cli/interrupt_cleanup.h"
#include "codec/symbol_stream.h"
#include "codec/text_place.h"
#include "codec/utf8_conversion.h"
#include "system/descriptor.h"

namespace veilscript::cli {

// Large reads keep system calls and per-call overhead out of the inner loops.
inline constexpr std::size_t kReadPieceSize = 256 * 1024;

// Room for bytes that is not cleared first. A page of it costs nothing until it is written, so a
// short input touches only the first page of buffers sized for long ones: most runs of the tool
// are a short code, and clearing megabytes of buffers cost them more than their work.
class RawBuffer {
public:
    explicit RawBuffer(std::size_t size) : bytes_(new char[size]), size_(size) {}

    char* data() { return bytes_.get(); }
    const char* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

class OutputWriter;
struct WrittenTail;

// A stage that makes bytes on request.
class Producer {
public:
    virtual ~Producer() = default;
    // Fills 1 ... capacity bytes, or returns 0 at the end (also after a failure).
    virtual std::size_t Produce(char* buffer, std::size_t capacity) = 0;
};

// A stage that takes bytes as they come.
class Consumer {
public:
    virtual ~Consumer() = default;
    virtual void Consume(const char* data, std::size_t size) = 0;
    virtual void Finish() = 0;
};

// An input file, or standard input for "-"; it produces the file's bytes as they stand.
class InputFile : public Producer {
public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Open(const std::string& path);
    // Fills up to capacity bytes; 0 at the end or after a failure, also the writer's.
    std::size_t Read(char* buffer, std::size_t capacity);
    std::size_t Produce(char* buffer, std::size_t capacity) override { return Read(buffer, capacity); }
    // Reading ends once the writer has failed: nothing more could reach the output.
    void EndWhenFailed(const OutputWriter& writer) { writer_ = &writer; }

    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }
    int Fd() const { return fd_; }
    // Size of a regular file; nothing for pipes and terminals.
    std::optional<std::uint64_t> RegularFileSize() const { return regularFileSize_; }

private:
    int fd_ = -1;
    Descriptor opened_;  // a named file, not standard input
    int error_ = 0;
    std::optional<std::uint64_t> regularFileSize_;
    const OutputWriter* writer_ = nullptr;
};

// Buffered writer to a descriptor, which consumes bytes as they stand; remembers the first
// failure and then drops everything.
class OutputWriter : public Consumer {
public:
    static constexpr std::size_t kBufferSize = 1024 * 1024;

    explicit OutputWriter(int fd) : fd_(fd), buffer_(kBufferSize) {}
    // For a file that will be synced to disk at the end: every full buffer is sent on its way to
    // the disk as soon as it is written, so that the final sync finds less to wait for. (Syncing
    // along the way on a thread of its own gained nothing measurable on a real disk.)
    void WriteBackEarly() { writeBackEarly_ = true; }
    // For a regular file written through: each write is recorded, so that a failure can take
    // back what this run wrote.
    void TrackTail(WrittenTail* tail) { tail_ = tail; }

    void Write(const char* data, std::size_t size);
    void Consume(const char* data, std::size_t size) override { Write(data, size); }
    // Room for at most kBufferSize bytes at the end of the buffer, written out by Commit.
    char* Reserve(std::size_t size);
    void Commit(std::size_t size) { used_ += size; }
    void Flush();
    // The end of the data path leaves the buffer to Flush, which the run calls once it has judged
    // what it read: a refused input is told as such even when writing would fail too.
    void Finish() override {}

    // Safe from any thread: the writer may run on a worker while the reader asks.
    bool Failed() const { return error_.load(std::memory_order_relaxed) != 0; }
    int Error() const { return error_.load(std::memory_order_relaxed); }

private:
    int fd_;
    RawBuffer buffer_;
    std::size_t used_ = 0;
    std::atomic<int> error_{0};
    bool writeBackEarly_ = false;
    WrittenTail* tail_ = nullptr;
    std::uint64_t written_ = 0;
};

// The input read in large pieces and turned into fewer or more bytes by a converter that may
// refuse what it reads; then the refused place is found in the piece it stands in. The place
// counts lines and columns as a text or as a code counts them.
class ConvertingProducer : public Producer {
public:
    std::size_t Produce(char* buffer, std::size_t capacity) final;
    // Where the refused character stands, once the converter has refused one.
    TextPosition::Place RefusedPlace() const { return refusedPlace_; }

protected:
    ConvertingProducer(InputFile& input, std::size_t pieceSize, bool codePlaces)
        : input_(input), raw_(pieceSize), position_(codePlaces) {}
    // How much may be read for a buffer of capacity (at least 2) bytes.
    virtual std::size_t InputFor(std::size_t capacity) const = 0;
    virtual std::size_t Convert(const char* input, std::size_t size, char* output) = 0;
    virtual std::size_t Close(char* output) = 0;
    virtual bool Refused() const = 0;
    // From the start of the input.
    virtual std::uint64_t RefusedOffset() const = 0;
    // Once the refusal's place is known.
    virtual void OnRefused() {}

    InputFile& input_;

private:
    void NoteRefusal(std::size_t size);

    RawBuffer raw_;
    TextPosition position_;
    TextPosition::Place refusedPlace_;
    bool finished_ = false;
};

// UTF-8 text in, 8-bit text out.
class TextProducer : public ConvertingProducer {
public:
    TextProducer(InputFile& input, bool expandBareLineFeeds)
        : ConvertingProducer(input, kReadPieceSize, false), converter_(expandBareLineFeeds) {}
    const Utf8ToAnsiConverter& Converter() const { return converter_; }

private:
    // Each input byte gives at most two output bytes.
    std::size_t InputFor(std::size_t capacity) const override { return capacity / 2; }
    std::size_t Convert(const char* input, std::size_t size, char* output) override {
        return converter_.Convert(input, size, output);
    }
    std::size_t Close(char* output) override { return converter_.Finish(output); }
    bool Refused() const override { return converter_.Problem() != TextProblem::None; }
    std::uint64_t RefusedOffset() const override { return converter_.ProblemStart(); }

    Utf8ToAnsiConverter converter_;
};

// Code text in, the bytes it stands for out.
class CodeProducer : public ConvertingProducer {
public:
    CodeProducer(InputFile& input, Alphabet alphabet)
        : ConvertingProducer(input, 2 * kReadPieceSize, true), decoder_(alphabet), guess_(alphabet) {}
    const SymbolDecoder& Decoder() const { return decoder_; }
    // What the first illegal character is, once the decoder has found one: a character, or a
    // byte that is not UTF-8.
    std::optional<char32_t> IllegalCharacter() const { return illegalCharacter_; }
    unsigned char IllegalByte() const { return illegalByte_; }
    // Once refused: the item of the one other alphabet that holds every symbol of the code, as
    // far as it was read (a regular file to its end, within a limit).
    std::optional<int> OtherAlphabetItem() const { return guess_.OtherItem(); }

private:
    // Two symbols make one byte; one more byte of room for a lone last symbol.
    std::size_t InputFor(std::size_t capacity) const override { return 2 * (capacity - 1); }
    std::size_t Convert(const char* input, std::size_t size, char* output) override {
        // Ends at the first symbol of a code of the chosen alphabet.
        if (!guess_.RuledOut()) {
            guess_.FeedUtf8(std::string_view(input, size));
        }
        return decoder_.Decode(input, size, output);
    }
    std::size_t Close(char* output) override { return decoder_.Finish(output); }
    bool Refused() const override { return decoder_.FoundIllegal(); }
    std::uint64_t RefusedOffset() const override { return decoder_.IllegalOffset(); }
    void OnRefused() override;
    void LookAtTheRest();

    SymbolDecoder decoder_;
    AlphabetGuess guess_;
    std::optional<char32_t> illegalCharacter_;
    unsigned char illegalByte_ = 0;
};

// Bytes in, at most perByte times as many and extra more out, straight into the writer's buffer,
// in pieces that fit it.
class ConvertingConsumer : public Consumer {
public:
    void Consume(const char* data, std::size_t size) final;
    void Finish() override {}

protected:
    ConvertingConsumer(OutputWriter& output, std::size_t perByte, std::size_t extra)
        : output_(output),
          perByte_(perByte),
          extra_(extra),
          piece_((OutputWriter::kBufferSize - extra) / perByte) {}
    virtual std::size_t Convert(const char* input, std::size_t size, char* output) = 0;

    OutputWriter& output_;

private:
    std::size_t perByte_;
    std::size_t extra_;
    std::size_t piece_;
};

// Bytes in, symbols out.
class SymbolConsumer : public ConvertingConsumer {
public:
    SymbolConsumer(OutputWriter& output, Alphabet alphabet)
        : ConvertingConsumer(output, 2, 0), encoder_(alphabet) {}

private:
    std::size_t Convert(const char* input, std::size_t size, char* output) override {
        encoder_.Encode(input, size, output);
        return 2 * size;
    }

    SymbolEncoder encoder_;
};

// 8-bit text in, UTF-8 out.
class TextConsumer : public ConvertingConsumer {
public:
    TextConsumer(OutputWriter& output, bool collapseCarriageReturnLineFeeds)
        : ConvertingConsumer(output, 2, 1), converter_(collapseCarriageReturnLineFeeds) {}
    void Finish() override { output_.Commit(converter_.Finish(output_.Reserve(1))); }

private:
    std::size_t Convert(const char* input, std::size_t size, char* output) override {
        return converter_.Convert(input, size, output);
    }

    AnsiToUtf8Converter converter_;
};

// 8-bit text in, UTF-8 out for a terminal, where bytes are commands too: a decoded code could
// otherwise move the cursor, rewrite the screen or retitle the window. Control characters other
// than tab and line breaks (C0, DEL and C1) are shown as \xHH instead (four bytes for one); CR LF
// and a lone CR, which would let later text overwrite a line unseen, become LF.
class TerminalTextConsumer : public ConvertingConsumer {
public:
    explicit TerminalTextConsumer(OutputWriter& output) : ConvertingConsumer(output, 4, 1) {}
    void Finish() override;

    // Whether any character was shown escaped.
    bool Escaped() const { return escaped_; }
    // Whether the last character written ended a line (or nothing was written).
    bool AtLineStart() const { return atLineStart_; }

private:
    std::size_t Convert(const char* input, std::size_t size, char* output) override;

    bool heldCarriageReturn_ = false;
    bool escaped_ = false;
    bool atLineStart_ = true;
};

// Hands what it is given, in blocks, to another consumer on a thread of its own, so that the
// encoding and writing of one block overlap the making of the next: the data path's one writer
// thread, kept because it pays (256 MiB encrypted to a file on a disk: 0.58 s, against 0.68 s
// without). A few blocks at most are in flight, which bounds the memory. The thread and the
// blocks beyond the first are made only when the first block is full: an input smaller than a
// block is passed on in Finish, on the caller's thread, which is cheaper than starting one. While
// the thread runs, the fatal signals go to it alone, so that their undo never runs beside a write.
class BackgroundConsumer : public Consumer {
public:
    static constexpr std::size_t kBlockSize = 1024 * 1024;
    static constexpr std::size_t kBlocksInFlight = 4;

    explicit BackgroundConsumer(Consumer& inner);
    BackgroundConsumer(const BackgroundConsumer&) = delete;
    BackgroundConsumer& operator=(const BackgroundConsumer&) = delete;
    ~BackgroundConsumer() override;

    void Consume(const char* data, std::size_t size) override;
    // Passes on the last block and the inner consumer's Finish, and waits for both.
    void Finish() override;

private:
    struct Block {
        std::unique_ptr<RawBuffer> bytes;
        std::size_t used = 0;
    };

    static Block NewBlock() { return Block{std::make_unique<RawBuffer>(kBlockSize), 0}; }
    void StartWorker();
    void HandOver();
    void Work();

    Consumer& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> idle_;
    std::deque<Block> full_;
    bool closed_ = false;
    Block current_;
    std::optional<FatalSignalsHeldBack> heldBack_;
    std::thread worker_;
};

// The data path's one loop: the producer's bytes (read, and made 8-bit from text or code),
// through the envelope filter when there is one (its closing bytes last), into the consumer
// (symbols, text or raw bytes for the writer), in large pieces. Decryption tells whether the
// envelope was whole.
void Pump(Producer& producer, Consumer& consumer);
void Pump(Producer& producer, EnvelopeEncryptor& encryptor, Consumer& consumer);
EnvelopeStatus Pump(Producer& producer, EnvelopeDecryptor& decryptor, Consumer& consumer);

}  // namespace veilscript::cli
