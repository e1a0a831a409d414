/*
 * Unpacks gzip or zlib data in memory through one fixed chunk, checking the size limit before each
 * chunk is kept. Inflater owns the zlib state and frees it on every way out of InflateGzip.
 */
#include "qr/gzip_inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace veilscript {

namespace {

class Inflater {
public:
    Inflater() { ready_ = inflateInit2(&stream_, 15 + 32) == Z_OK; }  // gzip or zlib headers
    ~Inflater() {
        if (ready_) inflateEnd(&stream_);
    }
    // A copy would end the same zlib state twice.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return stream_; }

private:
    // Zeroed because inflateInit2 reads the allocator fields, where null means zlib's own.
    z_stream stream_{};
    bool ready_ = false;
};

}  // namespace

Inflated InflateGzip(std::string_view packed, std::size_t limit) {
    Inflated result;
    Inflater inflater;
    if (!inflater.ready()) return result;
    z_stream& stream = inflater.stream();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    std::size_t left = packed.size();
    std::array<char, 64 * 1024> chunk{};
    while (true) {
        // avail_in is narrower than size_t on 64-bit systems, so large input is fed in pieces of
        // at most 1 GiB; next_in moves on by itself.
        const auto feed = static_cast<uInt>(std::min<std::size_t>(left, 1U << 30));
        stream.avail_in = feed;
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        left -= feed - stream.avail_in;
        const std::size_t out = chunk.size() - stream.avail_out;
        // Output of exactly limit bytes is still accepted.
        if (result.bytes.size() + out > limit) {
            result.bytes.clear();
            result.status = InflateStatus::TooLarge;
            return result;
        }
        result.bytes.append(chunk.data(), out);
        if (status == Z_STREAM_END) {
            // Members follow one another; what is left after the last one is no gzip of ours.
            if (left == 0) break;
            // Readies the state for the next member's header and leaves the input position alone.
            // The empty result returned on failure has the status Damaged.
            if (inflateReset(&stream) != Z_OK) return {};
            continue;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) return {};
        if (status == Z_BUF_ERROR && left == 0 && out == 0) return {};  // cut short
    }
    result.status = InflateStatus::Done;
    return result;
}

}  // namespace veilscript
