#pragma once
// N texts of a record kept in one buffer: the source text the record was read from first, then
// the values that are not part of it. A text that lies inside the buffer is kept as its place
// there (two 16-bit numbers), so a record read from a line holds the line once and little more.
// A buffer that would pass 64 KiB keeps its texts as separate strings instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace fax::records {

template <std::size_t N>
class PackedTexts {
public:
    PackedTexts() = default;
    PackedTexts(const PackedTexts&) = delete;
    PackedTexts& operator=(const PackedTexts&) = delete;

    std::string_view source() const { return std::string_view(m_buffer).substr(0, m_sourceSize); }

    std::string_view view(std::size_t i) const {
        if (m_wide)
            return (*m_wide)[i];
        return std::string_view(m_buffer).substr(m_spans[i].at, m_spans[i].size);
    }
    std::string get(std::size_t i) const { return std::string(view(i)); }
    bool empty(std::size_t i) const { return view(i).empty(); }

    // Starts again from `source`, every text empty, with room for `room` more bytes.
    void reset(std::string_view source, std::size_t room = 0) {
        m_spans.fill(Span{});
        m_sourceSize = source.size();
        if (source.size() + room > kMax) {
            m_buffer.assign(source);
            m_wide = std::make_unique<std::array<std::string, N>>();
            return;
        }
        m_wide.reset();
        std::string buffer;
        buffer.reserve(source.size() + room);
        buffer.assign(source);
        m_buffer.swap(buffer);
    }

    // Sets text i. A view into this buffer is kept as its place; another text is copied to the
    // end of the buffer.
    void set(std::size_t i, std::string_view text) {
        if (m_wide) {
            (*m_wide)[i].assign(text);
            return;
        }
        if (text.empty()) {
            m_spans[i] = Span{};
            return;
        }
        if (const std::size_t at = placeOf(text); at != kNowhere) {
            m_spans[i] =
                Span{static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(text.size())};
            return;
        }
        if (m_buffer.size() + text.size() > kMax || tooMuchUnused(text.size())) {
            // Copied first: the text may be a view into a value of this buffer about to move.
            const std::string value(text);
            compact(i);
            if (m_buffer.size() + value.size() > kMax) {
                goWide();
                (*m_wide)[i] = value;
                return;
            }
            append(i, value);
            return;
        }
        append(i, text);
    }

    // Replaces the source text, with room for `room` more bytes; every text keeps its value.
    void setSource(std::string_view source, std::size_t room = 0) {
        std::array<std::string, N> values;
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = get(i);
            room += values[i].size();
        }
        reset(source, room);
        for (std::size_t i = 0; i < N; ++i)
            set(i, values[i]);
    }

    // Gives back the capacity the buffer does not use.
    void shrink() {
        if (m_buffer.capacity() > m_buffer.size() + 16)
            m_buffer.shrink_to_fit();
    }

private:
    struct Span {
        std::uint16_t at = 0;
        std::uint16_t size = 0;
    };
    static constexpr std::size_t kMax = 0xFFFF;
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

    std::size_t placeOf(std::string_view text) const {
        const std::less_equal<const char*> notAfter;
        const char* begin = m_buffer.data();
        if (notAfter(begin, text.data()) &&
            notAfter(text.data() + text.size(), begin + m_buffer.size()))
            return static_cast<std::size_t>(text.data() - begin);
        return kNowhere;
    }

    void append(std::size_t i, std::string_view text) {
        const std::size_t at = m_buffer.size();
        m_buffer.append(text);
        m_spans[i] = Span{static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(text.size())};
    }

    // True when adding `more` bytes would leave the values after the source mostly unused.
    bool tooMuchUnused(std::size_t more) const {
        const std::size_t added = m_buffer.size() - m_sourceSize;
        if (added + more < 256)
            return false;
        std::size_t used = 0;
        for (const Span& span : m_spans)
            if (span.at >= m_sourceSize)
                used += span.size;
        return added > 2 * used + 64;
    }

    // Keeps the source and the values of every text but `skip` (which is emptied).
    void compact(std::size_t skip) {
        std::array<std::string, N> values;
        for (std::size_t i = 0; i < N; ++i) {
            if (m_spans[i].at < m_sourceSize)
                continue;
            if (i != skip)
                values[i] = get(i);
            m_spans[i] = Span{};
        }
        m_buffer.resize(m_sourceSize);
        // What was within the limit before stays within it.
        for (std::size_t i = 0; i < N; ++i)
            if (!values[i].empty())
                append(i, values[i]);
    }

    void goWide() {
        auto wide = std::make_unique<std::array<std::string, N>>();
        for (std::size_t i = 0; i < N; ++i)
            (*wide)[i] = get(i);
        m_buffer.resize(m_sourceSize);
        m_buffer.shrink_to_fit();
        m_wide = std::move(wide);
    }

    std::string m_buffer;
    std::unique_ptr<std::array<std::string, N>> m_wide;
    std::size_t m_sourceSize = 0;
    std::array<Span, N> m_spans{};
};

}  // namespace fax::records
