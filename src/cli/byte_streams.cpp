/*
 * Moves bytes from an input descriptor to an output one: Pump pulls pieces from a Producer, sends
 * them through an envelope filter if there is one, and pushes the result into a Consumer. Read and
 * write errors and refused characters are kept in the stages, so the caller asks each stage
 * afterwards; a 0 from Produce alone does not tell the end from a failure. Finish follows the last
 * piece, but the writer's remaining buffer goes out only with Flush. When BackgroundConsumer puts
 * the writing on a worker, the writer's atomic error lets the reading side notice a failure and
 * stop.
 */
#include "cli/byte_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "cli/interrupt_cleanup.h"
#include "cli/output_target.h"

namespace veilscript::cli {

bool InputFile::Open(const std::string& path) {
    if (path == "-") {
        if (WasClosedAtStart(STDIN_FILENO)) {
            error_ = EBADF;
            return false;
        }
        fd_ = STDIN_FILENO;
    } else {
        opened_ = Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!opened_.Valid()) {
            error_ = errno;
            return false;
        }
        fd_ = opened_.Get();
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0) {
        error_ = errno;
        return false;
    }
    // Opening a directory for reading succeeds and only the read would fail, so it is refused
    // here.
    if (S_ISDIR(status.st_mode)) {
        error_ = EISDIR;
        return false;
    }
    // /dev/stdin and its kin when standard input was closed at start.
    if (IsClosedAtStartStandIn(status)) {
        error_ = EBADF;
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        // Standard input may be a file already partly read: at position 300 of 1000 bytes, 700 are
        // left to count. A position past the end is capped to the size, which gives 0 and not a
        // negative difference.
        const off_t position = ::lseek(fd_, 0, SEEK_CUR);
        const off_t start = position < 0 ? 0 : std::min(position, status.st_size);
        regularFileSize_ = static_cast<std::uint64_t>(status.st_size - start);
        // The whole file is read once from start to end.
        ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
    }
    return true;
}

std::size_t InputFile::Read(char* buffer, std::size_t capacity) {
    if (error_ != 0 || (writer_ != nullptr && writer_->Failed())) {
        return 0;
    }
    std::size_t filled = 0;
    while (filled < capacity) {
        const ssize_t got = ::read(fd_, buffer + filled, capacity - filled);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            // A pipe or terminal delivers what it has; waiting for a full piece would stall
            // interactive use.
            if (!regularFileSize_) {
                break;
            }
            continue;
        }
        if (got == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        error_ = errno;
        // Bytes read earlier in this call are given up as well; Failed() tells this 0 from the end
        // of the input.
        return 0;
    }
    return filled;
}

// Empties the buffer in as many writes as it takes. After a failure the loop no longer runs but
// used_ still returns to 0, so callers can go on writing and their bytes are dropped.
void OutputWriter::Flush() {
    std::size_t done = 0;
    while (done < used_ && error_ == 0) {
        // Recorded before the write: a signal may end the run before the write is recorded.
        if (tail_ != nullptr) {
            tail_->Writing(used_ - done);
        }
        const ssize_t written = ::write(fd_, buffer_.data() + done, used_ - done);
        // Kept at once, because the tail's call below could change errno.
        const int writeError = errno;
        if (written >= 0) {
            done += static_cast<std::size_t>(written);
            if (tail_ != nullptr) {
                tail_->Wrote(::lseek(fd_, 0, SEEK_CUR), static_cast<std::size_t>(written));
            }
            continue;
        }
        if (tail_ != nullptr) {
            tail_->WroteNothing();
        }
        // An interrupted write leaves error_ at 0, so the loop tries the same bytes again.
        if (writeError != EINTR) {
            error_ = writeError;
        }
    }
    // written_ serves as the file offset, so this suits an output written from its very start. The
    // call only starts the write-back and makes nothing durable, so its result is not looked at.
    if (writeBackEarly_ && done > 0) {
        ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(done), SYNC_FILE_RANGE_WRITE);
    }
    written_ += done;
    used_ = 0;
}

