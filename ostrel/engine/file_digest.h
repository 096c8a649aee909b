#pragma once
// SHA-256 of a file as its blocks are written. Each block is hashed where it is written,
// straight from the receive buffer: with the processor's SHA instructions a 16 KiB block
// takes microseconds, less than handing it to another thread would cost (a copy, a
// wake-up and a context switch per chunk), and no thread is started per file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ostrel {

class CFileDigest final {
  public:
    CFileDigest() = default;
    ~CFileDigest();
    CFileDigest(const CFileDigest&) = delete;
    CFileDigest& operator=(const CFileDigest&) = delete;

    // Starts a new digest over the first `keptBytes` bytes of `path` (the part of a
    // resumed file that is already there). False when that part cannot be read; the
    // digest is then not running.
    bool Begin(const std::string& path, int64_t keptBytes);
    bool Running() const { return m_pContext != nullptr; }
    // Adds the bytes that were just written after everything added before.
    void Add(const uint8_t* data, std::size_t length);
    // Returns the digest in lowercase hex ("" when it was not running or a step failed);
    // the digest is then no longer running.
    std::string Finish();
    // Drops the digest (the file was stopped or cut back).
    void Abandon();

  private:
    void* m_pContext = nullptr;  // EVP_MD_CTX while running
    bool m_bFailed = false;
};

}  // namespace ostrel
