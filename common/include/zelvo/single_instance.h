#pragma once
// The named mutex of a single-instance program: an exclusive flock on a lock file in
// the runtime folder, released by the kernel when the process ends.

#include <string>

namespace zelvo {

class SingleInstanceLock final {
  public:
    enum class Result { Created, ExistedAlready, Failed };

    SingleInstanceLock() = default;
    ~SingleInstanceLock() { Release(); }
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // Takes the lock named `name`. On Failed, LastError() holds the errno value.
    Result Acquire(const std::string& name);
    void Release();
    bool Held() const { return m_fd >= 0; }
    int LastError() const { return m_error; }

  private:
    int m_fd = -1;
    int m_error = 0;
};

}  // namespace zelvo