// The size must not exceed kBufferSize, since a flush empties the buffer but does not enlarge it.
// The room counts as written only after Commit, and the pointer should not be kept past the next
// Reserve or Flush.
char* OutputWriter::Reserve(std::size_t size) {
    if (used_ + size > buffer_.size()) {
        Flush();
    }
    return buffer_.data() + used_;
}

// From an empty buffer, 2.5 MiB goes in as pieces of 1, 1 and 0.5 MiB; the second and third each
// cause a flush, and the last half stays in the buffer.
void OutputWriter::Write(const char* data, std::size_t size) {
    while (size > 0) {
        const std::size_t piece = std::min(size, kBufferSize);
        std::memcpy(Reserve(piece), data, piece);
        Commit(piece);
        data += piece;
        size -= piece;
    }
}

std::size_t ConvertingProducer::Produce(char* buffer, std::size_t capacity) {
    // With a capacity of 1 both kinds of producer would ask for 0 input bytes (1 / 2 and 2 * (1 -
    // 1)), and that empty read would pass for the end.
    if (capacity < 2) {
        return 0;
    }
    const std::size_t want = std::min(raw_.size(), InputFor(capacity));
    // A piece may convert to nothing, and returning 0 for it would end the pump, so reading goes
    // on until there are bytes to give or the input ends.
    while (!finished_) {
        const std::size_t got = input_.Read(raw_.data(), want);
        if (got == 0) {
            finished_ = true;
            const std::size_t last = Close(buffer);
            // The converter may refuse only at the close. By then position_ has passed all the
            // input, so there is no piece left to search and the size is 0.
            if (Refused()) {
                NoteRefusal(0);
            }
            return last;
        }
        const std::size_t made = Convert(raw_.data(), got, buffer);
        if (Refused()) {
            NoteRefusal(got);
            finished_ = true;
            return 0;
        }
        // Advanced only over accepted pieces: after a refusal position_ still stands at the start
        // of the piece in raw_, where the place is looked for.
        position_.Advance(raw_.data(), got);
        if (made > 0) {
            return made;
        }
    }
    return 0;
}

void ConvertingProducer::NoteRefusal(std::size_t size) {
    refusedPlace_ = position_.Locate(RefusedOffset(), raw_.data(), size);
    OnRefused();
}

void CodeProducer::OnRefused() {
    // A character cut by the end of a piece is completed from the input, which is read no
    // further anyway.
    std::array<char, 4> bytes{};
    const std::string_view seen = decoder_.IllegalBytes();
    std::size_t have = std::min(seen.size(), bytes.size());
    std::memcpy(bytes.data(), seen.data(), have);
    // If the piece ended after the bytes E2 82 of a three-byte character, two are at hand and one
    // more is read.
    const std::size_t length = have > 0 ? Utf8SequenceLength(bytes[0]) : 0;
    while (have < length) {
        const std::size_t got = input_.Read(bytes.data() + have, length - have);
        if (got == 0) {
            break;
        }
        // Convert feeds the guess its pieces, but bytes read here go past Convert and have to be
        // fed separately, or the guess would miss part of the code.
        if (!guess_.RuledOut()) {
            guess_.FeedUtf8(std::string_view(bytes.data() + have, got));
        }
        have += got;
    }
    illegalCharacter_ = FirstUtf8Character(std::string_view(bytes.data(), have));
    illegalByte_ = static_cast<unsigned char>(bytes[0]);
    LookAtTheRest();
}

// A code of another alphabet is told as such only when all of it is: a regular file is read on to
// its end for that, within a limit. A pipe or a terminal is not: it may never end, and the tool
// refuses at once; what was read of it tells.
void CodeProducer::LookAtTheRest() {
    constexpr std::uint64_t kLookAhead = 64 << 20;
    if (!input_.RegularFileSize()) {
        return;
    }
    std::vector<char> piece(kReadPieceSize);
    std::uint64_t looked = 0;
    while (!guess_.RuledOut()) {
        const std::size_t got = input_.Read(piece.data(), piece.size());
        if (got == 0) {
            return;
        }
        // Counts only what is read here, not the part of the file before the refusal.
        looked += got;
        if (looked > kLookAhead) {
            // Too long to tell for sure.
            guess_.FeedUtf8("\x80");
            return;
        }
        guess_.FeedUtf8(std::string_view(piece.data(), got));
    }
}

