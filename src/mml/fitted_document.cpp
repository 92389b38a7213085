/*
 * Runs a writer into a buffer that holds up to kLongestFittedDocument bytes, measures the song
 * data of what it holds, and chooses what reaches `out`. Once the writer goes past that size, the
 * buffer passes the held bytes and everything after straight to `out`, and only a warning is
 * returned. Otherwise a document within the driver's limit goes out unchanged, unless
 * `forceRepeats` is set. Any other document is run through compressRepeats, and its shorter form
 * goes out only when that form keeps within the limit. Failing that, the text as written goes out
 * with a warning that names its heaviest tracks.
 */
#include "mml/fitted_document.h"

#include <algorithm>
#include <streambuf>
#include <string>

#include "driver/driver_rules.h"
#include "mml/repeat_compression.h"

namespace tonequill {
namespace {

using driver::kSongDataLimit;

// What the compressed document aims below, so that a small miscount of the
// compiler's never tips it over.
constexpr int64_t kFitMargin = 1024;
// The warning for a document still too large names at most this many tracks.
constexpr std::size_t kHeaviestTracksNamed = 3;

// Keeps what is written to it up to a size, then passes everything on.
class HoldingStreambuf : public std::streambuf {
public:
    // `target` is the buffer of the real stream, and `limit` is how many bytes are held before the
    // buffer starts passing them on.
    HoldingStreambuf(std::streambuf* target, std::size_t limit) : target_(target), limit_(limit) {}

    bool passing() const { return passing_; }
    std::string& held() { return held_; }

protected:
    // A single character goes through xsputn, so the choice between holding and passing is made in
    // one place; EOF writes nothing and reports success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        // A write that would take the held text past `limit` switches the buffer to passing. Once
        // it passes, it never holds again.
        if (!passing_ && held_.size() + static_cast<std::size_t>(n) <= limit_) {
            held_.append(s, static_cast<std::size_t>(n));
            return n;
        }
        // On the switch, the held bytes go first so that the order of the output is kept. A short
        // write to the target returns 0, and the stream then reports the failure.
        if (!passing_) {
            passing_ = true;
            const auto size = static_cast<std::streamsize>(held_.size());
            if (target_->sputn(held_.data(), size) != size) return 0;
            // Assigning a fresh string gives up the held memory, which can be up to the limit in
            // size.
            held_ = std::string();
        }
        return target_->sputn(s, n);
    }

    // While holding, nothing has reached the target yet, so there is nothing to flush.
    int sync() override { return passing_ ? target_->pubsync() : 0; }

private:
    std::streambuf* target_;
    std::size_t limit_;
    bool passing_ = false;
    std::string held_;
};

// The tracks that weigh most, heaviest first: up to three, each at least a
// tenth of the heaviest.
std::string heaviestTracks(std::vector<TrackSongBytes> tracks) {
    // The sort is stable, so tracks of equal weight keep their input order.
    std::stable_sort(tracks.begin(), tracks.end(),
                     [](const TrackSongBytes& a, const TrackSongBytes& b) { return a.bytes > b.bytes; });
    std::string text;
    for (std::size_t i = 0; i < tracks.size() && i < kHeaviestTracksNamed; ++i) {
        // The tracks are sorted heaviest first, so the first track that is empty or under a tenth
        // of the heaviest ends the list. For example, with 5000 and 450 bytes, 450 * 10 < 5000, so
        // only the first is named.
        if (tracks[i].bytes == 0 || tracks[i].bytes * 10 < tracks[0].bytes) break;
        if (!text.empty()) text += ", ";
        // The line reads like "TR2 5000, TR1 900".
        text += "TR" + std::to_string(tracks[i].trackNumber) + " " + std::to_string(tracks[i].bytes);
    }
    return text;
}

}  // namespace

DocumentFit writeFittedDocument(std::ostream& out, const std::function<void(std::ostream&)>& write,
                                bool forceRepeats) {
    DocumentFit fit;
    HoldingStreambuf holding(out.rdbuf(), static_cast<std::size_t>(kLongestFittedDocument));
    {
        // This stream is scoped so that it is gone before the held text is read. It takes `out`'s
        // exception mask, so a failed write throws just as it would on `out`.
        std::ostream held(&holding);
        held.exceptions(out.exceptions());
        write(held);
        held.flush();
    }
    // The writer went past the limit and the text is already in `out`, so nothing is measured and
    // `measured` stays false.
    if (holding.passing()) {
        out.flush();
        fit.hints.push_back("[WRITE] warning: the document is longer than " +
                            std::to_string(kLongestFittedDocument >> 20) +
                            " MiB, so its song data is far past the " + std::to_string(kSongDataLimit) +
                            " bytes the driver's compiler takes; shorten the song or split it");
        return fit;
    }

    const std::string& text = holding.held();
    fit.measured = true;
    fit.size = measureSongSize(text);
    const int64_t bytes = fit.size.total;
    // Within the limit and not forced, the held bytes go out as they are and no compression is
    // tried.
    if (bytes <= kSongDataLimit && !forceRepeats) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        return fit;
    }

    // A forced run aims at 0, so that every saving is taken. Otherwise it aims kFitMargin below
    // the limit.
    RepeatCompression compression = compressRepeats(text, forceRepeats ? 0 : kSongDataLimit - kFitMargin);
    fit.tried = true;
    fit.shortened = measureSongSize(compression.document);
    const SongSize& compressedSize = fit.shortened;
    fit.subs = compression.subs;
    fit.loops = compression.loops;
    // The compressed text is used only when it keeps within the limit and is either smaller than
    // the original or was asked for.
    if (compressedSize.total <= kSongDataLimit && (compressedSize.total < bytes || forceRepeats)) {
        fit.compressed = true;
        out.write(compression.document.data(), static_cast<std::streamsize>(compression.document.size()));
        out.flush();
        fit.hints.push_back("[WRITE] the song data, " + std::to_string(bytes) + " bytes, is " +
                            (bytes > kSongDataLimit ? "more than the driver's " + std::to_string(kSongDataLimit)
                                                    : std::string("written shorter on request")) +
                            ": repeated phrases are written once (" + std::to_string(compression.subs) +
                            " Sub blocks, " + std::to_string(compression.loops) + " loops), now " +
                            std::to_string(compressedSize.total) + " bytes");
        return fit;
    }
    // Here the compressed form is still too long, or no smaller than the original, so the text
    // goes out as written with a warning.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    fit.hints.push_back("[WRITE] warning: the song data is " + std::to_string(bytes) + " bytes (" +
                        std::to_string(compressedSize.total) +
                        " with repeated phrases written once), more than the " + std::to_string(kSongDataLimit) +
                        " bytes the driver's compiler takes; written that way, the heaviest tracks are " +
                        heaviestTracks(compressedSize.tracks) + " bytes; shorten the song or split it");
    return fit;
}

}  // namespace tonequill
