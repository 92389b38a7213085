/*
 * Counts the bytes an envelope written as text tokens takes, without building it. token() turns
 * numbers, D holds, (a,b,len) ramps and the L and R marks into calls on value, hold, loopMark and
 * releaseMark. Frames gather in one open run, which closeRun turns into a value byte plus hold
 * bytes, moving the byte offset on. When a shape is attached, closeRun also records each run into
 * its lead, loop or release part. result() works on a copy, so it can be asked at any point, while
 * finish() also closes the last run into the shape.
 */
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "driver/driver_rules.h"

namespace tonequill::driver {
namespace {

// A whole token read as a signed decimal number ("+" allowed).
bool readNumber(std::string_view text, int64_t& out) {
    // One leading '+' is dropped and a second one refused, as from_chars takes a '-' but no '+'.
    // So "+7" reads 7 and "++7" fails.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return false;
    // The whole token must be used, so "12x" is refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Frame and byte counts stop growing here: far past anything a document
// holds, and safe to add two of.
constexpr int64_t kMostCount = int64_t{1} << 61;

// Each side is capped at 2^61, so the sum stays below 2^62 and cannot overflow. For example,
// plus(2^61, 2^61) gives 2^61.
int64_t plus(int64_t a, int64_t b) { return std::min(a + b, kMostCount); }
// The check is done by division before multiplying, so a product past the cap becomes the cap
// without being computed. An a of 0 gives 0.
int64_t product(int64_t a, int64_t b) { return a != 0 && b > kMostCount / a ? kMostCount : a * b; }

// The largest number a hold, a ramp or a value may be written with for the
// count to be taken; the compiler refuses far smaller ones anyway.
constexpr int64_t kMostNumber = INT32_MAX;

}  // namespace

void EnvelopeMeter::closeRun() {
    if (!runOpen_) return;
    // The value byte plays one frame itself, so only the remaining frames need hold bytes. A run
    // of holds alone has no value byte, so all its frames need them.
    const int64_t extra = runHasValue_ ? runFrames_ - 1 : runFrames_;
    // This rounds up: with F frames per hold byte, F+1 extra frames take two hold bytes and 0
    // extra frames take none.
    const int64_t holdBytes = (extra + kEnvelopeFramesPerHoldByte - 1) / kEnvelopeFramesPerHoldByte;
    const int64_t bytes = (runHasValue_ ? 1 : 0) + holdBytes;
    offset_ = plus(offset_, bytes);
    // A run with no value cannot be written into the shape as a run, so the shape stops being
    // plain.
    if (shape_) {
        if (!runHasValue_) {
            shape_->plain = false;
        } else {
            std::vector<EnvelopeRun>& part = counted_.hasRelease
                                                 ? (shape_->releaseLooped ? shape_->releaseLoop : shape_->releaseLead)
                                                 : (shape_->looped ? shape_->loop : shape_->lead);
            part.push_back(EnvelopeRun{runValue_, runFrames_});
        }
    }
    if (bytes > 0) (counted_.hasRelease ? counted_.releaseLastByte : counted_.lastByte) = offset_ - 1;
    runOpen_ = false;
}

void EnvelopeMeter::value(int32_t value, int64_t frames) {
    if (frames <= 0) return;
    if (value < kEnvelopeLowestValue || value > kEnvelopeHighestValue) counted_.valuesInRange = false;
    frames = std::min(frames, kMostCount);
    // After L or R (fresh_), a new run starts even for the same value, so a run never reaches
    // across a loop or release point.
    if (runOpen_ && runHasValue_ && !fresh_ && runValue_ == value) {
        runFrames_ = plus(runFrames_, frames);
        return;
    }
    closeRun();
    runOpen_ = true;
    runHasValue_ = true;
    runValue_ = value;
    runFrames_ = frames;
    fresh_ = false;
}

void EnvelopeMeter::hold(int64_t n, int64_t times) {
    if (times <= 0) return;
    // Outside 0..INT32_MAX, nothing is added and the envelope is marked unreadable.
    if (n < 0 || n > kMostNumber) {
        counted_.readable = false;
        return;
    }
    counted_.longestHold = std::max(counted_.longestHold, n);
    if (!runOpen_ || fresh_) {
        // A hold with no value before it (or first after L or R) is a byte of its own.
        closeRun();
        runOpen_ = true;
        runHasValue_ = false;
        runFrames_ = 0;
        fresh_ = false;
    }
    // D n lasts n+1 frames, so D3 repeated twice adds 8 frames to the run.
    runFrames_ = plus(runFrames_, product(n + 1, std::min(times, kMostCount)));
}

void EnvelopeMeter::loopMark() {
    closeRun();
    if (shape_) {
        // A later L moves the loop point: what stood after the earlier one plays once.
        auto move = [](std::vector<EnvelopeRun>& lead, std::vector<EnvelopeRun>& loop, bool& looped) {
            lead.insert(lead.end(), loop.begin(), loop.end());
            loop.clear();
            looped = true;
        };
        if (counted_.hasRelease) {
            move(shape_->releaseLead, shape_->releaseLoop, shape_->releaseLooped);
        } else {
            move(shape_->lead, shape_->loop, shape_->looped);
        }
    }
    (counted_.hasRelease ? counted_.releaseLoopTarget : counted_.loopTarget) = offset_;
    // This keeps the next value or hold from joining the run closed before the mark.
    fresh_ = true;
}

void EnvelopeMeter::releaseMark() {
    closeRun();
    if (shape_) {
        // A second R leaves the shape no longer plain.
        if (shape_->hasRelease) shape_->plain = false;
        shape_->hasRelease = true;
    }
    offset_ += 1;  // the loop byte that ends the body before the release
    counted_.hasRelease = true;
    counted_.releaseLastByte = offset_;
    fresh_ = true;
}

void EnvelopeMeter::number(int64_t n) {
    if (pendingHold_) {
        pendingHold_ = false;
        hold(n);
        return;
    }
    // A number beyond 32 bits is flagged and counted as 0, so the byte count still goes on.
    if (n < INT32_MIN || n > INT32_MAX) {
        counted_.valuesInRange = false;
        n = 0;
    }
    value(static_cast<int32_t>(n));
}

void EnvelopeMeter::token(std::string_view text, int64_t times) {
    if (times <= 0 || text.empty()) return;
    int64_t n = 0;
    // A ramp may be split over several tokens, such as "(1," "5," "3)". Between them, rampPart_
    // counts the parts read so far, and it is -1 outside a ramp.
    if (rampPart_ >= 0 || text.front() == '(') {
        // A ramp "(a,b,len)": len values from a towards b.
        if (text.front() == '(') {
            rampPart_ = 0;
            text.remove_prefix(1);
        }
        const bool closes = !text.empty() && text.back() == ')';
        if (closes) text.remove_suffix(1);
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t comma = std::min(text.find(',', start), text.size());
            const std::string_view part = text.substr(start, comma - start);
            if (!part.empty()) {
                // Empty parts between commas are skipped. A fourth part, or one that cannot be
                // read, marks the envelope unreadable, but parsing goes on to the ')'.
                if (rampPart_ > 2 || !readNumber(part, ramp_[rampPart_])) counted_.readable = false;
                ++rampPart_;
            }
            start = comma + 1;
        }
        if (!closes) return;
        const auto wide = [](int64_t v) { return v < -kMostNumber || v > kMostNumber; };
        // The ramp is checked as a whole: exactly three parts, a length of 1..kEnvelopeMostHold,
        // and both ends within ±INT32_MAX. Only then are its len values fed through number().
        if (rampPart_ != 3 || ramp_[2] < 1 || ramp_[2] > kEnvelopeMostHold || wide(ramp_[0]) || wide(ramp_[1])) {
            counted_.readable = false;
        } else {
            for (int64_t i = 0; i < ramp_[2]; ++i) number(rampValue(ramp_[0], ramp_[1], ramp_[2], i));
        }
        rampPart_ = -1;
        // Built by appending, which every compiler here takes without a warning.
        std::string again = "(";
        again.append(std::to_string(ramp_[0])).append(",").append(std::to_string(ramp_[1]));
        again.append(",").append(std::to_string(ramp_[2])).append(")");
        // Each further copy of a repeated ramp is fed again as one closed token, and the cap
        // bounds how many copies are fed.
        for (int64_t k = 1; k < std::min<int64_t>(times, kEnvelopeMostBytes + 1); ++k) token(again);
        return;
    }
    if (readNumber(text, n)) {
        if (pendingHold_) {
            pendingHold_ = false;
            hold(n);
            // With a D pending, the first copy is the hold and the rest are values. For example,
            // "4" three times after a bare D gives D4, then the value 4 for two frames.
            if (times > 1) number(n);
            if (times > 2) value(static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)), times - 2);
            return;
        }
        number(n);
        // The first copy goes through number() for its range check, and the other times-1 copies
        // join it as one run.
        if (times > 1) value(static_cast<int32_t>(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)), times - 1);
        return;
    }
    const char first = text.front();
    if (first == 'D' || first == 'd') {
        if (text.size() == 1) {
            pendingHold_ = true;
            // A bare D waits for the number after it, so repeating the bare D is refused.
            if (times > 1) counted_.readable = false;
            return;
        }
        if (!readNumber(text.substr(1), n)) {
            counted_.readable = false;
            return;
        }
        hold(n, times);
        return;
    }
    if (text == "L" || text == "l") {
        loopMark();
        return;
    }
    if (text == "R" || text == "r") {
        // A repeated R is taken at most twice, however large times is.
        for (int64_t k = 0; k < std::min<int64_t>(times, 2); ++k) releaseMark();
        return;
    }
    counted_.readable = false;
}

