#pragma once
// Bounded little-endian reads over a byte buffer, shared by the readers of
// Windows file formats. Every read checks its range first; a read that does
// not fit gives false and leaves the output alone.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win::le {

inline bool Fits(std::size_t size, std::size_t offset, std::size_t count) {
    return offset <= size && count <= size - offset;
}

inline std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A read-only view with checked reads at absolute offsets.
// Reads only: any thread, while the bytes it views live.
class ByteView {
  public:
    ByteView() = default;
    ByteView(const void* data, std::size_t size)
        : data_(static_cast<const unsigned char*>(data)), size_(size) {}
    explicit ByteView(std::string_view bytes) : ByteView(bytes.data(), bytes.size()) {}

    std::size_t Size() const { return size_; }
    const unsigned char* Data() const { return data_; }
    bool Has(std::size_t offset, std::size_t count) const { return Fits(size_, offset, count); }

    bool ReadU16(std::size_t offset, std::uint16_t& out) const {
        if (!Has(offset, 2)) return false;
        out = U16(data_ + offset);
        return true;
    }
    bool ReadU32(std::size_t offset, std::uint32_t& out) const {
        if (!Has(offset, 4)) return false;
        out = U32(data_ + offset);
        return true;
    }
    // The part [offset, offset + count), or an empty view when it does not fit.
    ByteView Sub(std::size_t offset, std::size_t count) const {
        return Has(offset, count) ? ByteView(data_ + offset, count) : ByteView();
    }

    // A zero-terminated UTF-16LE text starting at offset, at most up to the
    // end of the view. `end` receives the offset after the terminator; false
    // when no terminator is found.
    bool ReadUtf16Z(std::size_t offset, std::u16string& out, std::size_t& end) const {
        out.clear();
        for (std::size_t at = offset; Has(at, 2); at += 2) {
            const char16_t c = static_cast<char16_t>(U16(data_ + at));
            if (c == 0) {
                end = at + 2;
                return true;
            }
            out.push_back(c);
        }
        out.clear();
        return false;
    }
    // The same for 8-bit texts.
    bool ReadAnsiZ(std::size_t offset, std::string& out, std::size_t& end) const {
        out.clear();
        for (std::size_t at = offset; at < size_; ++at) {
            if (data_[at] == 0) {
                end = at + 1;
                return true;
            }
            out.push_back(static_cast<char>(data_[at]));
        }
        out.clear();
        return false;
    }

  private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// UTF-16LE bytes as text, every whole pair of them (an odd last byte is
// dropped): how registry data and Unicode files hold their strings.
inline std::u16string Utf16FromBytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::u16string out(size / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(U16(p + 2 * i));
    return out;
}

// Text as UTF-16LE bytes appended to `out` (a string or a byte vector).
template <class Bytes> void AppendUtf16Bytes(Bytes& out, std::u16string_view text) {
    for (char16_t c : text) {
        out.push_back(static_cast<typename Bytes::value_type>(c & 0xFF));
        out.push_back(static_cast<typename Bytes::value_type>(c >> 8));
    }
}

// Appends little-endian values to a byte string (the writers' side).
inline void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
inline void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void SetU32(std::string& out, std::size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void SetU16(std::string& out, std::size_t offset, std::uint16_t v) {
    out[offset] = static_cast<char>(v & 0xFF);
    out[offset + 1] = static_cast<char>(v >> 8);
}

} // namespace win::le
