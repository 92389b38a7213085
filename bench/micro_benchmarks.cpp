// Micro benchmarks of the converter's stages on generated songs:
//   build/<dir>/bench/micro-benchmarks [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <ostream>
#include <sstream>
#include <streambuf>

#include "envelope/assign_envelopes.h"
#include "envelope/combinations.h"
#include "envelope/search/record_search.h"
#include "mapping/mapping_loader.h"
#include "midi/midi_reader.h"
#include "mml/definitions.h"
#include "mml/document_writer.h"
#include "mml/repeat_compression.h"
#include "mml/song_size.h"
#include "prep/prepare_song.h"
#include "long_songs.h"
#include "song_generator.h"

namespace tonequill::bench {
namespace {

// Counts what is written and keeps none of it.
class CountingBuffer : public std::streambuf {
public:
    // Bytes handed to the stream, whether one at a time through overflow or in blocks through
    // xsputn. Benchmarks pass it to DoNotOptimize so the writing is not optimised away.
    std::streamsize written = 0;

protected:
    // No put area is ever set, so each character comes here and counts as one byte. not_eof
    // reports success even for EOF, so the stream never goes bad.
    int_type overflow(int_type c) override {
        ++written;
        return traits_type::not_eof(c);
    }
    // Counts a whole block at once and reports all n bytes as written.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        written += n;
        return n;
    }
};

// The buffer is declared before the stream, so it is built before the stream that points at it and
// destroyed after it.
struct Nowhere {
    CountingBuffer buffer;
    std::ostream stream{&buffer};
};

// range(0) is cast to a SongShape and range(1) gives the note count, as songArgs sets them;
// framesPerNote is fixed at 20000.
SongRequest requestFor(const benchmark::State& state) {
    SongRequest request;
    request.shape = static_cast<SongShape>(state.range(0));
    request.notes = state.range(1);
    request.framesPerNote = 20000;
    return request;
}

// The output of every stage before the writer, kept together so that one stage can be timed on the
// results of the stages before it.
struct Converted {
    MappingTables tables;
    PreparedSong song;
    EnvelopeTable envelopes;
    ComboTable combos;
};

// Runs reading, mapping, preparation, envelope assignment and combination numbering once, outside
// any timed loop. Each stage needs the ones before it: numbering takes the envelopes, and
// assignment takes the prepared song. The stages' logs are counted and discarded.
Converted converted(const SongRequest& request) {
    Converted c;
    const std::vector<uint8_t> bytes = generateSong(request);
    MidiFile file;
    std::string reason;
    readMidiBytes(file, bytes, reason);
    parseMappingText(c.tables, benchMappingText());
    Nowhere log;
    c.song = prepareSong(file, log.stream);
    c.envelopes = assignEnvelopes(c.tables, c.song, log.stream);
    c.combos = numberCombinations(c.tables, c.song, c.envelopes);
    return c;
}

// Times readMidiBytes alone on bytes generated once. A fresh MidiFile each pass keeps a pass from
// starting with the last pass's contents.
void readerBench(benchmark::State& state) {
    const std::vector<uint8_t> bytes = generateSong(requestFor(state));
    for (auto _ : state) {
        MidiFile file;
        std::string reason;
        benchmark::DoNotOptimize(readMidiBytes(file, bytes, reason));
    }
    // Reported as input bytes per second: 50 passes over a 2 MB song count as 100 MB processed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Reads the song once, then times prepareSong alone. DoNotOptimize on the notes' data pointer
// keeps the prepared song from being discarded as unused.
void preparationBench(benchmark::State& state) {
    const std::vector<uint8_t> bytes = generateSong(requestFor(state));
    MidiFile file;
    std::string reason;
    readMidiBytes(file, bytes, reason);
    for (auto _ : state) {
        Nowhere log;
        const PreparedSong song = prepareSong(file, log.stream);
        benchmark::DoNotOptimize(song.notes.data());
    }
}

void envelopeBench(benchmark::State& state) {
    const Converted c = converted(requestFor(state));
    for (auto _ : state) {
        Nowhere log;
        // Times envelope assignment alone, on the song and mapping tables that converted has
        // already built.
        const EnvelopeTable envelopes = assignEnvelopes(c.tables, c.song, log.stream);
        benchmark::DoNotOptimize(envelopes.records.data());
    }
}

void writerBench(benchmark::State& state) {
    const Converted c = converted(requestFor(state));
    for (auto _ : state) {
        // The document goes into a counting stream, so the cost of storing the text is left out of
        // the time.
        Nowhere out;
        Nowhere log;
        writeMmlDocument(out.stream, c.tables, c.song, c.envelopes, c.combos, log.stream);
        benchmark::DoNotOptimize(out.buffer.written);
    }
}

// One value list: a bend held over a long note, a curve that never repeats,
// or a repeating curve after a lead-in.
std::vector<int32_t> valueList(int64_t shape, int64_t length) {
    std::vector<int32_t> values(static_cast<size_t>(length));
    // A 64-bit linear congruential step from a fixed seed, so every run builds the same list.
    uint64_t x = 12345;
    for (size_t i = 0; i < values.size(); ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        switch (shape) {
            // Shape 0 rises by one to 40 and then holds: of 36000 values, 0..39 come first, then
            // 35960 values of 40.
            case 0: values[i] = i < 40 ? static_cast<int32_t>(i) : 40; break;
            // Shape 1 takes the top four bits, 0..15, shifted to -8..7.
            case 1: values[i] = static_cast<int32_t>(x >> 60) - 8; break;
            // Otherwise the first 100 values are the top three bits (0..7), after which i % 97 -
            // 48 runs from -48 to 48 with period 97.
            default: values[i] = i < 100 ? static_cast<int32_t>(x >> 61) : static_cast<int32_t>(i % 97) - 48; break;
        }
    }
    return values;
}

void valueListBodyBench(benchmark::State& state) {
    const std::vector<int32_t> values = valueList(state.range(0), state.range(1));
    for (auto _ : state) {
        Nowhere out;
        writeValueListBody(out.stream, values);
        benchmark::DoNotOptimize(out.buffer.written);
    }
    // Items are the values written in each pass, so the rate is values per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// Many notes whose curves begin alike and then part.
void recordSearchBench(benchmark::State& state) {
    const int64_t notes = state.range(0);
    std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> curves;
    for (int64_t j = 0; j < notes; ++j) {
        std::vector<int32_t> em(150);
        for (size_t i = 0; i < em.size(); ++i) {
            // The first 60 values cycle through 0..29 and are shared by every note. The rest
            // depend on j and lie in -15..15: for j=0 at i=60, 60 % 31 - 15 gives 14.
            em[i] = i < 60 ? static_cast<int32_t>(i % 30) : static_cast<int32_t>((j * 37 + static_cast<int64_t>(i) * (j % 17 + 1)) % 31) - 15;
        }
        // Each en curve is 150 zeros, the same for every note.
        curves.emplace_back(em, std::vector<int32_t>(150, 0));
    }
    for (auto _ : state) {
        // A fresh table and search each pass, so every pass starts from an empty table.
        EnvelopeTable table;
        RecordSearch search(table);
        for (const auto& [em, en] : curves) benchmark::DoNotOptimize(findValueRecord(search, em, en));
    }
    state.SetItemsProcessed(state.iterations() * notes);
}

// The document of a long song as first written: the loop tune of
// `bars` bars (shape 0) or the humanised drums (shape 1), which no repeat
// brings within the limit, so every size of piece is tried.
std::string longDocument(int64_t shape, int64_t bars) {
    const std::vector<uint8_t> bytes =
        shape == 0 ? testing::loopTune(static_cast<int32_t>(bars)) : testing::humanisedDrums(static_cast<int32_t>(bars), 7);
    MidiFile file;
    std::string reason;
    readMidiBytes(file, bytes, reason);
    MappingTables tables;
    parseMappingText(tables, testing::kLongSongMapping);
    Nowhere log;
    const PreparedSong song = prepareSong(file, log.stream);
    EnvelopeTable envelopes = assignEnvelopes(tables, song, log.stream);
    const ComboTable combos = numberCombinations(tables, song, envelopes);
    // Kept as a string because the size and repeat benchmarks both read the finished document.
    std::ostringstream out;
    writeMmlDocument(out, tables, song, envelopes, combos, log.stream);
    return out.str();
}

void songSizeBench(benchmark::State& state) {
    // The document is built once; only measureSongSize is timed, reported as document bytes per
    // second.
    const std::string document = longDocument(state.range(0), state.range(1));
    for (auto _ : state) benchmark::DoNotOptimize(measureSongSize(document).total);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

// Writing repeats once, to fit (target 64512) and all of them (target 0);
// the counters give the song data before and after.
void repeatsBench(benchmark::State& state) {
    const std::string document = longDocument(state.range(0), state.range(1));
    const int64_t target = state.range(2);
    int64_t after = 0;
    for (auto _ : state) {
        // Only the last pass's songBytes is kept, for the after counter.
        after = compressRepeats(document, target).songBytes;
        benchmark::DoNotOptimize(after);
    }
    // Measured once, after the loop, so this cost is not part of the timing.
    state.counters["before"] = static_cast<double>(measureSongSize(document).total);
    state.counters["after"] = static_cast<double>(after);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

// The shapes as plain integers, because benchmark arguments are int64_t and requestFor casts them
// back.
constexpr int64_t kOrdinary = static_cast<int64_t>(SongShape::ordinary);
constexpr int64_t kLongBends = static_cast<int64_t>(SongShape::longBends);
constexpr int64_t kBendCurves = static_cast<int64_t>(SongShape::bendCurves);

void songArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shape", "notes"});
    // Ordinary songs of 10000 and 100000 notes show how the time grows with size; the two bend
    // shapes run at 10000 notes.
    b->Args({kOrdinary, 10000})->Args({kOrdinary, 100000})->Args({kLongBends, 10000})->Args({kBendCurves, 10000});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(readerBench)->Name("reader")->Apply(songArgs);
BENCHMARK(preparationBench)->Name("preparation")->Apply(songArgs);
BENCHMARK(envelopeBench)->Name("envelopes")->Apply(songArgs);
BENCHMARK(writerBench)->Name("writer")->Apply(songArgs);
BENCHMARK(valueListBodyBench)
    ->Name("valueListBody")
    ->ArgNames({"shape", "values"})
    ->Args({0, 36000})
    ->Args({1, 1000000})
    ->Args({2, 1000000})
    ->Unit(benchmark::kMillisecond);
// The loop tune at 608 and at 2400 bars.
BENCHMARK(songSizeBench)->Name("songSize")->ArgNames({"shape", "bars"})->Args({0, 608})->Args({0, 2400})->Unit(benchmark::kMillisecond);
// Each loop-tune length runs with both targets; the drums run only with 64512.
BENCHMARK(repeatsBench)
    ->Name("repeats")
    ->ArgNames({"shape", "bars", "target"})
    ->Args({0, 608, 64512})
    ->Args({0, 608, 0})
    ->Args({0, 2400, 64512})
    ->Args({0, 2400, 0})
    ->Args({1, 400, 64512})
    ->Args({1, 1600, 64512})
    ->Unit(benchmark::kMillisecond);
// 5000 notes of the curves built in recordSearchBench.
BENCHMARK(recordSearchBench)->Name("findValueRecord")->ArgName("notes")->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tonequill::bench

// Supplies main, which reads --benchmark_filter and the library's other flags and runs every
// registered benchmark.
BENCHMARK_MAIN();