void ConvertingConsumer::Consume(const char* data, std::size_t size) {
    while (size > 0) {
        // piece_ is what still fits at the worst growth: for the terminal (1048576 - 1) / 4 =
        // 262143 bytes, which need at most 1048573. Only what Convert really made is committed.
        const std::size_t piece = std::min(size, piece_);
        output_.Commit(Convert(data, piece, output_.Reserve(perByte_ * piece + extra_)));
        data += piece;
        size -= piece;
    }
}

std::size_t TerminalTextConsumer::Convert(const char* input, std::size_t size, char* output) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char* out = output;
    for (std::size_t i = 0; i < size; ++i) {
        // Unsigned, so that the comparisons and shifts hold from 0x80 up. The byte 0xE9, for
        // example, becomes the UTF-8 pair C3 A9.
        const auto byte = static_cast<std::uint8_t>(input[i]);
        // A CR waits for the next byte, which may come in a later call, so that CR LF split
        // between pieces still gives one LF. The released LF is the one extra byte of room this
        // class asks for.
        if (heldCarriageReturn_) {
            heldCarriageReturn_ = false;
            *out++ = '\n';
            if (byte == '\n') {
                continue;
            }
        }
        if (byte == '\r') {
            heldCarriageReturn_ = true;
        } else if (byte == '\t' || byte == '\n' || (byte >= 0x20 && byte < 0x7F)) {
            *out++ = static_cast<char>(byte);
        } else if (byte < 0xA0) {
            *out++ = '\\';
            *out++ = 'x';
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 15];
            escaped_ = true;
        } else {
            *out++ = static_cast<char>(0xC0 | (byte >> 6));
            *out++ = static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    // A piece that is just a held CR writes nothing, and the earlier answer then stands.
    if (out != output) {
        atLineStart_ = out[-1] == '\n';
    }
    return static_cast<std::size_t>(out - output);
}

void TerminalTextConsumer::Finish() {
    if (heldCarriageReturn_) {
        heldCarriageReturn_ = false;
        output_.Write("\n", 1);
        atLineStart_ = true;
    }
}

BackgroundConsumer::BackgroundConsumer(Consumer& inner) : inner_(inner), current_(NewBlock()) {}

BackgroundConsumer::~BackgroundConsumer() {
    // True only if Finish did not run, as when an exception unwinds. Destroying a running
    // std::thread would end the program, and the worker still uses the members and inner_, so it
    // is joined first. Blocks already handed over are consumed; a partly filled current_ is not.
    if (worker_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
        worker_.join();
        heldBack_.reset();
    }
}

void BackgroundConsumer::Consume(const char* data, std::size_t size) {
    while (size > 0) {
        const std::size_t piece = std::min(size, kBlockSize - current_.used);
        std::memcpy(current_.bytes->data() + current_.used, data, piece);
        current_.used += piece;
        data += piece;
        size -= piece;
        // Handing over at once leaves room in current_ for the next call; with a full block the
        // piece would be 0 and the loop would never end.
        if (current_.used == kBlockSize) {
            HandOver();
        }
    }
}

void BackgroundConsumer::StartWorker() {
    // Starts at 1 because current_ is the first block; three more make the four allowed.
    for (std::size_t i = 1; i < kBlocksInFlight; ++i) {
        idle_.push_back(NewBlock());
    }
    // Set up before the thread starts and undone only after it is joined, so that the hold covers
    // the worker's whole life.
    heldBack_.emplace();
    worker_ = std::thread([this] {
        TakeFatalSignals();
        Work();
    });
}

