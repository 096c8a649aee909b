/*
 * Computes any byte range of a made-up AVI file from its size and key, without holding the file.
 * The constructor fixes the frame count, writes the 224-byte header once and fills a small pixel
 * pattern; Read() then puts a range together from four kinds of bytes: header, frame chunk heads,
 * pixels cut from the pattern, and the closing JUNK chunk. Nothing changes after construction, so
 * the same size and key give the same bytes whatever the order or length of the reads. Mix() folds
 * several numbers into one value with the same generator that adds noise to the pattern.
 */
#include "avi_content.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace zelvo::dvrsim {
namespace {

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 24;
// 2304 bytes. A row takes 32 * 3 = 96 bytes, already a multiple of four, so the bitmap rows need
// no padding.
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3;
constexpr uint32_t kChunkBytes = 8 + kFrameBytes;
// The sum of 12 bytes of RIFF head, 8 + 192 of the hdrl list and 12 of the movi list head. It must
// equal both the size of m_header and what the constructor writes.
constexpr uint64_t kMoviData = 224;  // first frame chunk
constexpr uint32_t kPatternPeriod = 4096;
constexpr uint32_t kPatternStep = 97;  // frames start at different places in the pattern
constexpr uint32_t kFps = 25;

// Advances `state` by a fixed step and returns a scrambled copy of it. A caller that keeps `state`
// gets a sequence, as the pattern does; Mix() uses a fresh state for each value.
uint64_t SplitMix(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Appends little-endian fields to a buffer it does not own. It keeps only a position, so the
// caller's fields must add up to the size of the buffer.
class Writer {
  public:
    explicit Writer(uint8_t* out) : m_out(out) {}
    // The array type admits only four-character literals; their closing NUL is not written.
    void Tag(const char (&tag)[5]) { Bytes(tag, 4); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) m_out[m_pos++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void U16(uint16_t v) {
        m_out[m_pos++] = static_cast<uint8_t>(v);
        m_out[m_pos++] = static_cast<uint8_t>(v >> 8);
    }
    void Bytes(const char* p, size_t n) {
        std::memcpy(m_out + m_pos, p, n);
        m_pos += n;
    }
    size_t Position() const { return m_pos; }

  private:
    uint8_t* m_out;
    size_t m_pos = 0;
};

}  // namespace

uint64_t Mix(std::initializer_list<uint64_t> values) {
    // Each value is mixed into the output of the previous step, so order matters.
    uint64_t hash = 0x243F6A8885A308D3ull;
    for (const uint64_t v : values) {
        // A value of 0 leaves `hash` as it is here, but the step below still scrambles it, so
        // zeros count too.
        uint64_t state = hash ^ (v * 0xD6E8FEB86659FD93ull);
        hash = SplitMix(state);
    }
    return hash;
}

SyntheticAvi::SyntheticAvi(uint64_t size, uint64_t key)
    : m_size(std::clamp(size, kMinimumSize, kMaximumSize)) {
    // The 8 bytes taken off keep room for the JUNK head, and the clamp ensures at least one frame.
    // With size 200000: 199768 / 2312 gives 86 frames, and 936 bytes are left as JUNK content.
    m_frames = static_cast<uint32_t>((m_size - kMoviData - 8) / kChunkBytes);
    // The 4 is the "movi" tag, which a list counts in its size.
    const uint32_t moviSize = 4 + m_frames * kChunkBytes;

    Writer w(m_header.data());
    w.Tag("RIFF");
    // RIFF sizes leave out the tag and the size field themselves; kMaximumSize keeps the value
    // within 32 bits.
    w.U32(static_cast<uint32_t>(m_size - 8));
    w.Tag("AVI ");
    w.Tag("LIST");
    // 4 for the hdrl tag, 8 + 56 for avih and 8 + 116 for the strl list. A field added below
    // changes this number, kMoviData and m_header.
    w.U32(192);
    w.Tag("hdrl");
    w.Tag("avih");
    w.U32(56);
    w.U32(1000000 / kFps);      // microseconds per frame
    w.U32(kFrameBytes * kFps);  // max bytes per second
    w.U32(0);                   // padding granularity
    w.U32(0);                   // flags: no index
    w.U32(m_frames);
    w.U32(0);  // initial frames
    w.U32(1);  // streams
    w.U32(kChunkBytes);
    w.U32(kWidth);
    w.U32(kHeight);
    for (int i = 0; i < 4; ++i) w.U32(0);
    w.Tag("LIST");
    // 4 for the strl tag, 8 + 56 for strh and 8 + 40 for strf.
    w.U32(116);
    w.Tag("strl");
    w.Tag("strh");
    w.U32(56);
    w.Tag("vids");
    w.Tag("DIB ");
    w.U32(0);  // flags
    w.U16(0);  // priority
    w.U16(0);  // language
    w.U32(0);  // initial frames
    w.U32(1);  // scale
    w.U32(kFps);
    w.U32(0);  // start
    w.U32(m_frames);
    w.U32(kFrameBytes);
    w.U32(0xFFFFFFFFu);  // quality
    w.U32(0);            // sample size
    w.U16(0);
    w.U16(0);
    w.U16(static_cast<uint16_t>(kWidth));
    w.U16(static_cast<uint16_t>(kHeight));
    w.Tag("strf");
    w.U32(40);
    w.U32(40);  // BITMAPINFOHEADER
    w.U32(kWidth);
    w.U32(kHeight);
    w.U16(1);
    w.U16(24);
    w.U32(0);  // BI_RGB
    w.U32(kFrameBytes);
    for (int i = 0; i < 4; ++i) w.U32(0);
    w.Tag("LIST");
    w.U32(moviSize);
    w.Tag("movi");

    // A smooth gradient with noise from the key: deterministic, and not all one colour.
    uint64_t state = key;
    // One period plus one frame: the highest start, 4095, plus 2304 bytes still ends inside the
    // 6400 bytes, so a frame is one plain copy without wrapping.
    m_pattern.resize(kPatternPeriod + kFrameBytes);
    for (uint32_t i = 0; i < kPatternPeriod; ++i)
        m_pattern[i] = static_cast<uint8_t>((i / 3 + (SplitMix(state) & 0x1F)) & 0xFF);
    for (uint32_t i = kPatternPeriod; i < m_pattern.size(); ++i)
        m_pattern[i] = m_pattern[i - kPatternPeriod];
}

// Each pass of the loop copies up to the end of the region that `pos` lies in, so a range may
// start and stop anywhere. Offset 220 with length 20 takes 4 header bytes, the 8-byte head of
// frame 0 and 8 pixels.
size_t SyntheticAvi::Read(uint64_t offset, uint8_t* out, size_t length) const {
    if (offset >= m_size) return 0;
    // Compares with what is left after `offset` rather than adding offset and length, a sum that
    // could overflow.
    length = static_cast<size_t>(std::min<uint64_t>(length, m_size - offset));
    const uint64_t moviEnd = kMoviData + static_cast<uint64_t>(m_frames) * kChunkBytes;
    size_t done = 0;
    while (done < length) {
        const uint64_t pos = offset + done;
        const size_t left = length - done;
        size_t n = 0;
        if (pos < kMoviData) {
            n = static_cast<size_t>(std::min<uint64_t>(left, kMoviData - pos));
            std::memcpy(out + done, m_header.data() + pos, n);
        } else if (pos < moviEnd) {
            const uint64_t rel = pos - kMoviData;
            const uint64_t frame = rel / kChunkBytes;
            const uint32_t within = static_cast<uint32_t>(rel % kChunkBytes);
            if (within < 8) {
                uint8_t head[8] = {'0', '0', 'd', 'b', 0, 0, 0, 0};
                for (int i = 0; i < 4; ++i)
                    head[4 + i] = static_cast<uint8_t>(kFrameBytes >> (8 * i));
                n = std::min<size_t>(left, 8 - within);
                std::memcpy(out + done, head + within, n);
            } else {
                // Frame 1 starts at 97, frame 42 at 4074 and frame 43 at 4171 - 4096 = 75, so
                // neighbouring frames differ.
                const uint32_t start =
                    static_cast<uint32_t>((frame * kPatternStep) % kPatternPeriod);
                n = std::min<size_t>(left, kChunkBytes - within);
                std::memcpy(out + done, m_pattern.data() + start + (within - 8), n);
            }
        } else {
            const uint64_t rel = pos - moviEnd;
            if (rel < 8) {
                // Less than one frame chunk, since the constructor fits in as many frames as it
                // can; 0 at the minimum size.
                const uint32_t junk = static_cast<uint32_t>(m_size - moviEnd - 8);
                uint8_t head[8] = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
                for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(junk >> (8 * i));
                n = std::min<size_t>(left, 8 - rel);
                std::memcpy(out + done, head + rel, n);
            } else {
                n = left;
                std::memset(out + done, 0, n);
            }
        }
        done += n;
    }
    return done;
}

}  // namespace zelvo::dvrsim
