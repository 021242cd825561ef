// gzip decompression for the console fonts (RFC 1952 around RFC 1951
// deflate): a small canonical-Huffman inflater, enough for files of a few KB.
#include "platform/video_internal.h"

#include <algorithm>
#include <array>

namespace {

struct BitReader {
    const uint8_t* data;
    size_t size;
    size_t position = 0;
    uint32_t buffer = 0;
    int count = 0;
    bool overrun = false;

    int bits(int need)
    {
        uint32_t value = buffer;
        while (count < need) {
            if (position >= size) {
                overrun = true;
                return 0;
            }
            value |= uint32_t(data[position++]) << count;
            count += 8;
        }
        buffer = value >> need;
        count -= need;
        return int(value & ((1u << need) - 1));
    }

    // At least `need` bits in the buffer, without taking them; false near the end.
    bool peek(int need)
    {
        while (count < need) {
            if (position >= size) return false;
            buffer |= uint32_t(data[position++]) << count;
            count += 8;
        }
        return true;
    }
};

constexpr int MAX_BITS = 15;
// Codes of up to FAST_BITS bits are looked up in one step: the next
// FAST_BITS bits of the stream (first bit lowest) index a table of the
// symbol and length of the code they begin with.
constexpr int FAST_BITS = 9;

struct Huffman {
    std::array<uint16_t, 16> count{};      // codes of each length
    std::array<uint16_t, 320> symbol{};    // symbols ordered by code
    struct Fast {
        uint16_t symbol;
        uint8_t length;                    // 0: the code is longer (or none begins so)
    };
    std::array<Fast, 1u << FAST_BITS> fast{};
};

// Bit by bit, as the codes are defined: the first bit is the code's highest.
int decode_slowly(BitReader& in, const Huffman& h)
{
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= MAX_BITS; ++length) {
        code |= in.bits(1);
        int count = h.count[length];
        if (code - count < first) return h.symbol[index + (code - first)];
        index += count;
        first += count;
        first <<= 1;
        code <<= 1;
        if (in.overrun) return -1;
    }
    return -1;
}

int decode(BitReader& in, const Huffman& h)
{
    if (in.peek(FAST_BITS)) {
        const Huffman::Fast f = h.fast[in.buffer & ((1u << FAST_BITS) - 1)];
        if (f.length) {
            in.buffer >>= f.length;
            in.count -= f.length;
            return f.symbol;
        }
    }
    return decode_slowly(in, h);
}

// Builds the decoding table from code lengths; false for an over-subscribed set.
bool construct(Huffman& h, const uint16_t* length, int n)
{
    h.count.fill(0);
    h.fast.fill({});
    for (int s = 0; s < n; ++s) ++h.count[length[s]];
    if (h.count[0] == n) return true;
    int left = 1;
    for (int len = 1; len <= MAX_BITS; ++len) {
        left <<= 1;
        left -= h.count[len];
        if (left < 0) return false;
    }
    std::array<uint16_t, MAX_BITS + 1> offsets{};
    for (int len = 1; len < MAX_BITS; ++len) offsets[len + 1] = uint16_t(offsets[len] + h.count[len]);
    for (int s = 0; s < n; ++s)
        if (length[s] != 0) h.symbol[offsets[length[s]]++] = uint16_t(s);
    // The canonical codes in symbol order, each length's codes following
    // the shorter ones'; the short ones go into the fast table, bit reversed
    // (the stream sends a code's highest bit first).
    int code = 0, index = 0;
    for (int len = 1; len <= MAX_BITS; ++len, code <<= 1)
        for (int k = 0; k < h.count[len]; ++k, ++code, ++index) {
            if (len > FAST_BITS) continue;
            unsigned reversed = 0;
            for (int b = 0; b < len; ++b) reversed |= unsigned((code >> b) & 1) << (len - 1 - b);
            for (unsigned fill = reversed; fill < (1u << FAST_BITS); fill += 1u << len)
                h.fast[fill] = {h.symbol[size_t(index)], uint8_t(len)};
        }
    return true;
}