void BackgroundConsumer::HandOver() {
    if (!worker_.joinable()) {
        StartWorker();
    }
    std::unique_lock lock(mutex_);
    full_.push_back(std::move(current_));
    changed_.notify_all();
    // Blocks the caller while the other three blocks are queued or being consumed. The wait
    // releases the mutex, so the worker can give one back; current_ has lost its bytes by the move
    // and must get new ones before the next Consume.
    changed_.wait(lock, [this] { return !idle_.empty(); });
    current_ = std::move(idle_.front());
    idle_.pop_front();
    current_.used = 0;
}

// Has to be the last call: with a worker, current_ may have given its block away and the thread is
// gone afterwards.
void BackgroundConsumer::Finish() {
    if (!worker_.joinable()) {
        inner_.Consume(current_.bytes->data(), current_.used);
        current_.used = 0;
        inner_.Finish();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (current_.used > 0) {
            full_.push_back(std::move(current_));
        }
        // Changed under the mutex, so that the worker cannot miss it between testing the condition
        // and going to sleep.
        closed_ = true;
    }
    changed_.notify_all();
    worker_.join();
    heldBack_.reset();
}

void BackgroundConsumer::Work() {
    for (;;) {
        Block block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return closed_ || !full_.empty(); });
            // Being closed does not end the loop while blocks are queued; they are consumed first.
            if (full_.empty()) {
                break;
            }
            block = std::move(full_.front());
            full_.pop_front();
        }
        // Runs without the lock, so the caller can fill and queue blocks meanwhile. One worker and
        // a first-in, first-out queue keep the bytes in order.
        inner_.Consume(block.bytes->data(), block.used);
        {
            const std::lock_guard lock(mutex_);
            idle_.push_back(std::move(block));
        }
        changed_.notify_all();
    }
    inner_.Finish();
}

namespace {

// The producer's pieces, through the filter when there is one, to the consumer.
void PumpPieces(Producer& producer, EnvelopeFilter* filter, Consumer& consumer) {
    RawBuffer input(kReadPieceSize);
    // Sized for what the filter may make of one full input piece; without a filter the input goes
    // straight on and no room is needed.
    RawBuffer output(filter != nullptr ? EnvelopeFilter::UpdateBound(kReadPieceSize) : 0);
    // Only a 0 from Produce ends the loop; when the filter makes nothing of a piece, the next one
    // is fetched.
    while (const std::size_t size = producer.Produce(input.data(), input.size())) {
        if (filter == nullptr) {
            consumer.Consume(input.data(), size);
        } else if (const std::size_t made =
                       filter->Update(std::span(reinterpret_cast<const std::uint8_t*>(input.data()), size),
                                      reinterpret_cast<std::uint8_t*>(output.data()))) {
            consumer.Consume(output.data(), made);
        }
    }
}

// The envelope's closing bytes, then the end.
void FinishWith(const std::uint8_t* closing, std::size_t size, Consumer& consumer) {
    if (size > 0) {
        consumer.Consume(reinterpret_cast<const char*>(closing), size);
    }
    consumer.Finish();
}

}  // namespace

void Pump(Producer& producer, Consumer& consumer) {
    PumpPieces(producer, nullptr, consumer);
    consumer.Finish();
}

void Pump(Producer& producer, EnvelopeEncryptor& encryptor, Consumer& consumer) {
    PumpPieces(producer, &encryptor, consumer);
    std::uint8_t closing[EnvelopeFilter::kFinishBound];
    FinishWith(closing, encryptor.Finish(closing), consumer);
}

EnvelopeStatus Pump(Producer& producer, EnvelopeDecryptor& decryptor, Consumer& consumer) {
    PumpPieces(producer, &decryptor, consumer);
    std::uint8_t closing[EnvelopeFilter::kFinishBound];
    EnvelopeStatus status = EnvelopeStatus::Complete;
    // The decryptor's Finish runs as an argument, so closing and status are set before FinishWith
    // starts. Earlier pieces have reached the consumer by then, so a broken envelope may already
    // have given output and the caller has to judge by the status.
    FinishWith(closing, decryptor.Finish(closing, status), consumer);
    return status;
}

}  // namespace veilscript::cli
