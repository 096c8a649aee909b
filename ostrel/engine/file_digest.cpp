#include "file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace ostrel {
namespace {

EVP_MD_CTX* Context(void* context) {
    return static_cast<EVP_MD_CTX*>(context);
}

bool DigestFilePart(EVP_MD_CTX* context, const std::string& path, int64_t bytes) {
    if (bytes <= 0) return true;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kept part is read once, front to back.
    ::posix_fadvise(fd, 0, bytes, POSIX_FADV_SEQUENTIAL);
    std::vector<uint8_t> buffer(1 << 20);
    int64_t left = bytes;
    bool ok = true;
    while (ok && left > 0) {
        const auto want =
            static_cast<std::size_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
        const ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0 && EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(n)) == 1;
        left -= n > 0 ? n : 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

CFileDigest::~CFileDigest() {
    Abandon();
}

bool CFileDigest::Begin(const std::string& path, int64_t keptBytes) {
    Abandon();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return false;
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1 ||
        !DigestFilePart(context, path, keptBytes)) {
        EVP_MD_CTX_free(context);
        return false;
    }
    m_pContext = context;
    m_bFailed = false;
    return true;
}

void CFileDigest::Add(const uint8_t* data, std::size_t length) {
    if (m_pContext == nullptr || m_bFailed || length == 0) return;
    if (EVP_DigestUpdate(Context(m_pContext), data, length) != 1) m_bFailed = true;
}

std::string CFileDigest::Finish() {
    if (m_pContext == nullptr) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool ok = !m_bFailed && EVP_DigestFinal_ex(Context(m_pContext), digest, &length) == 1;
    Abandon();
    if (!ok) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(static_cast<std::size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0xF]);
    }
    return text;
}

void CFileDigest::Abandon() {
    if (m_pContext != nullptr) EVP_MD_CTX_free(Context(m_pContext));
    m_pContext = nullptr;
    m_bFailed = false;
}

}  // namespace ostrel
