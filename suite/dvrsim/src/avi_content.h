#pragma once
// Made-up recordings: an uncompressed RIFF AVI (32x24 pixels, 24-bit, 25 frames per
// second) of an exact size, padded at the end with a JUNK chunk. Any byte range is
// computed on demand from the file's key, so files of several GiB are served without
// being stored.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelvo::dvrsim {

class SyntheticAvi final {
  public:
    static constexpr uint64_t kMinimumSize = 2544;  // header, one frame, an empty JUNK chunk
    static constexpr uint64_t kMaximumSize = 0xFFFFFFFFull;

    // `size` is clamped to [kMinimumSize, kMaximumSize].
    SyntheticAvi(uint64_t size, uint64_t key);

    uint64_t Size() const { return m_size; }
    uint32_t FrameCount() const { return m_frames; }
    // Copies bytes [offset, offset + length) of the file; the part beyond the end is left
    // untouched. Returns the number of bytes copied.
    size_t Read(uint64_t offset, uint8_t* out, size_t length) const;

  private:
    uint64_t m_size;
    uint32_t m_frames;
    std::array<uint8_t, 224> m_header{};
    std::vector<uint8_t> m_pattern;  // pixel bytes that frames are cut from
};

// A 64-bit mix of several values (splitmix64 steps); the seed of everything made up.
uint64_t Mix(std::initializer_list<uint64_t> values);

}  // namespace zelvo::dvrsim
