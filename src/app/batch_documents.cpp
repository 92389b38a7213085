#include "app/batch_documents.h"

#include <algorithm>
#include <utility>

#include "app/run.h"

namespace tonequill {

BatchFiles batchFilesOf(const std::vector<std::string>& inputs) {
    BatchFiles batch;
    for (const std::string& input : inputs) {
        const std::optional<files::FileId> id = files::fileId(input);
        // A file that is its own document is refused, not read: no song.
        if (id && id != files::fileId(outputPath(input))) batch.songs.push_back(*id);
    }
    std::stable_sort(batch.songs.begin(), batch.songs.end());
    return batch;
}

bool replacesAnotherSong(const BatchFiles& batch, const std::string& input, const std::string& output) {
    const std::optional<files::FileId> document = files::fileId(output);
    return document && document != files::fileId(input) &&
           std::binary_search(batch.songs.begin(), batch.songs.end(), *document);
}

const BatchDocument* earlierWithDocument(const BatchFiles& batch, const std::string& input,
                                         const std::string& output) {
    const std::optional<files::FileId> inputId = files::fileId(input);
    const std::optional<files::FileId> outputId = files::fileId(output);
    // A song that is its own document is refused as such when it is run.
    if (inputId && inputId == outputId) return nullptr;
    for (const BatchDocument& earlier : batch.done) {
        const bool sameSong = earlier.input == input || (inputId && inputId == earlier.inputId);
        if (sameSong) continue;
        if (earlier.output == output || (outputId && outputId == earlier.outputId)) return &earlier;
    }
    return nullptr;
}

void noteDocument(BatchFiles& batch, const std::string& input, const std::string& output) {
    BatchDocument done{input, output, files::fileId(input), files::fileId(output)};
    // A file that is its own document was refused: it has none.
    if (done.inputId && done.inputId == done.outputId) return;
    batch.done.push_back(std::move(done));
}

}  // namespace tonequill
