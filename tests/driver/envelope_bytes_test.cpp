// The driver's envelope byte counts, checked against what its compiler made
// of small definitions (DRIVER.md's measured examples and the limits).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver_rules.h"
#include "mapping/mapping_loader.h"

namespace tonequill::driver {
namespace {

// A body's tokens, split as the mapping file's are.
std::vector<std::string> tokensOf(const std::string& body) { return splitTokens(body); }

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece + " ";
    return out;
}

// Distinct values, one byte each.
std::string distinct(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::to_string(i % 50) + " ";
    return out;
}

TEST(EnvelopeBytes, CountsAsTheCompilerDoes) {
    struct Case {
        std::string body;
        int64_t bytes;
    };
    const Case cases[] = {
        {"L 5", 3},          {"L 5 5", 4},        {"L 5 D0", 4},       {"L 5 D15", 4},
        {"L 5 D16", 5},      {"L 5 D255", 19},    {"15 R 0", 5},       {"5 D255 D255", 35},
        {"5 d3", 4},         {"5 D 3", 4},        {"l 5 4", 4},        {"1 64 -64", 5},
        {"(0,10,5)", 7},     {"(0,10,20)", 22},   {"(0 10 5)", 7},     {"(3,3,1) 3", 4},
        {"L " + distinct(254), 256},              {"L " + distinct(255), 257},
    };
    for (const Case& c : cases) {
        const EnvelopeBytes counted = measureEnvelope(tokensOf(c.body));
        EXPECT_EQ(counted.bytes, c.bytes) << c.body;
        EXPECT_TRUE(counted.readable) << c.body;
        EXPECT_EQ(counted.sizeFits(), c.bytes <= 256) << c.body;
    }
}

// $0C $05 $81 $04 $8F $81 $03 | $40 $40 $7F $7F $C7 | $02 | $01 $CD
TEST(EnvelopeBytes, PlacesLoopsAndTheRelease) {
    const EnvelopeBytes counted = measureEnvelope(tokensOf("5 5 5 4 D17 3 L 64 -64 127 -1 R 2 L 1"));
    EXPECT_EQ(counted.bytes, 15);
    EXPECT_EQ(counted.loopTarget, 7);
    EXPECT_TRUE(counted.hasRelease);
    EXPECT_EQ(counted.releaseLoopTarget, 13);
    EXPECT_TRUE(counted.fits());
}

TEST(EnvelopeBytes, LoopReachAndHolds) {
    struct Case {
        std::string body;
        bool inReach;
        bool holdsFit;
    };
    const Case cases[] = {
        {distinct(62), true, true},            // no L: last byte at 62
        {distinct(63), false, true},           // at 63 the compiler warns
        {distinct(62) + "L 3", true, true},    // L at 63
        {distinct(63) + "L 3", false, true},   // L at 64
        {"5 R " + distinct(60), true, true},   // the release's last byte at 62
        {"5 R " + distinct(61), false, true},
        {"5 R " + distinct(60) + "L 3", true, true},
        {"5 R " + distinct(61) + "L 3", false, true},
        {"5 D378", true, false},
        {"5 D 256", true, false},
        {"5 " + repeated("D255", 3), true, true},   // 48 hold bytes: the last at 49
        {"5 " + repeated("D255", 4), false, true},  // 64 hold bytes: the last at 65
    };
    for (const Case& c : cases) {
        const EnvelopeBytes counted = measureEnvelope(tokensOf(c.body));
        EXPECT_EQ(counted.loopsInReach(), c.inReach) << c.body;
        EXPECT_EQ(counted.holdsFit(), c.holdsFit) << c.body;
    }
}

TEST(EnvelopeBytes, RunsAndHoldChains) {
    EXPECT_EQ(envelopeRunBytes(1), 1);
    EXPECT_EQ(envelopeRunBytes(2), 2);
    EXPECT_EQ(envelopeRunBytes(17), 2);
    EXPECT_EQ(envelopeRunBytes(18), 3);
    EXPECT_EQ(envelopeRunBytes(257), 17);
    EXPECT_EQ(holdChainText(379), "D255 D122 ");
    EXPECT_EQ(holdChainText(256), "D255 ");
    EXPECT_EQ(holdChainText(257), "D255 D0 ");
    EXPECT_EQ(holdChainText(0), "");
    // A chain costs what the one long hold would.
    EXPECT_EQ(measureEnvelope(tokensOf("L 5 " + holdChainText(379))).bytes, 1 + envelopeRunBytes(380) + 1);
}

TEST(EnvelopeBytes, TellsWhatItCannotRead) {
    for (const char* body : {"5 U1", "5 D", "(0,10", "5 Dx", "5 D-1", "5 D9223372036854775807", "(0,10,256)",
                             "(0,10,99999999999)", "(-9223372036854775807,10,5)"}) {
        EXPECT_FALSE(measureEnvelope(tokensOf(body)).readable) << body;
    }
    EXPECT_FALSE(measureEnvelope(tokensOf("128")).valuesInRange);
    EXPECT_FALSE(measureEnvelope(tokensOf("-65")).valuesInRange);
    EXPECT_TRUE(measureEnvelope(tokensOf("-64 127")).valuesInRange);
    // A hold long past the limit is still counted, as the chain it becomes would be.
    const EnvelopeBytes longHold = measureEnvelope(tokensOf("5 D2147483647 D2147483647"));
    EXPECT_TRUE(longHold.readable);
    EXPECT_FALSE(longHold.holdsFit());
    EXPECT_EQ(longHold.bytes, 1 + envelopeRunBytes(1 + 2 * int64_t{2147483648}) + 1);
}

}  // namespace
}  // namespace tonequill::driver
