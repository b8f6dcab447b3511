// The command line: whatever the arguments, the folder rule and the switches never crash, the
// folder is a prefix of the line, and the layout values stay in their ranges.
#include "app/CommandLine.h"
#include "listing/BatchRequest.h"
#include "listing/ListingOptions.h"

#include <cstdint>
#include <cstdlib>

using namespace lumarist;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray line(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (const FolderRule rule : {FolderRule::Posix, FolderRule::Windows}) {
        const std::optional<QByteArray> folder = batchFolderOf(line, rule);
        if (folder && !line.startsWith(*folder)) std::abort();
        if (rule == FolderRule::Posix && !folder) std::abort();  // the POSIX rule never fails
    }
    const QList<QByteArray> tokens = commandLineTokens(line);
    if (tokens.join(' ') != line) std::abort();

    ListingOptions options;
    BatchRequest batch;
    try {
        applySwitches(tokens, options, batch);
    } catch (const CommandLineError&) {
        return 0;
    }
    const Layout& layout = options.layout;
    if (layout.nameWidth < 40 || layout.nameWidth > 200) std::abort();
    if (layout.cutLength < 1 || layout.cutLength > 32000) std::abort();
    if (layout.columnHeading != fullColumnHeading(layout.nameWidth) &&
        layout.columnHeading != namesOnlyColumnHeading(layout.nameWidth))
        std::abort();
    if (!batch.savePath.isEmpty() && !tokens.contains(batch.savePath)) std::abort();
    return 0;
}
