// A bend list gives back every bend as it was put in, in whichever form it
// is packed, and its cursor passes bends as a scan of a plain list does.
#include "common/bend_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace tonequill {
namespace {

bool same(const PitchBend& a, const PitchBend& b) {
    return a.tick == b.tick && a.channel == b.channel && a.value == b.value;
}

std::vector<PitchBend> unpacked(const BendList& list) { return {list.begin(), list.end()}; }

TEST(BendList, GivesBackEveryBendWhateverItsShape) {
    // Each bend with the units it takes after the one before (the first:
    // after tick 0, value 8192, channel 0): near values, values just past
    // near, steps at and past the longest of each form, a new channel, a tick
    // that goes back, values and channels beyond what the reader makes, the
    // largest tick.
    const std::vector<std::pair<PitchBend, size_t>> bends{
        {{0, 0, 8192}, 1},         {{127, 0, 8319}, 1},         {{127, 0, 8191}, 1},  {{254, 0, 8063}, 1},
        {{254, 0, 7934}, 2},       {{254, 0, 8063}, 2},         {{382, 0, 8063}, 2},  {{65917, 0, 0}, 2},
        {{131452, 0, 16383}, 2},   {{196988, 0, 16383}, 4},     {{196988, 15, 16383}, 4},
        {{100, 15, 16383}, 4},     {{100, 15, 16384}, 1},       {{101, 15, 16385}, 1},
        {{300, 15, 20000}, 4},     {{101, 16, 5}, 4},           {{2147483647, 255, 65535}, 4},
        {{2147483647, 255, 65535 - 128}, 1},
    };
    BendList list;
    BendList::Last last;
    for (const auto& [b, want] : bends) {
        list.push_back(b);
        EXPECT_EQ(BendList::unitsFor(last, b), want) << "bend at " << b.tick << " of value " << b.value;
        last = BendList::lastOf(b);
    }
    const std::vector<PitchBend> back = unpacked(list);
    ASSERT_EQ(back.size(), bends.size());
    ASSERT_EQ(list.size(), bends.size());
    for (size_t i = 0; i < bends.size(); ++i) EXPECT_TRUE(same(back[i], bends[i].first)) << "bend " << i;
}

TEST(BendList, AStreamAppendedInOneGoIsTheSameAsOneBendAtATime) {
    std::mt19937 random(3);
    for (int round = 0; round < 50; ++round) {
        // Steps of 0 to 127; values that mostly move a little, now and then jump.
        std::vector<std::pair<uint32_t, uint32_t>> stream;
        uint32_t value = 8192;
        const uint32_t spread = round % 2 == 0 ? 40 : 300;
        for (int i = 0; i < 500; ++i) {
            value = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{value} + random() % spread - spread / 2, 0, 16383));
            if (random() % 50 == 0) value = random() % 16384;
            stream.emplace_back(random() % 128, value);
        }
        BendList plain;
        BendList appended;
        const PitchBend before{1000, 7, 9000};
        plain.push_back(before);
        int32_t tick = before.tick;
        uint32_t previous = before.value;
        size_t units = 1;
        for (const auto& [step, v] : stream) {
            tick += static_cast<int32_t>(step);
            plain.push_back(PitchBend{tick, 7, static_cast<uint16_t>(v)});
            units += BendList::nearValue(previous, v) ? 1 : 2;
            previous = v;
        }
        const PitchBend after{tick + 5, 7, 100};  // stored against the stream's last bend
        plain.push_back(after);
        // Exactly the room the bends take, as the reader reserves it. The
        // stream goes in as blocks of a few sizes: cut by `most`, by the
        // bends given running out, and by the room.
        appended.reserveUnits(units + 1);
        appended.push_back(before);
        size_t at = 0;
        while (at < stream.size()) {
            const size_t most = 1 + random() % 200;
            const size_t given = std::min(stream.size(), at + 1 + random() % 300);
            size_t next = at;
            const size_t count = appended.appendWhile(most, [&](uint32_t& step, uint32_t& v) {
                if (next == given) return false;
                step = stream[next].first;
                v = stream[next].second;
                ++next;
                return true;
            });
            ASSERT_LE(count, most);
            ASSERT_EQ(at + count, next);
            if (count == 0) {  // no room for two units: one at a time
                const auto& [step, v] = stream[at];
                const int32_t bendTick = appended.last().tick + static_cast<int32_t>(step);
                appended.push_back(PitchBend{bendTick, 7, static_cast<uint16_t>(v)});
                ++at;
            }
            at += count;
            ASSERT_EQ(appended.size(), at + 1);
        }
        EXPECT_EQ(appended.last().tick, tick);
        appended.push_back(after);
        const std::vector<PitchBend> want = unpacked(plain);
        const std::vector<PitchBend> got = unpacked(appended);
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(same(got[i], want[i])) << "round " << round << ", bend " << i;
    }
}

TEST(BendList, ACursorPassesWhatAScanOfThePlainListPasses) {
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<PitchBend> plain;
        BendList list;
        int32_t tick = static_cast<int32_t>(random() % 40000);
        for (int i = 0; i < 60; ++i) {
            // Mostly short steps, some long ones past what packs, some at one tick.
            const uint32_t kind = random() % 10;
            tick += kind == 0 ? static_cast<int32_t>(20000 + random() % 20000) : kind < 3 ? 0 : static_cast<int32_t>(random() % 30);
            const PitchBend b{tick, static_cast<uint8_t>(random() % 16), static_cast<uint16_t>(random() % 16384)};
            plain.push_back(b);
            list.push_back(b);
        }
        BendList::Cursor cursor;
        size_t at = 0;
        for (int64_t limit = 0; at < plain.size(); limit += static_cast<int64_t>(random() % 3000)) {
            int32_t want = -1;
            while (at < plain.size() && plain[at].tick <= limit) want = plain[at++].value;
            // Every other time with the tick of the bend it stops at.
            int64_t next = -2;
            const int32_t got = round % 2 == 0 ? list.passUpTo(cursor, limit) : list.passUpTo(cursor, limit, next, -1);
            ASSERT_EQ(got, want) << "round " << round << ", limit " << limit;
            if (round % 2 != 0) {
                ASSERT_EQ(next, at < plain.size() ? int64_t{plain[at].tick} : -1);
            }
            ASSERT_EQ(cursor.passed(), at);
            ASSERT_EQ(list.atEnd(cursor), at == plain.size());
            if (at < plain.size()) {
                ASSERT_EQ(list.tickAt(cursor), plain[at].tick);
                ASSERT_TRUE(same(list.at(cursor), plain[at]));
            }
        }
    }
}

}  // namespace
}  // namespace tonequill
