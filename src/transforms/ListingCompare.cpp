#include "transforms/ListingCompare.h"

#include "listing/ListOrder.h"
#include "listing/ListingText.h"
#include "platform/PlatformError.h"

#include <QHash>
#include <algorithm>

namespace lumarist {

namespace {

constexpr int kFolderNameLimit = 31;  // TruncateNames keeps this much of a folder's name
constexpr int kFileNameLimit = 40;

EntryKind kindOf(const FolderEntry& entry) {
    return entry.isFolder ? EntryKind::Folder : EntryKind::File;
}

QByteArray sortKey(const ComparedEntry& entry) {
    return entry.now != nullptr ? shownNameField(*entry.now) : entry.saved->shown;
}

QByteArray withoutTrailingBlanks(QByteArray text) {
    while (text.endsWith(' ')) text.chop(1);
    return text;
}

// The name a saved entry's name field holds, without " <FOLDER>".
QByteArray bareName(const SavedEntry& saved) {
    return saved.folder && saved.shown.endsWith(kFolderMark)
               ? saved.shown.left(saved.shown.size() - qsizetype(sizeof(kFolderMark) - 1))
               : saved.shown;
}

// Whether a cut saved line may be the start of the entry now's line.
bool cutFrom(const SavedEntry& saved, const FolderEntry& now) {
    const QByteArray field = shownNameField(now);
    return field.startsWith(saved.shown) || saved.shown.startsWith(field + ' ');
}

void compareFacts(ComparedEntry& entry, const SavedListing& listing, const ListingLocale& locale) {
    const SavedEntry& saved = *entry.saved;
    const FolderEntry& now = *entry.now;
    const bool deniedNow = now.type == EntryType::Denied || now.type == EntryType::Failed;
    if (deniedNow) {
        entry.change = saved.denied ? Change::Same : Change::NowDenied;
        return;
    }
    if (saved.denied) {
        entry.change = Change::Changed;  // readable again
        return;
    }
    if (saved.hasFacts) {
        entry.sizeChanged = groupedNumber(now.facts.size, locale) != saved.size;
        entry.dateChanged = entryDateText(now.facts.modified, locale) != saved.date;
    } else if (saved.cut && listing.nameWidth > 0) {
        // Compared on what survives: the line now, made and cut as the saved one was.
        const EntryOptions options{listing.nameWidth, listing.namesOnly, false};
        const QByteArray line = CutLine(
            entryLine(now.shown, kindOf(now), now.facts, options, locale), listing.cutLength);
        entry.sizeChanged = line != saved.line;
    }
    entry.change = entry.sizeChanged || entry.dateChanged ? Change::Changed : Change::Same;
}

QByteArray rightAligned(const QByteArray& text, int width) {
    const qsizetype length = characterCount(text);
    return length < width ? QByteArray(width - length, ' ') + text : text;
}

QByteArray filled(const QByteArray& text, int width) {
    const qsizetype length = characterCount(text);
    return length < width ? text + QByteArray(width - length, ' ') : text;
}

QByteArray savedLine(const SavedEntry& saved, int nameWidth) {
    if (saved.denied) return bareName(saved) + kDeniedMark;
    if (!saved.hasFacts) return saved.shown;
    return filled(saved.shown, nameWidth) + ' ' + rightAligned(saved.size, 15) + ' ' + saved.date +
           ' ' + saved.attributes;
}

QByteArray currentLine(const FolderEntry& now, int nameWidth, const ListingLocale& locale) {
    if (now.type == EntryType::Denied || now.type == EntryType::Failed) {
        // A file that cannot be read has no line in a listing; here it must have one.
        if (now.isFolder) return unreadableFolderLine(now.shown, now.error);
        return now.shown + " - " +
               (now.type == EntryType::Denied
                    ? QByteArray("Permission denied")
                    : PlatformError::fromErrno(now.error).description().toUtf8());
    }
    return entryLine(now.shown, kindOf(now), now.facts, {nameWidth, false, false}, locale);
}

char marker(Change change) {
    switch (change) {
        case Change::New:
            return '+';
        case Change::Gone:
            return '-';
        case Change::Changed:
            return '*';
        case Change::NowDenied:
            return '!';
        case Change::Same:
            return '=';
    }
    return '?';
}

}  // namespace

Comparison compareListing(const SavedListing& saved, const std::vector<FolderEntry>& now,
                          const ListingLocale& locale) {
    Comparison result;
    std::vector<const FolderEntry*> pairedNow(saved.entries.size(), nullptr);
    std::vector<bool> taken(now.size(), false);
    std::vector<bool> partial(saved.entries.size(), false);

    // Takes the first untaken entry now under `key`: names that show alike pair in the
    // listing's order.
    const auto takeFrom = [&](const QMultiHash<QByteArray, std::size_t>& index,
                              const QByteArray& key) -> const FolderEntry* {
        for (auto it = index.find(key); it != index.end() && it.key() == key; ++it) {
            if (taken[it.value()]) continue;
            taken[it.value()] = true;
            return &now[it.value()];
        }
        return nullptr;
    };

    // Exact names first, a cut line's too when its whole name field survived the cut.
    QMultiHash<QByteArray, std::size_t> byName;
    // A saved name field cannot tell a name's own trailing blanks from its fill, so names now
    // are looked up without theirs.
    for (std::size_t i = now.size(); i-- > 0;)
        byName.insert(withoutTrailingBlanks(shownNameField(now[i])), i);
    for (std::size_t s = 0; s < saved.entries.size(); ++s) {
        const SavedEntry& entry = saved.entries[s];
        partial[s] = entry.cut;
        if (entry.cut && (saved.nameWidth == 0 || characterCount(entry.line) <= saved.nameWidth))
            continue;
        pairedNow[s] = takeFrom(byName, entry.shown);
    }
    // Then names TruncateNames shortened, by the shortened form of each name now.
    QMultiHash<QByteArray, std::size_t> byTruncated;
    for (std::size_t i = now.size(); i-- > 0;) {
        const int limit = now[i].isFolder ? kFolderNameLimit : kFileNameLimit;
        if (characterCount(now[i].shown) > limit)
            byTruncated.insert(leftCharacters(now[i].shown, limit) +
                                   (now[i].isFolder ? QByteArray(kFolderMark) : QByteArray()),
                               i);
    }
    for (std::size_t s = 0; s < saved.entries.size(); ++s) {
        const SavedEntry& entry = saved.entries[s];
        if (pairedNow[s] != nullptr || entry.cut) continue;
        const int limit = entry.folder ? kFolderNameLimit : kFileNameLimit;
        if (characterCount(bareName(entry)) != limit) continue;
        pairedNow[s] = takeFrom(byTruncated, entry.shown);
        partial[s] = pairedNow[s] != nullptr;
    }
    // Last, lines cut inside the name: the first untaken name they can be the start of.
    std::size_t firstFree = 0;
    for (std::size_t s = 0; s < saved.entries.size(); ++s) {
        const SavedEntry& entry = saved.entries[s];
        if (pairedNow[s] != nullptr || !entry.cut) continue;
        while (firstFree < now.size() && taken[firstFree]) ++firstFree;
        for (std::size_t n = firstFree; n < now.size(); ++n) {
            if (!taken[n] && cutFrom(entry, now[n])) {
                taken[n] = true;
                pairedNow[s] = &now[n];
                break;
            }
        }
    }

    for (std::size_t s = 0; s < saved.entries.size(); ++s) {
        ComparedEntry entry;
        entry.saved = &saved.entries[s];
        entry.now = pairedNow[s];
        entry.partial = partial[s];
        if (entry.now == nullptr)
            entry.change = Change::Gone;
        else
            compareFacts(entry, saved, locale);
        result.entries.push_back(entry);
    }
    for (std::size_t n = 0; n < now.size(); ++n) {
        if (taken[n]) continue;
        ComparedEntry entry;
        entry.change = Change::New;
        entry.now = &now[n];
        result.entries.push_back(entry);
    }
    std::stable_sort(result.entries.begin(), result.entries.end(),
                     [](const ComparedEntry& a, const ComparedEntry& b) {
                         return listLess(sortKey(a), sortKey(b));
                     });
    for (const ComparedEntry& entry : result.entries) {
        switch (entry.change) {
            case Change::New:
                ++result.newCount;
                break;
            case Change::Gone:
                ++result.goneCount;
                break;
            case Change::Changed:
                ++result.changedCount;
                break;
            case Change::NowDenied:
                ++result.deniedCount;
                break;
            case Change::Same:
                ++result.sameCount;
                break;
        }
        if (entry.partial) ++result.partialCount;
    }
    return result;
}

QByteArray comparisonSummary(const Comparison& comparison) {
    QByteArray text = QByteArray::number(comparison.newCount) + " new, " +
                      QByteArray::number(comparison.goneCount) + " gone, " +
                      QByteArray::number(comparison.changedCount) + " changed, " +
                      QByteArray::number(comparison.deniedCount) + " unreadable, " +
                      QByteArray::number(comparison.sameCount) + " same";
    if (comparison.partialCount > 0)
        text += ", " + QByteArray::number(comparison.partialCount) + " compared in part (~)";
    return text;
}

QByteArray comparisonText(const Comparison& comparison, const SavedListing& saved,
                          const QByteArray& heading, const CompareTextOptions& options,
                          const ListingLocale& locale) {
    const int width = options.nameWidth;
    QByteArray text = heading;
    QByteArray savedHeading;
    for (const QByteArray& line : saved.heading) savedHeading += line;
    text += "Compared with the saved listing: " + savedHeading + "\r\n\r\n";
    text += "   " + fullColumnHeading(width) + ' ' + rightAligned("Old Bytes", 15) + ' ' +
            " Old Date Modified\r\n";
    text += QByteArray(width + 88, '=') + "\r\n";
    for (const ComparedEntry& entry : comparison.entries) {
        if (entry.change == Change::Same && options.same == SameEntries::Left) continue;
        text += marker(entry.change);
        text += entry.partial ? '~' : ' ';
        text += ' ';
        if (entry.now == nullptr) {
            text += savedLine(*entry.saved, width);
        } else {
            text += currentLine(*entry.now, width, locale);
        }
        if (entry.change == Change::Changed && entry.saved != nullptr) {
            const SavedEntry& old = *entry.saved;
            if (old.denied) {
                text += ' ' + rightAligned("unreadable", 15);
            } else if (entry.sizeChanged || entry.dateChanged) {
                text += ' ' + rightAligned(entry.sizeChanged ? old.size : QByteArray(), 15);
                if (entry.dateChanged) text += ' ' + old.date;
            }
        }
        // Nothing ends a line in blanks that carry no field.
        while (text.endsWith(' ')) text.chop(1);
        text += "\r\n";
    }
    text += "\r\n" + comparisonSummary(comparison) + "\r\n";
    return text;
}

}  // namespace lumarist
