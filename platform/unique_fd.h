#pragma once

// An owned file descriptor: closed when replaced or destroyed; -1 means none.

namespace ondara::platform {

class UniqueFd final {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release();
    void Reset(int fd = -1);
    // Closes now and gives close's result (0, or -1 with errno): where a write's late error
    // must be seen. The descriptor is gone either way.
    int Close();

private:
    int m_fd = -1;
};

} // namespace ondara::platform
