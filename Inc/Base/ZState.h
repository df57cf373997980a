// ZState<T>: one value of an unsigned integer type used as a set of bit
// flags; passed and copied by value.
#pragma once

#include <type_traits>

template <class T>
class ZState {
    static_assert(std::is_integral<T>::value, "ZState holds integer flags");

public:
    constexpr ZState(T value = 0) : m_value(value) {}

    void Set(T bits) { m_value = static_cast<T>(m_value | bits); }
    void Clear(T bits) { m_value = static_cast<T>(m_value & ~bits); }
    void Toggle(T bits) { m_value = static_cast<T>(m_value ^ bits); }
    void SetValue(T value) { m_value = value; }
    void Reset() { m_value = 0; }

    // True when every bit of `bits` is set.
    constexpr bool Is(T bits) const { return (m_value & bits) == bits; }
    // True when any bit of `bits` is set.
    constexpr bool IsAny(T bits) const { return (m_value & bits) != 0; }
    constexpr T GetValue() const { return m_value; }

    constexpr bool operator==(const ZState& other) const { return m_value == other.m_value; }
    constexpr bool operator!=(const ZState& other) const { return m_value != other.m_value; }

private:
    T m_value;
};
