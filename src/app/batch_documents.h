#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tonequill {

// The songs of one batch run and the documents they write, told apart by
// file identity (volume and index) and by path, never by reading a file:
// any of them may be a FIFO or a device.
struct BatchDocument {
    std::string input;
    std::string output;
    std::optional<files::FileId> inputId;
    std::optional<files::FileId> outputId;  // once the song's run is over, when the document exists
};

struct BatchFiles {
    // The inputs that are songs: every input but one that is its own
    // document (an earlier "song.mml" named too, as by "tonequill *").
    std::vector<files::FileId> songs;  // sorted
    std::vector<BatchDocument> done;   // the songs run so far, in order
};

// The identities of the songs among `inputs`.
BatchFiles batchFilesOf(const std::vector<std::string>& inputs);

// Whether `output`, the document of `input`, is another song of the run.
bool replacesAnotherSong(const BatchFiles& batch, const std::string& input, const std::string& output);

// The earlier song of the run whose document `output` is too: the same
// path, or the same file once that song's run is over. A song given twice
// is not one: its document is the same either way.
const BatchDocument* earlierWithDocument(const BatchFiles& batch, const std::string& input, const std::string& output);

// Notes the document of a song whose run is over, unless the song was its
// own document (and so was refused).
void noteDocument(BatchFiles& batch, const std::string& input, const std::string& output);

}  // namespace tonequill