constexpr uint16_t LENGTH_BASE[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t DISTANCE_BASE[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
                                        6145, 8193, 12289, 16385, 24577};
constexpr uint8_t DISTANCE_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool inflate_codes(BitReader& in, std::vector<uint8_t>& out, const Huffman& lengths, const Huffman& distances)
{
    for (;;) {
        int symbol = decode(in, lengths);
        if (symbol < 0 || in.overrun) return false;
        if (symbol < 256) {
            out.push_back(uint8_t(symbol));
            continue;
        }
        if (symbol == 256) return true;
        symbol -= 257;
        if (symbol >= 29) return false;
        int length = LENGTH_BASE[symbol] + in.bits(LENGTH_EXTRA[symbol]);
        int d = decode(in, distances);
        if (d < 0 || d >= 30) return false;
        size_t distance = size_t(DISTANCE_BASE[d]) + size_t(in.bits(DISTANCE_EXTRA[d]));
        if (in.overrun || distance > out.size()) return false;
        for (int i = 0; i < length; ++i) out.push_back(out[out.size() - distance]);
    }
}

bool inflate_stored(BitReader& in, std::vector<uint8_t>& out)
{
    in.buffer = 0;
    in.count = 0;
    if (in.position + 4 > in.size) return false;
    unsigned length = in.data[in.position] | in.data[in.position + 1] << 8;
    unsigned check = in.data[in.position + 2] | in.data[in.position + 3] << 8;
    in.position += 4;
    if (length != (~check & 0xFFFF) || in.position + length > in.size) return false;
    out.insert(out.end(), in.data + in.position, in.data + in.position + length);
    in.position += length;
    return true;
}

bool inflate_fixed(BitReader& in, std::vector<uint8_t>& out)
{
    static Huffman lengths, distances;
    static bool built = false;
    if (!built) {
        uint16_t l[288];
        int s = 0;
        for (; s < 144; ++s) l[s] = 8;
        for (; s < 256; ++s) l[s] = 9;
        for (; s < 280; ++s) l[s] = 7;
        for (; s < 288; ++s) l[s] = 8;
        construct(lengths, l, 288);
        uint16_t d[30];
        for (auto& x : d) x = 5;
        construct(distances, d, 30);
        built = true;
    }
    return inflate_codes(in, out, lengths, distances);
}

bool inflate_dynamic(BitReader& in, std::vector<uint8_t>& out)
{
    static constexpr uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = in.bits(5) + 257, ndist = in.bits(5) + 1, ncode = in.bits(4) + 4;
    if (nlen > 286 || ndist > 30) return false;
    uint16_t lengths[320] = {};
    for (int i = 0; i < ncode; ++i) lengths[ORDER[i]] = uint16_t(in.bits(3));
    Huffman code_lengths, literal, distance;
    if (!construct(code_lengths, lengths, 19)) return false;
    int index = 0;
    while (index < nlen + ndist) {
        int symbol = decode(in, code_lengths);
        if (symbol < 0 || in.overrun) return false;
        if (symbol < 16) {
            lengths[index++] = uint16_t(symbol);
            continue;
        }
        uint16_t repeat_value = 0;
        int repeat;
        if (symbol == 16) {
            if (index == 0) return false;
            repeat_value = lengths[index - 1];
            repeat = 3 + in.bits(2);
        } else if (symbol == 17) {
            repeat = 3 + in.bits(3);
        } else {
            repeat = 11 + in.bits(7);
        }
        if (index + repeat > nlen + ndist) return false;
        while (repeat--) lengths[index++] = repeat_value;
    }
    if (lengths[256] == 0) return false;
    if (!construct(literal, lengths, nlen) || !construct(distance, lengths + nlen, ndist)) return false;
    return inflate_codes(in, out, literal, distance);
}

}  // namespace

bool gunzip(const std::vector<uint8_t>& file, std::vector<uint8_t>& out)
{
    out.clear();
    // Member header: 1F 8B, method 8, flags, mtime, xfl, os, then the optional fields.
    if (file.size() < 18 || file[0] != 0x1F || file[1] != 0x8B || file[2] != 8) return false;
    uint8_t flags = file[3];
    size_t at = 10;
    if (flags & 0x04) {
        if (at + 2 > file.size()) return false;
        at += 2 + size_t(file[at] | file[at + 1] << 8);
    }
    for (uint8_t f : {uint8_t(0x08), uint8_t(0x10)})
        if (flags & f) {
            while (at < file.size() && file[at] != 0) ++at;
            ++at;
        }
    if (flags & 0x02) at += 2;
    if (at >= file.size()) return false;
    // The member ends with the size of what it holds (modulo 2^32): room
    // for that much at once, within reason for a font.
    const size_t stated = size_t(file[file.size() - 4] | file[file.size() - 3] << 8 | file[file.size() - 2] << 16 |
                                 uint32_t(file[file.size() - 1]) << 24);
    out.reserve(std::min<size_t>(stated, 1 << 20));
    BitReader in{file.data() + at, file.size() - at};
    int last;
    do {
        last = in.bits(1);
        int type = in.bits(2);
        bool ok = type == 0 ? inflate_stored(in, out) : type == 1 ? inflate_fixed(in, out)
                : type == 2 ? inflate_dynamic(in, out) : false;
        if (!ok || in.overrun) return false;
    } while (!last);
    return true;
}
