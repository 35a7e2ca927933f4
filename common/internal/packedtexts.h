#pragma once
// N texts of a record kept in one buffer: the source text the record was read from first, then
// the values that are not part of it. A text that lies inside the source is kept as its place
// there (two 16-bit numbers), so a record read from a line holds the line once and little more.
// Texts that would pass 64 KiB together are kept as separate strings instead.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/internal/listingmemory.h"

namespace fax::records {

template <std::size_t N>
class PackedTexts {
public:
    PackedTexts() = default;
    PackedTexts(const PackedTexts&) = delete;
    PackedTexts& operator=(const PackedTexts&) = delete;

    std::string_view source() const {
        return m_wide ? std::string_view(m_wide->source) : buffer().substr(0, m_sourceSize);
    }

    std::string_view view(std::size_t i) const {
        if (m_wide)
            return m_wide->texts[i];
        return buffer().substr(m_spans[i].at, m_spans[i].size);
    }
    std::string get(std::size_t i) const { return std::string(view(i)); }
    bool empty(std::size_t i) const { return view(i).empty(); }

    // Starts again from `source`, every text empty, with room for `room` more bytes.
    void reset(std::string_view source, std::size_t room = 0) {
        if (!source.empty() && owns(source)) {
            const std::string copy(source);
            reset(copy, room);
            return;
        }
        m_spans.fill(Span{});
        m_size = m_capacity = m_sourceSize = 0;
        m_data.reset();
        if (source.size() + room > kMax) {
            m_wide = std::make_unique<Wide>();
            m_wide->source.assign(source);
            return;
        }
        m_wide.reset();
        reserve(source.size() + room);
        append(source);  // within kMax, checked above
        m_sourceSize = m_size;
    }

    // Sets text i. A view that lies wholly inside the source is kept as its place; any other text
    // is copied to the end of the buffer, so no two texts share a value that may move.
    void set(std::size_t i, std::string_view text) {
        if (m_wide) {
            m_wide->texts[i].assign(text);
            return;
        }
        if (text.empty()) {
            m_spans[i] = Span{};
            return;
        }
        if (const std::size_t at = placeOf(text); at != kNowhere) {
            if (at + text.size() <= m_sourceSize) {
                m_spans[i] = span(at, text.size());
                return;
            }
            // Part of a value after the source: copied first, the buffer may move.
            const std::string copy(text);
            store(i, copy);
            return;
        }
        store(i, text);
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

    // Gives back the room the buffer does not use.
    void shrink() {
        if (!m_wide && m_capacity > m_size)
            reallocate(m_size);
    }

private:
    struct Span {
        std::uint16_t at = 0;
        std::uint16_t size = 0;
    };
    struct Wide {
        std::string source;
        std::array<std::string, N> texts;
    };
    static constexpr std::size_t kMax = 0xFFFF;
    static constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

    static Span span(std::size_t at, std::size_t size) {
        return Span{static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(size)};
    }

    std::string_view buffer() const { return std::string_view(m_data.get(), m_size); }

    // True when the text lies in memory this object holds.
    bool owns(std::string_view text) const {
        const std::less_equal<const char*> notAfter;
        const auto within = [&](std::string_view area) {
            return !area.empty() && notAfter(area.data(), text.data()) &&
                   notAfter(text.data(), area.data() + area.size());
        };
        if (!m_wide)
            return within(buffer());
        if (within(m_wide->source))
            return true;
        for (const std::string& value : m_wide->texts)
            if (within(value))
                return true;
        return false;
    }

    std::size_t placeOf(std::string_view text) const {
        if (!m_data)
            return kNowhere;
        const std::less_equal<const char*> notAfter;
        const char* begin = m_data.get();
        if (notAfter(begin, text.data()) && notAfter(text.data() + text.size(), begin + m_size))
            return static_cast<std::size_t>(text.data() - begin);
        return kNowhere;
    }

    void reallocate(std::size_t capacity) {
        Buffer data;
        if (capacity)
            data.reset(static_cast<char*>(listingAllocate(capacity)));
        if (m_size)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = static_cast<std::uint16_t>(capacity);
    }

    void reserve(std::size_t capacity) {
        if (capacity > m_capacity)
            reallocate(capacity);
    }

    // Copies `text` (not in the buffer) to its end as text i, compacting or going wide first when
    // it would not fit.
    void store(std::size_t i, std::string_view text) {
        if (m_size + text.size() > kMax || tooMuchUnused(text.size()))
            compact(i);
        if (!m_wide) {
            const std::size_t at = m_size;
            if (append(text)) {
                m_spans[i] = span(at, text.size());
                return;
            }
            goWide();
        }
        m_wide->texts[i].assign(text);
    }

    // False, with nothing written, when the buffer would pass kMax.
    bool append(std::string_view text) {
        if (m_size + text.size() > kMax)
            return false;
        if (m_size + text.size() > m_capacity)
            reserve(std::min(
                kMax, std::max<std::size_t>(m_size + text.size(), m_capacity + m_capacity / 2)));
        if (!text.empty())
            std::memcpy(m_data.get() + m_size, text.data(), text.size());
        m_size = static_cast<std::uint16_t>(m_size + text.size());
        return true;
    }

    bool inSource(const Span& span) const { return span.at + span.size <= m_sourceSize; }

    // True when adding `more` bytes would leave the values after the source mostly unused.
    bool tooMuchUnused(std::size_t more) const {
        const std::size_t added = m_size - m_sourceSize;
        if (added + more < 256)
            return false;
        std::size_t used = 0;
        for (const Span& span : m_spans)
            if (!inSource(span))
                used += span.size;
        return added > 2 * used + 64;
    }

    // Keeps the source and the values of every text but `skip` (which is emptied); goes wide when
    // they do not fit.
    void compact(std::size_t skip) {
        std::array<std::string, N> values;
        for (std::size_t i = 0; i < N; ++i) {
            if (inSource(m_spans[i]))
                continue;
            if (i != skip)
                values[i] = get(i);
            m_spans[i] = Span{};
        }
        m_size = m_sourceSize;
        for (std::size_t i = 0; i < N; ++i) {
            if (values[i].empty())
                continue;
            if (!m_wide) {
                const std::size_t at = m_size;
                if (append(values[i])) {
                    m_spans[i] = span(at, values[i].size());
                    continue;
                }
                goWide();
            }
            m_wide->texts[i] = std::move(values[i]);
        }
    }

    void goWide() {
        auto wide = std::make_unique<Wide>();
        wide->source.assign(source());
        for (std::size_t i = 0; i < N; ++i)
            wide->texts[i] = get(i);
        m_data.reset();
        m_size = m_capacity = m_sourceSize = 0;
        m_spans.fill(Span{});
        m_wide = std::move(wide);
    }

    struct Free {
        void operator()(char* data) const noexcept { listingFree(data); }
    };
    using Buffer = std::unique_ptr<char[], Free>;

    Buffer m_data;
    std::unique_ptr<Wide> m_wide;
    std::uint16_t m_size = 0, m_capacity = 0, m_sourceSize = 0;
    std::array<Span, N> m_spans{};
};

}  // namespace fax::records
