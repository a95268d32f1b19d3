#pragma once
// One owning handle for every native object the shell holds (a file
// descriptor, a GObject reference, a Win32 HANDLE): released once, when the
// owner goes, movable, never copied. `Traits` names the type, the value that
// holds nothing and how to release:
//   struct FdTraits {
//       using type = int;
//       static constexpr int empty() { return -1; }
//       static void release(int fd) { ::close(fd); }
//   };

#include <type_traits>
#include <utility>

namespace bramolet::platform {

template <class Traits> class UniqueHandle {
public:
    using type = typename Traits::type;

    UniqueHandle() = default;
    explicit UniqueHandle(type value) : value_(value) {}
    UniqueHandle(UniqueHandle &&other) noexcept : value_(other.release()) {}
    UniqueHandle &operator=(UniqueHandle &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle &) = delete;
    UniqueHandle &operator=(const UniqueHandle &) = delete;
    ~UniqueHandle() { reset(); }

    type get() const { return value_; }
    explicit operator bool() const { return value_ != Traits::empty(); }
    type operator->() const requires std::is_pointer_v<type> { return value_; }
    // Gives the value up without releasing it.
    type release() { return std::exchange(value_, Traits::empty()); }
    void reset(type value = Traits::empty()) {
        const type old = std::exchange(value_, value);
        if (old != Traits::empty()) Traits::release(old);
    }

private:
    type value_ = Traits::empty();
};

} // namespace bramolet::platform
