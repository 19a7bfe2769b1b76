#pragma once

#include <unistd.h>

// A file descriptor closed when it goes out of scope, on every way out.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd)
    {}
    ~UniqueFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const
    {
        return m_fd;
    }

private:
    int m_fd;
};