EnvelopeBytes EnvelopeMeter::finish() {
    // The result is taken before the real run is closed, so closing it here only fills the shape.
    const EnvelopeBytes out = result();
    closeRun();
    if (shape_ && !out.readable) shape_->plain = false;
    return out;
}

EnvelopeBytes EnvelopeMeter::result() const {
    // The copy has no shape, so closing its run counts bytes without touching the caller's shape,
    // and the meter stays open for more tokens.
    EnvelopeMeter copy = *this;
    copy.shape_ = nullptr;
    copy.closeRun();
    EnvelopeBytes out = copy.counted_;
    // A D still waiting for its number, or a ramp never closed, leaves the envelope unreadable.
    if (copy.pendingHold_ || copy.rampPart_ >= 0) out.readable = false;
    out.bytes = copy.offset_ + 1;  // the loop byte after the last body
    return out;
}

// Each token is taken once, with no repeat count and no shape.
EnvelopeBytes measureEnvelope(const std::vector<std::string>& tokens) {
    EnvelopeMeter meter;
    for (const std::string& token : tokens) meter.token(token);
    return meter.result();
}

// Writes hold tokens that stretch a value by moreFrames frames, each D k lasting k+1 frames. With
// M for kEnvelopeMostHold, 2M+3 frames give "DM DM D0 ", which is M+1, M+1, then 1 frame. Zero or
// fewer frames give an empty string.
std::string holdChainText(int64_t moreFrames) {
    std::string out;
    while (moreFrames > kEnvelopeMostHold + 1) {
        out.append("D").append(std::to_string(kEnvelopeMostHold)).append(" ");
        moreFrames -= kEnvelopeMostHold + 1;
    }
    if (moreFrames > 0) out.append("D").append(std::to_string(moreFrames - 1)).append(" ");
    return out;
}

}  // namespace tonequill::driver
