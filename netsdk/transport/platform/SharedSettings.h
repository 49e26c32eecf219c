// A settings record that several threads read and an application changes:
// copied out and in whole under its own mutex.
#pragma once

#include <mutex>

template <typename T>
class SharedSettings {
public:
    T get() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_value;
    }
    void set(const T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};
