#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "common/channel_events.h"
#include "platform/bulk_memory.h"

namespace tonequill {

// One track's pitch bends in the order they came, packed: a song can hold
// tens of millions of them, one every few ticks, and a pitch wheel moves in
// small steps. Each bend is stored against the one before it (the first:
// against tick 0, value 8192, channel 0) in 16-bit units:
//
//   0sssssss dddddddd           one unit: s ticks later (0 to 127), the
//                               value d higher (-128 to 127, two's
//                               complement), the same channel
//   10vvvvvv vvvvvvvv, s        two units: s ticks later (0 to 65535), value
//                               v (0 to 16383), the same channel
//   11000000 cccccccc, t, t, v  four units: channel c, tick t (high unit
//                               first) and value v, whatever they are
//
// The list is read from its start, bend by bend, through a Cursor.
class BendList {
public:
    // The bend that the next one is stored against.
    struct Last {
        int32_t tick = 0;
        uint16_t value = 8192;
        uint8_t channel = 0;
    };

    // A place in the list: the next bend to read, and the bend before it.
    // Made at the start of the list.
    class Cursor {
    public:
        // How many bends lie before this place.
        [[nodiscard]] size_t passed() const { return passed_; }
        friend bool operator==(const Cursor& a, const Cursor& b) { return a.unit_ == b.unit_; }

    private:
        friend class BendList;
        size_t unit_ = 0;
        size_t passed_ = 0;
        Last last_;
    };

    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = PitchBend;
        using difference_type = std::ptrdiff_t;
        using pointer = const PitchBend*;
        using reference = PitchBend;

        Iterator(const BendList& list, Cursor at) : list_(&list), at_(at) {}
        PitchBend operator*() const { return list_->at(at_); }
        Iterator& operator++() {
            list_->step(at_);
            return *this;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }

    private:
        const BendList* list_;
        Cursor at_;
    };

    BendList() = default;
    BendList(std::initializer_list<PitchBend> bends) {
        for (const PitchBend& bend : bends) push_back(bend);
    }

    // The units that `bend` takes after `last`.
    static size_t unitsFor(const Last& last, const PitchBend& bend) {
        if (bend.channel != last.channel || bend.tick < last.tick) return kLongUnits;
        const int64_t step = int64_t{bend.tick} - last.tick;
        if (step <= kShortStepLimit && nearValue(last.value, bend.value)) return 1;
        return step <= 0xFFFF && bend.value <= kValueMask ? 2 : kLongUnits;
    }
    // The bend as the next one's `Last`.
    static Last lastOf(const PitchBend& bend) { return Last{bend.tick, bend.value, bend.channel}; }
    // True when a bend of value `value` after one of `previous` takes one
    // unit, given its step is at most 127 and its channel the same.
    static bool nearValue(uint32_t previous, uint32_t value) {
        return static_cast<uint32_t>(static_cast<int32_t>(value) - static_cast<int32_t>(previous) + 128) < 256;
    }

    // Room for bends that take `units` units in all.
    void reserveUnits(size_t units) { units_.reserve(units); }

    void push_back(const PitchBend& bend) {
        const size_t units = unitsFor(last_, bend);
        if (units == 1) {
            units_.push_back(shortUnit(static_cast<uint32_t>(bend.tick - last_.tick), bend.value, last_.value));
        } else if (units == 2) {
            units_.push_back(valueUnit(bend.value));
            units_.push_back(static_cast<uint16_t>(bend.tick - last_.tick));
        } else {
            const auto tick = static_cast<uint32_t>(bend.tick);
            units_.push_back(static_cast<uint16_t>(kFourUnits | bend.channel));
            units_.push_back(static_cast<uint16_t>(tick >> 16));
            units_.push_back(static_cast<uint16_t>(tick & 0xFFFFu));
            units_.push_back(bend.value);
        }
        last_ = lastOf(bend);
        ++size_;
    }

    // Appends bends on the channel of the bend before them while `next`
    // gives one, at most `most`, and as far as the room reserved for the
    // list holds them: next(step, value) gives the step after the bend
    // before (0 to 127) and the value (0 to 16383), or false. Each bend is
    // checked and stored in the same go, without the units being counted
    // first. The caller keeps the ticks within 32 bits. Gives how many were
    // appended.
    template <typename Next>
    size_t appendWhile(size_t most, Next next) {
        const size_t first = units_.size();
        // A bend takes at most two units here; what the list has reserved
        // is used, never more, so the list is not moved.
        most = std::min(most, (units_.capacity() - first) / 2);
        units_.resize(first + 2 * most);
        uint16_t* const begin = units_.data() + first;
        uint16_t* out = begin;
        uint32_t previous = last_.value;
        int32_t tick = last_.tick;
        size_t count = 0;
        uint32_t step = 0;
        uint32_t value = 0;
        while (count < most && next(step, value)) {
            assert(step <= kShortStepLimit && value <= kValueMask);
            if (nearValue(previous, value)) {
                *out++ = shortUnit(step, value, previous);
            } else {
                *out++ = valueUnit(value);
                *out++ = static_cast<uint16_t>(step);
            }
            tick += static_cast<int32_t>(step);
            previous = value;
            ++count;
        }
        units_.resize(first + static_cast<size_t>(out - begin));
        last_.tick = tick;
        last_.value = static_cast<uint16_t>(previous);
        size_ += count;
        return count;
    }

