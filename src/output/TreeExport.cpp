#include "output/TreeExport.h"

#include "listing/ListingText.h"
#include "listing/MainState.h"
#include "output/EntryExport.h"
#include "output/SaveAndCopy.h"
#include "platform/PlatformError.h"

#include <QDateTime>

namespace lumarist {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

QByteArray hexText(const ContentHash& hash) {
    QByteArray text(qsizetype(hash.size() * 2), '0');
    for (std::size_t i = 0; i < hash.size(); ++i) {
        text[qsizetype(2 * i)] = kHexDigits[hash[i] >> 4];
        text[qsizetype(2 * i + 1)] = kHexDigits[hash[i] & 15];
    }
    return text;
}

// `key` and, when the bytes are not UTF-8, `key`_base64 with the raw bytes.
QByteArray textField(const char* key, const QByteArray& native) {
    QByteArray out = '"' + QByteArray(key) + "\":" + jsonString(validUtf8(native));
    if (!isUtf8(native)) out += ",\"" + QByteArray(key) + "_base64\":\"" + native.toBase64() + '"';
    return out;
}

}  // namespace

QByteArray treeRecord(const FolderTree& tree, const QByteArray& folder, qint64 madeAt) {
    QByteArray out = "{\"record\":\"tree\"," + textField("folder", folder) + ",\"made\":\"" +
                     isoDateTime(madeAt) + "\",\"content\":\"" +
                     (tree.hashed() ? "sha256" : "none") + "\"}\n";
    forEachTreeEntry(tree, [&](std::uint32_t i, const QByteArray& path) {
        const TreeNode& node = tree.node(i);
        const EntryType type = treeEntryType(node);
        out += '{' + textField("path", path);
        out += ",\"kind\":\"" + entryTypeName(type) + '"';
        if (node.kind == TreeKind::Unreadable) {
            out += ",\"size\":null,\"modified\":null,\"attributes\":\"\",\"reason\":" +
                   jsonString(treeErrorText(node.error)) + "}\n";
            return;
        }
        out += ",\"size\":" + QByteArray::number(qulonglong(node.size));
        out += ",\"modified\":\"" + isoDateTime(node.seconds) + '"';
        out += ",\"modified_ns\":" + QByteArray::number(node.nanoseconds);
        out += ",\"attributes\":\"" + AttributeCode(node.attributes).trimmed() + '"';
        if (tree.hashed() && node.kind == TreeKind::File) {
            if (node.hashError == 0)
                out += ",\"sha256\":\"" + hexText(tree.hash(i)) + '"';
            else
                out += ",\"sha256\":null,\"content_error\":" +
                       jsonString(treeErrorText(node.hashError));
        }
        out += "}\n";
    });
    return out;
}

QByteArray exportedTree(MainState& state, MainView& view, bool hashes) {
    const FolderTree tree = ScanTree(state, view, hashes);
    noteTreeProblems(state, tree);
    return treeRecord(tree, state.listedFolder, QDateTime::currentSecsSinceEpoch());
}

void ExportTree(MainState& state, MainView& view, const QByteArray& nativeTarget, bool hashes,
                const HashProgressShown& progress) {
    const FolderTree tree = ScanTree(state, view, hashes, progress);
    noteTreeProblems(state, tree);
    SaveTextAs(state, treeRecord(tree, state.listedFolder, QDateTime::currentSecsSinceEpoch()),
               nativeTarget);
}

}  // namespace lumarist
