// Bodies past the driver's limits become the closest bodies it takes: every
// fitted body is measured again and played frame by frame against the
// frames the rules' body meant.
#include "mml/envelope_fit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "mml/definitions.h"

namespace tonequill {
namespace {

std::vector<std::string> tokensOf(const std::string& body) {
    std::vector<std::string> tokens;
    std::istringstream in(body);
    for (std::string token; in >> token;) tokens.push_back(token);
    return tokens;
}

// The first `count` frames a body of values, "Dn" and one "L" plays (without
// L, the last value repeats).
std::vector<int32_t> play(const std::string& body, std::size_t count) {
    std::vector<int32_t> once;
    std::size_t loopAt = std::string::npos;
    for (const std::string& token : tokensOf(body)) {
        if (token == "L") {
            loopAt = once.size();
        } else if (token[0] == 'D') {
            once.insert(once.end(), static_cast<std::size_t>(std::stoi(token.substr(1)) + 1), once.back());
        } else {
            once.push_back(std::stoi(token));
        }
    }
    if (loopAt == std::string::npos) loopAt = once.size() - 1;
    std::vector<int32_t> frames;
    for (std::size_t i = 0; frames.size() < count; ++i) {
        frames.push_back(i < once.size() ? once[i] : once[loopAt + (i - once.size()) % (once.size() - loopAt)]);
    }
    return frames;
}

// What the rules' body of a value list plays: the list, then its last value.
std::vector<int32_t> meant(const std::vector<int32_t>& values, std::size_t count) {
    std::vector<int32_t> frames(values.begin(), values.end());
    frames.resize(std::max(count, values.size()), values.back());
    frames.resize(count);
    return frames;
}

std::vector<int32_t> fitted(const std::vector<int32_t>& values) {
    const auto fit = fitValueBody(values, chooseLoop(values));
    EXPECT_TRUE(fit.has_value());
    if (!fit) return {};
    const driver::EnvelopeBytes counted = driver::measureEnvelope(tokensOf(fit->text));
    EXPECT_TRUE(counted.fits()) << fit->text;
    EXPECT_EQ(counted.bytes, fit->bytes) << fit->text;
    return play(fit->text, values.size() + 600);
}

TEST(EnvelopeFit, BodiesTheCompilerTakesStayAsTheyAre) {
    std::vector<std::vector<int32_t>> lists = {{5}, {0, 16, 16, 16}, std::vector<int32_t>(255, 7)};
    std::vector<int32_t> slide;
    for (int32_t i = 0; i < 60; ++i) slide.push_back(i);  // 60 bytes: its last at offset 60
    lists.push_back(slide);
    for (const auto& values : lists) EXPECT_FALSE(fitValueBody(values, chooseLoop(values)).has_value());
    EXPECT_FALSE(fitTokenBody(tokensOf("15 14 L 10 R 0")).has_value());
    EXPECT_FALSE(fitTokenBody(tokensOf("0 1 2 U1 L")).has_value());  // not for the driver's rules to judge
}

TEST(EnvelopeFit, LongHoldsBecomeChainsOfTheSameFrames) {
    std::vector<int32_t> values{0};
    values.insert(values.end(), 380, 16);
    const auto fit = fitValueBody(values, chooseLoop(values));
    ASSERT_TRUE(fit.has_value());
    EXPECT_TRUE(fit->holdsOnly);
    EXPECT_EQ(valueListBody(values), "0 16 D378 ");
    EXPECT_EQ(fit->text, "0 16 D255 D122 ");

    const auto tokens = fitTokenBody(tokensOf("3 D 378 L 2 D300"));
    ASSERT_TRUE(tokens.has_value());
    EXPECT_TRUE(tokens->holdsOnly);
    EXPECT_EQ(tokens->text, "3 D255 D122 L 2 D255 D44 ");
}

TEST(EnvelopeFit, ALoopPastReachMovesWhereTheSameFramesAllow) {
    // A slide of 40 frames, then one value for 500: the hold bytes carry the
    // last byte past offset 62, but a loop on the last value stays in reach.
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 40; ++i) values.push_back(i - 20);
    values.insert(values.end(), 500, 7);
    const auto fit = fitValueBody(values, chooseLoop(values));
    ASSERT_TRUE(fit.has_value());
    EXPECT_TRUE(fit->sameSound);
    EXPECT_FALSE(fit->was.loopsInReach());
    EXPECT_EQ(fitted(values), meant(values, values.size() + 600));
}

TEST(EnvelopeFit, ALongListPlaysAsMeantForAsLongAsTheBytesAllow) {
    // 80 frames that move every frame, then held: the lead alone passes the reach.
    std::vector<int32_t> values;
    for (int32_t i = 0; i < 80; ++i) values.push_back((i * 13) % 29 - 14);
    values.insert(values.end(), 200, 3);
    const auto fit = fitValueBody(values, chooseLoop(values));
    ASSERT_TRUE(fit.has_value());
    EXPECT_FALSE(fit->sameSound);
    EXPECT_EQ(fit->tolerance, 0);
    ASSERT_GE(fit->heldFrames, static_cast<int64_t>(values.size()));
    const auto played = fitted(values);
    const auto asMeant = meant(values, played.size());
    const std::size_t held = static_cast<std::size_t>(std::min<int64_t>(fit->heldFrames, played.size()));
    EXPECT_EQ(std::vector<int32_t>(played.begin(), played.begin() + held),
              std::vector<int32_t>(asMeant.begin(), asMeant.begin() + held));
    EXPECT_NE(fitChangeText(*fit).find("plays as written for"), std::string::npos) << fitChangeText(*fit);
}

TEST(EnvelopeFit, AListPast256BytesKeepsWithinTheSmallestStepThatFits) {
    struct Case {
        int32_t frames;
        int32_t spread;  // values from -spread to spread
    };
    for (const Case c : {Case{400, 16}, Case{3000, 40}, Case{9000, 60}}) {
        std::vector<int32_t> values;
        uint32_t state = 34;
        for (int32_t i = 0; i < c.frames; ++i) {
            state = state * 1103515245u + 12345u;
            values.push_back(static_cast<int32_t>((state >> 16) % static_cast<uint32_t>(2 * c.spread + 1)) - c.spread);
        }
        const auto fit = fitValueBody(values, chooseLoop(values));
        ASSERT_TRUE(fit.has_value());
        EXPECT_FALSE(fit->was.sizeFits());
        EXPECT_GT(fit->tolerance, 0);
        EXPECT_LE(fit->tolerance, c.spread);
        const auto played = fitted(values);
        const std::size_t kept = fit->cutAfter >= 0 ? static_cast<std::size_t>(fit->cutAfter) : values.size();
        EXPECT_EQ(kept < values.size(), c.frames > 4049) << c.frames;
        for (std::size_t i = 0; i < kept; ++i) {
            ASSERT_LE(std::abs(played[i] - values[i]), fit->tolerance) << c.frames << " frame " << i;
        }
    }
}

TEST(EnvelopeFit, TokenBodiesAreFittedToo) {
    // A vibrato of 300 values, as a mapping entry writes it.
    std::string vibrato;
    for (int32_t i = 0; i < 300; ++i) vibrato += std::to_string((i * 37) % 41 - 20) + " ";
    for (const std::string& body : {vibrato, "L " + vibrato, "0 D400 1 2 3 L " + vibrato}) {
        const auto fit = fitTokenBody(tokensOf(body));
        ASSERT_TRUE(fit.has_value()) << body;
        EXPECT_TRUE(driver::measureEnvelope(tokensOf(fit->text)).fits()) << fit->text;
    }
    // With a release, both parts keep within reach.
    const auto released = fitTokenBody(tokensOf(vibrato + "R 5 4 3 2 1 0"));
    ASSERT_TRUE(released.has_value());
    const driver::EnvelopeBytes counted = driver::measureEnvelope(tokensOf(released->text));
    EXPECT_TRUE(counted.fits()) << released->text;
    EXPECT_TRUE(counted.hasRelease);
    EXPECT_NE(released->text.find("R 5 4 3 2 1 L 0 "), std::string::npos) << released->text;

    // An arpeggio's tones held as runs, 4096 frames each.
    TokenRuns runs;
    runs.append("L", 1);
    for (int32_t k = 0; k < 60; ++k) {
        runs.append("0", 4096);
        runs.append("4", 4096);
    }
    const auto arpeggio = fitTokenBody(runs);
    ASSERT_TRUE(arpeggio.has_value());
    EXPECT_TRUE(driver::measureEnvelope(tokensOf(arpeggio->text)).fits()) << arpeggio->text;
}

}  // namespace
}  // namespace tonequill
