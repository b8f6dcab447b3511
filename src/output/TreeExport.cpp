#include "output/TreeExport.h"

#include "listing/ListingText.h"
#include "listing/MainState.h"
#include "output/EntryExport.h"
#include "output/SaveAndCopy.h"
#include "platform/PlatformError.h"
#include "platform/Processors.h"
#include "platform/SideBySide.h"

#include <QDateTime>
#include <atomic>
#include <ctime>
#include <deque>

namespace lumarist {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void appendDigits(QByteArray& out, int value, int width) {
    char digits[8];
    for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = char('0' + value % 10);
    out.append(digits, width);
}

// isoDateTime's text, from the C library's local time: it reads the zone once, where a
// QDateTime in local time asks the system about it at every call, which a tree of a million
// entries feels.
void appendIsoDateTime(QByteArray& out, qint64 seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 9999) {
        out += isoDateTime(seconds);
        return;
    }
    appendDigits(out, tm.tm_year + 1900, 4);
    out += '-';
    appendDigits(out, tm.tm_mon + 1, 2);
    out += '-';
    appendDigits(out, tm.tm_mday, 2);
    out += 'T';
    appendDigits(out, tm.tm_hour, 2);
    out += ':';
    appendDigits(out, tm.tm_min, 2);
    out += ':';
    appendDigits(out, tm.tm_sec, 2);
    const long offset = tm.tm_gmtoff;
    out += offset < 0 ? '-' : '+';
    const int minutes = int((offset < 0 ? -offset : offset) / 60);
    appendDigits(out, minutes / 60, 2);
    out += ':';
    appendDigits(out, minutes % 60, 2);
}

QByteArray hexText(const ContentHash& hash) {
    QByteArray text(qsizetype(hash.size() * 2), '0');
    for (std::size_t i = 0; i < hash.size(); ++i) {
        text[qsizetype(2 * i)] = kHexDigits[hash[i] >> 4];
        text[qsizetype(2 * i + 1)] = kHexDigits[hash[i] & 15];
    }
    return text;
}

// `key` and, when the bytes are not UTF-8, `key`_base64 with the raw bytes. Appended piece by
// piece: joined with "+", every piece would first make a text of its own.
void appendTextField(QByteArray& out, const char* key, const QByteArray& native) {
    out += '"';
    out += key;
    out += "\":";
    if (isUtf8(native)) {
        out += jsonString(native);
        return;
    }
    out += jsonString(validUtf8(native));
    out += ",\"";
    out += key;
    out += "_base64\":\"";
    out += native.toBase64();
    out += '"';
}

}  // namespace

namespace {

// One entry's line.
void appendEntry(QByteArray& out, const WalkedTree& tree, std::uint32_t i, const QByteArray& path) {
    const TreeNode& node = tree.node(i);
    out += '{';
    appendTextField(out, "path", path);
    out += ",\"kind\":\"" + entryTypeName(treeEntryType(node)) + '"';
    if (node.kind == TreeKind::Unreadable) {
        out += ",\"size\":null,\"modified\":null,\"attributes\":\"\",\"reason\":" +
               jsonString(treeErrorText(node.error)) + "}\n";
        return;
    }
    out += ",\"size\":" + QByteArray::number(qulonglong(node.size));
    out += ",\"modified\":\"";
    appendIsoDateTime(out, node.seconds);
    out += '"';
    out += ",\"modified_ns\":" + QByteArray::number(node.nanoseconds);
    out += ",\"attributes\":\"" + AttributeCode(node.attributes).trimmed() + '"';
    if (tree.hashed() && node.kind == TreeKind::File) {
        if (node.hashError == 0)
            out += ",\"sha256\":\"" + hexText(tree.hash(i)) + '"';
        else
            out +=
                ",\"sha256\":null,\"content_error\":" + jsonString(treeErrorText(node.hashError));
    }
    out += "}\n";
}

}  // namespace

