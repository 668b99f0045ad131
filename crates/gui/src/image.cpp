/*
 * Writes and reads PNG files holding premultiplied ARGB pixels as 8-bit RGBA with straight alpha.
 * Writing builds unfiltered rows, compresses them with a single fixed-code deflate block, and
 * wraps them in a zlib stream and CRC-checked chunks. Reading accepts only that shape: RGBA of bit
 * depth 8, unfiltered rows, and deflate blocks that are stored or use fixed codes. All multi-byte
 * chunk fields are big-endian, while deflate packs its bits starting from the low end of each
 * byte.
 */
#include "loom/gui/image.hpp"

#include <array>
#include <cstddef>
#include <iterator>

namespace loom::gui {

namespace {

constexpr std::string_view SIGNATURE = "\x89PNG\r\n\x1a\n";

// Lookup table for byte-at-a-time CRC, computed once on first use by `crc32`.
std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Checksum of the chunk type and data; an empty input gives 0.
std::uint32_t crc32(std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = crc_table();
    std::uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// Checksum of the uncompressed data placed at the end of the zlib stream; an empty input gives 1.
std::uint32_t adler32(std::string_view bytes) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void put32(std::string& out, std::uint32_t v) {
    // Big-endian: the highest byte comes first.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// Reads four bytes starting at `at` as a big-endian integer; the caller must ensure they exist.
std::uint32_t get32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

// Chunk layout: data length, type, data, then a CRC over type and data only.
void chunk(std::string& out, std::string_view type, std::string_view data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::string body(type);
    body.append(data);
    out.append(body);
    put32(out, crc32(body));
}

// Deflate with the fixed Huffman codes and greedy LZ77 matches (32 KiB window, chains of at
// most 64 candidates): small files for the flat colours of an editor, and always the same bytes.
constexpr std::uint16_t LENGTH_BASE[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LENGTH_EXTRA[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DISTANCE_BASE[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                           33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                           1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DISTANCE_EXTRA[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

class BitWriter {
public:
    explicit BitWriter(std::string& o) : out(o) {}
    // Extra bits and header fields are written starting from their lowest bit.
    void bits(std::uint32_t value, int count) { // least significant bit first
        for (int i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    void code(std::uint32_t value, int count) { // a Huffman code, most significant bit first
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    // Pads a partly filled last byte with zero bits.
    void flush() {
        if (used) out.push_back(static_cast<char>(current));
        current = 0;
        used = 0;
    }

private:
    void bit(std::uint32_t b) {
        current |= b << used;
        if (++used == 8) flush();
    }
    std::string& out;
    std::uint32_t current = 0;
    int used = 0;
};

// Emits symbol `v` with the fixed code table. 0 to 143 take 8 bits, 144 to 255 take 9, 256 to 279
// take 7, and 280 to 287 take 8. For example, 65 is written as 0x71 in 8 bits and end-of-block 256
// as seven zero bits.
void literal(BitWriter& w, std::uint32_t v) {
    if (v < 144)
        w.code(0x30 + v, 8);
    else if (v < 256)
        w.code(0x190 + v - 144, 9);
    else if (v < 280)
        w.code(v - 256, 7);
    else
        w.code(0xc0 + v - 280, 8);
}

// Compresses greedily: at each byte it takes the longest earlier match of at least 3 bytes,
// otherwise a literal. Candidates come from a hash chain of positions sharing the same next three
// bytes.
void deflate(std::string& out, std::string_view data) {
    constexpr std::size_t WINDOW = 32768, HASH = 1 << 15, CHAIN = 64, MAX = 258;
    BitWriter w(out);
    w.bits(1, 1); // the final block
    w.bits(1, 2); // fixed codes
    // `head` holds the newest position per hash, and `previous` links each position to the older
    // one with the same hash.
    std::vector<std::int64_t> head(HASH, -1), previous(data.size(), -1);
    auto hash = [&](std::size_t i) {
        const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[k])); };
        return ((b(i) << 10) ^ (b(i + 1) << 5) ^ b(i + 2)) & (HASH - 1);
    };
    auto insert = [&](std::size_t i) {
        // Positions with fewer than three bytes left cannot be hashed and are never matched from.
        if (i + 2 >= data.size()) return;
        const std::size_t h = hash(i);
        previous[i] = head[h];
        head[h] = static_cast<std::int64_t>(i);
    };
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t best = 0, distance = 0;
        if (i + 2 < data.size()) {
            std::int64_t candidate = head[hash(i)];
            // Walks at most 64 candidates, newest first, and stops once they fall beyond the 32
            // KiB window.
            for (std::size_t n = 0; candidate >= 0 && n < CHAIN && i - static_cast<std::size_t>(candidate) <= WINDOW;
                 ++n, candidate = previous[static_cast<std::size_t>(candidate)]) {
                const auto c = static_cast<std::size_t>(candidate);
                std::size_t length = 0;
                while (length < MAX && i + length < data.size() && data[c + length] == data[i + length]) ++length;
                if (length > best) {
                    best = length;
                    distance = i - c;
                    // No candidate can beat the maximum length, so the search stops early.
                    if (length == MAX) break;
                }
            }
        }
        if (best >= 3) {
            std::size_t l = 0;
            while (l + 1 < std::size(LENGTH_BASE) && LENGTH_BASE[l + 1] <= best) ++l;
            literal(w, static_cast<std::uint32_t>(257 + l));
            w.bits(static_cast<std::uint32_t>(best - LENGTH_BASE[l]), LENGTH_EXTRA[l]);
            std::size_t d = 0;
            while (d + 1 < std::size(DISTANCE_BASE) && DISTANCE_BASE[d + 1] <= distance) ++d;
            // Fixed distance codes are plain 5-bit codes written from their highest bit.
            w.code(static_cast<std::uint32_t>(d), 5);
            w.bits(static_cast<std::uint32_t>(distance - DISTANCE_BASE[d]), DISTANCE_EXTRA[d]);
            // Every byte covered by the match is entered in the chains, so later matches can start
            // inside it.
            for (std::size_t k = 0; k < best; ++k) insert(i + k);
            i += best;
        } else {
            literal(w, static_cast<unsigned char>(data[i]));
            insert(i);
            ++i;
        }
    }
    literal(w, 256);
    w.flush();
}

// Inflate of stored and fixed-code blocks (what `deflate` and older writers of ours made).
Result<std::string> inflate(std::string_view in) {
    std::size_t at = 0; // in bits
    auto bit = [&]() -> int {
        // -1 marks reading past the end and is passed up by `bits` and `code`.
        if (at / 8 >= in.size()) return -1;
        const int b = (static_cast<unsigned char>(in[at / 8]) >> (at % 8)) & 1;
        ++at;
        return b;
    };
    auto bits = [&](int count) -> std::int64_t {
        std::int64_t v = 0;
        for (int i = 0; i < count; ++i) {
            const int b = bit();
            if (b < 0) return -1;
            v |= static_cast<std::int64_t>(b) << i;
        }
        return v;
    };
    // Extends `start` with `count` further bits, highest first, as Huffman codes are packed.
    auto code = [&](int count, std::int64_t start) -> std::int64_t {
        std::int64_t v = start;
        for (int i = 0; i < count; ++i) {
            const int b = bit();
            if (b < 0) return -1;
            v = v << 1 | b;
        }
        return v;
    };
    std::string out;
    for (bool last = false; !last;) {
        const std::int64_t header = bits(3);
        if (header < 0) return fail("png data ends early");
        last = (header & 1) != 0;
        const std::int64_t type = header >> 1;
        if (type == 0) {
            // Stored blocks begin at the next byte boundary and give a 2-byte little-endian
            // length, followed by 2 bytes that are skipped unread.
            at = (at + 7) / 8 * 8;
            const std::size_t byte = at / 8;
            if (byte + 4 > in.size()) return fail("png data ends early");
            const std::size_t n =
                static_cast<unsigned char>(in[byte]) | std::size_t(static_cast<unsigned char>(in[byte + 1])) << 8;
            if (byte + 4 + n > in.size()) return fail("png data ends early");
            out.append(in, byte + 4, n);
            at = (byte + 4 + n) * 8;
            continue;
        }
        if (type != 1) return fail("png data with codes of its own");
        for (;;) {
            std::int64_t v = code(7, 0);
            if (v < 0) return fail("png data ends early");
            std::int64_t symbol;
            // Decodes fixed codes by length. Seven bits up to 0x17 are symbols 256 to 279. Eight
            // bits give literals 0 to 143 or symbols 280 to 287. Otherwise a ninth bit gives
            // literals 144 to 255.
            if (v <= 0x17) {
                symbol = 256 + v;
            } else {
                v = code(1, v);
                if (v < 0) return fail("png data ends early");
                if (v >= 0x30 && v <= 0xbf)
                    symbol = v - 0x30;
                else if (v >= 0xc0 && v <= 0xc7)
                    symbol = 280 + v - 0xc0;
                else {
                    v = code(1, v);
                    if (v < 0x190 || v > 0x1ff) return fail("png data ends early");
                    symbol = 144 + v - 0x190;
                }
            }
            if (symbol < 256) {
                out.push_back(static_cast<char>(symbol));
                continue;
            }
            if (symbol == 256) break;
            const auto l = static_cast<std::size_t>(symbol - 257);
            // Symbols 286 and 287 have no length and are rejected here.
            if (l >= std::size(LENGTH_BASE)) return fail("png data with a bad length");
            const std::int64_t extra = bits(LENGTH_EXTRA[l]);
            const std::int64_t d = code(5, 0);
            // Distance codes 30 and 31 are rejected as well.
            if (extra < 0 || d < 0 || d >= static_cast<std::int64_t>(std::size(DISTANCE_BASE)))
                return fail("png data with a bad distance");
            const std::int64_t d_extra = bits(DISTANCE_EXTRA[d]);
            if (d_extra < 0) return fail("png data ends early");
            const std::size_t length = LENGTH_BASE[l] + static_cast<std::size_t>(extra);
            const std::size_t distance = DISTANCE_BASE[d] + static_cast<std::size_t>(d_extra);
            if (distance > out.size()) return fail("png data with a bad distance");
            // Copies one byte at a time, so an overlapping reference repeats a run: distance 1
            // with length 10 repeats the last byte ten times.
            for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
        }
    }
    return out;
}

} // namespace

// Every pixel starts as `fill`.
Image Image::blank(std::uint32_t width, std::uint32_t height, std::uint32_t fill) {
    return Image{width, height, std::vector<std::uint32_t>(std::size_t(width) * height, fill)};
}

// Each row is a zero filter byte followed by RGBA bytes, so width 3 gives rows of 13 bytes.
std::string to_png(const Image& image) {
    std::string raw;
    raw.reserve(std::size_t(image.height) * (1 + 4 * std::size_t(image.width)));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        raw.push_back(0); // filter: none
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.at(x, y);
            const std::uint32_t a = p >> 24;
            // Undoes premultiplication with rounding: alpha 128 and stored channel 64 give (16320
            // + 64) / 128 = 128. Fully transparent pixels become black.
            auto straight = [a](std::uint32_t c) { return a == 0 ? 0u : (c * 255 + a / 2) / a; };
            raw.push_back(static_cast<char>(straight((p >> 16) & 0xff)));
            raw.push_back(static_cast<char>(straight((p >> 8) & 0xff)));
            raw.push_back(static_cast<char>(straight(p & 0xff)));
            raw.push_back(static_cast<char>(a));
        }
    }
    std::string zlib = {'\x78', '\x01'};
    deflate(zlib, raw);
    put32(zlib, adler32(raw));

    std::string header;
    put32(header, image.width);
    put32(header, image.height);
    // Bit depth, colour type, then compression, filter and interlace methods.
    header.append({'\x08', '\x06', '\x00', '\x00', '\x00'}); // 8-bit RGBA, no interlace
    std::string out(SIGNATURE);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
}

// Parses the chunks, joins all IDAT data and inflates it, then premultiplies each pixel back into
// ARGB.
Result<Image> from_png(std::string_view bytes) {
    if (!bytes.starts_with(SIGNATURE)) return fail("not a png file");
    std::size_t at = SIGNATURE.size();
    Image image;
    std::string zlib;
    bool header = false;
    // Each chunk costs 12 bytes beyond its data: length, type and CRC.
    while (at + 12 <= bytes.size()) {
        const std::uint32_t length = get32(bytes, at);
        if (length > bytes.size() - at - 12) return fail("png chunk runs past the end");
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view data = bytes.substr(at + 8, length);
        // Every chunk's CRC is checked, including chunk types that are then ignored.
        if (crc32(bytes.substr(at + 4, 4 + std::size_t(length))) != get32(bytes, at + 8 + length))
            return fail("png chunk with a wrong checksum");
        if (type == "IHDR") {
            if (length != 13 || data.substr(8) != std::string_view("\x08\x06\x00\x00\x00", 5))
                return fail("png is not 8-bit rgba");
            image.width = get32(data, 0);
            image.height = get32(data, 4);
            // Also caps each side at 16384 so the pixel buffer stays bounded.
            if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384)
                return fail("png size out of range");
            header = true;
        } else if (type == "IDAT") {
            zlib.append(data);
        } else if (type == "IEND") {
            // Anything after IEND is ignored.
            break;
        }
        at += 12 + std::size_t(length);
    }
    if (!header) return fail("png without a header");
    if (zlib.size() < 6) return fail("png data ends early");
    // The 2-byte zlib header and 4-byte Adler trailer are removed without being checked.
    auto inflated = inflate(std::string_view(zlib).substr(2, zlib.size() - 6));
    if (!inflated) return fail(inflated.error());
    const std::string& raw = *inflated;
    const std::size_t stride = 1 + 4 * std::size_t(image.width);
    if (raw.size() != stride * image.height) return fail("png data of the wrong size");
    image.pixels.resize(std::size_t(image.width) * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        if (raw[y * stride] != 0) return fail("png row with a filter");
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const auto* p = reinterpret_cast<const unsigned char*>(raw.data() + y * stride + 1 + 4 * std::size_t(x));
            const std::uint32_t a = p[3];
            // Premultiplies with rounding: channel 255 at alpha 128 gives (32640 + 127) / 255 =
            // 128.
            auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            image.pixels[std::size_t(y) * image.width + x] = a << 24 | pre(p[0]) << 16 | pre(p[1]) << 8 | pre(p[2]);
        }
    }
    return image;
}

} // namespace loom::gui