    // The last bend appended, or the list's start.
    [[nodiscard]] const Last& last() const { return last_; }
    [[nodiscard]] size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }

    [[nodiscard]] bool atEnd(const Cursor& c) const { return c.unit_ >= units_.size(); }
    // The bend at `c`, which is not at the end.
    [[nodiscard]] PitchBend at(const Cursor& c) const { return read(c).bend; }
    // The tick of the bend at `c`, which is not at the end.
    [[nodiscard]] int32_t tickAt(const Cursor& c) const { return read(c).bend.tick; }
    // Moves `c`, which is not at the end, to the next bend.
    void step(Cursor& c) const { pass(c, read(c)); }

    // Moves `c` past every bend from it on whose tick is at or before `tick`;
    // gives the value of the last one passed, or -1 when none was.
    template <typename Tick>
    int32_t passUpTo(Cursor& c, Tick tick) const {
        int64_t next = 0;
        return passUpTo(c, tick, next, 0);
    }
    // The same, and sets `next` to the tick of the bend `c` then stands at,
    // or to `beyond` at the end: the tick that a loop over the bends asks
    // for next, read once.
    template <typename Tick>
    int32_t passUpTo(Cursor& c, Tick tick, int64_t& next, int64_t beyond) const {
        // Moved on a copy: the cursor, in memory, could share it with the
        // units for all the compiler knows, and would be written back after
        // every bend.
        Cursor at = c;
        int32_t value = -1;
        for (;;) {
            if (atEnd(at)) {
                next = beyond;
                break;
            }
            const Read bend = read(at);
            if (bend.bend.tick > tick) {
                next = bend.bend.tick;
                break;
            }
            value = bend.bend.value;
            pass(at, bend);
        }
        c = at;
        return value;
    }

    [[nodiscard]] Iterator begin() const { return Iterator(*this, Cursor{}); }
    [[nodiscard]] Iterator end() const {
        Cursor c;
        c.unit_ = units_.size();
        return Iterator(*this, c);
    }

private:
    static constexpr uint32_t kShortStepLimit = 127;
    static constexpr uint32_t kValueMask = 0x3FFF;
    static constexpr uint32_t kTwoUnits = 0x8000;
    static constexpr uint32_t kFourUnits = 0xC000;
    static constexpr size_t kLongUnits = 4;

    // A bend as read at a cursor, and the units it takes.
    struct Read {
        PitchBend bend;
        size_t units = 1;
    };
    [[nodiscard]] Read read(const Cursor& c) const {
        const uint32_t unit = units_[c.unit_];
        const Last& last = c.last_;
        if (unit < kTwoUnits) {
            const auto delta = static_cast<int32_t>(static_cast<int8_t>(unit & 0xFFu));
            return {PitchBend{last.tick + static_cast<int32_t>(unit >> 8), last.channel,
                              static_cast<uint16_t>(last.value + delta)},
                    1};
        }
        if (unit < kFourUnits) {
            return {PitchBend{last.tick + static_cast<int32_t>(units_[c.unit_ + 1]), last.channel,
                              static_cast<uint16_t>(unit & kValueMask)},
                    2};
        }
        const uint32_t tick = uint32_t{units_[c.unit_ + 1]} << 16 | units_[c.unit_ + 2];
        return {PitchBend{static_cast<int32_t>(tick), static_cast<uint8_t>(unit & 0xFFu), units_[c.unit_ + 3]},
                kLongUnits};
    }
    static void pass(Cursor& c, const Read& read) {
        c.last_ = lastOf(read.bend);
        c.unit_ += read.units;
        ++c.passed_;
    }

    // The unit of a bend `step` ticks after one of value `previous`, whose
    // value is near it.
    static uint16_t shortUnit(uint32_t step, uint32_t value, uint32_t previous) {
        return static_cast<uint16_t>(step << 8 | ((value - previous) & 0xFFu));
    }
    // The first unit of a bend that takes two: its value (0 to 16383); its
    // step follows as the second.
    static uint16_t valueUnit(uint32_t value) { return static_cast<uint16_t>(kTwoUnits | value); }

    BulkList<uint16_t> units_;
    size_t size_ = 0;
    Last last_;
};

}  // namespace tonequill