std::vector<QByteArray> treeRecordPieces(const WalkedTree& tree, const QByteArray& folder,
                                         qint64 madeAt) {
    QByteArray heading = "{\"record\":\"tree\",";
    appendTextField(heading, "folder", folder);
    heading += ",\"made\":\"" + isoDateTime(madeAt) + "\",\"content\":\"" +
               (tree.hashed() ? "sha256" : "none") + "\"}\n";
    // The listed folder's entries; then for each of its sub-folders, that sub-folder's entries
    // and the part below each of its own sub-folders. A folder's own entries are parts of a
    // bounded number of entries each, so that a large folder is written by every writer; the
    // parts are taken by the writers in runs of about as many entries (a piece of the record
    // each), written side by side on every processor and put together in their order.
    struct Part {
        std::uint32_t folder;  // below: the folder whose tree it is
        QByteArray path;       // that folder's path; empty for the listed folder
        bool below;            // the whole part below the folder, or some of its own entries
        const std::vector<std::uint32_t>* order = nullptr;  // own entries: the folder's order
        std::size_t from = 0, to = 0;                       // and which of them
        std::size_t weight = 0;                             // entries, about
    };
    constexpr std::size_t kPieceEntries = 8192;
    constexpr std::size_t kEntryBytes = 192;  // a line of the record, its path included, about
    std::deque<std::vector<std::uint32_t>> orders;  // a deque keeps each in its place
    std::vector<Part> parts;
    const auto ownEntries = [&](std::uint32_t folder,
                                const QByteArray& path) -> const std::vector<std::uint32_t>& {
        const std::vector<std::uint32_t>& order =
            orders.emplace_back(treeChildrenInOrder(tree, folder));
        for (std::size_t from = 0; from < order.size(); from += kPieceEntries) {
            const std::size_t to = std::min(order.size(), from + kPieceEntries);
            parts.push_back({folder, path, false, &order, from, to, to - from});
        }
        return order;
    };
    for (const std::uint32_t i : ownEntries(WalkedTree::kTop, QByteArray())) {
        if (tree.node(i).kind != TreeKind::Folder || tree.node(i).childCount == 0) continue;
        const QByteArray name = tree.name(i).toByteArray();
        for (const std::uint32_t c : ownEntries(i, name)) {
            const TreeNode& child = tree.node(c);
            if (child.kind == TreeKind::Folder && child.childCount > 0)
                parts.push_back({c, name + '/' + tree.name(c).toByteArray(), true, nullptr, 0, 0,
                                 child.childCount});
        }
    }
    // The runs of parts: [runs[k], runs[k + 1]).
    std::vector<std::size_t> runs{0};
    for (std::size_t k = 0, weight = 0; k < parts.size(); ++k) {
        weight += parts[k].weight;
        if (weight >= kPieceEntries || k + 1 == parts.size()) {
            runs.push_back(k + 1);
            weight = 0;
        }
    }
    const std::size_t pieces = runs.size() - 1;
    std::vector<QByteArray> written(pieces);
    std::atomic<std::size_t> next{0};
    const auto writePart = [&tree](QByteArray& out, const Part& part) {
        if (part.below) {
            forEachTreeEntryBelow(
                tree, part.folder, part.path,
                [&](std::uint32_t i, const QByteArray& path) { appendEntry(out, tree, i, path); });
            return;
        }
        QByteArray path;
        for (std::size_t k = part.from; k < part.to; ++k) {
            const std::uint32_t i = (*part.order)[k];
            path = part.path;
            if (!path.isEmpty()) path += '/';
            path += tree.name(i);
            appendEntry(out, tree, i, path);
        }
    };
    const auto writeAll = [&] {
        for (std::size_t k; (k = next.fetch_add(1)) < pieces;) {
            // Room for about all of it at once: grown step by step, the piece would leave the
            // room it grew out of behind, again and again.
            std::size_t weight = 0;
            for (std::size_t p = runs[k]; p < runs[k + 1]; ++p) weight += parts[p].weight;
            written[k].reserve(qsizetype(weight * kEntryBytes));
            for (std::size_t p = runs[k]; p < runs[k + 1]; ++p) writePart(written[k], parts[p]);
            written[k].squeeze();  // the room it grew into beyond its text is given back
        }
    };
    // The writers take the pieces in turn. What one could not do (memory, most likely) stops the
    // others at their next piece and ends the whole writing once every writer has stopped.
    sideBySide(std::size_t(std::min<int>(usableProcessors(), int(pieces))), [&](std::size_t) {
        try {
            writeAll();
        } catch (...) {
            next = pieces;
            throw;
        }
    });

    written.insert(written.begin(), heading);
    return written;
}

QByteArray treeRecord(const WalkedTree& tree, const QByteArray& folder, qint64 madeAt) {
    std::vector<QByteArray> pieces = treeRecordPieces(tree, folder, madeAt);
    qsizetype total = 0;
    for (const QByteArray& piece : pieces) total += piece.size();
    QByteArray out;
    out.reserve(total);
    for (QByteArray& piece : pieces) {
        out += piece;
        piece = QByteArray();
    }
    return out;
}

QByteArray exportedTree(MainState& state, MainView& view, bool hashes) {
    const WalkedTree tree = ScanTree(state, view, hashes);
    noteTreeProblems(state, tree);
    return treeRecord(tree, state.listedFolder, QDateTime::currentSecsSinceEpoch());
}

void ExportTree(MainState& state, MainView& view, const QByteArray& nativeTarget, bool hashes,
                const HashProgressShown& progress) {
    const WalkedTree tree = ScanTree(state, view, hashes, progress);
    noteTreeProblems(state, tree);
    // Written in its pieces: a record of a million entries is held once.
    state.fileSystem->writeWholeFile(
        nativeTarget,
        treeRecordPieces(tree, state.listedFolder, QDateTime::currentSecsSinceEpoch()));
}

}  // namespace lumarist
