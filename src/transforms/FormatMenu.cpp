#include "transforms/FormatMenu.h"

#include "listing/LeadingNumber.h"
#include "listing/MainState.h"
#include "listing/Navigation.h"
#include "platform/AppTitle.h"
#include "platform/FileSystem.h"
#include "platform/PlatformError.h"
#include "transforms/ListingRewrites.h"

namespace lumarist {

namespace {

const QString kTitle = QString::fromLatin1(kAppTitle);
const QString kNamesOnlyNeeded = QStringLiteral("Names Only must be checked for this to work.");

// A rewrite that also writes ListingFile, run from the menu: nothing outside it reports a
// failure to write, so it is shown here and the window carries on with the rewritten viewer.
template <typename Rewrite>
void rewriteAndReport(MainView& view, Rewrite rewrite) {
    try {
        rewrite();
    } catch (const PlatformError& error) {
        view.dialogs().messageBox(errorText(error), kTitle, MessageIcon::None);
    }
}

struct NamesPrompt {
    QString title;
    QString prompt;
    QString defaultText;
    QString (*rewrite)(const QString& text, const QString& answer);
};

void addToNames(MainState& state, MainView& view, const NamesPrompt& names) {
    if (!state.namesOnly) {
        view.dialogs().messageBox(kNamesOnlyNeeded, names.title, MessageIcon::Exclamation);
        return;
    }
    // Cancel gives an empty answer, which still rewrites: the names are then listed bare.
    const QString answer = view.dialogs().inputBox(names.prompt, names.title, names.defaultText);
    showRewritten(state, view, names.rewrite(state.listing.text(), answer).toUtf8(), names.title);
    // The added text is what the command is for (a list of commands to run): Save As and Print
    // give it too, as the viewer and the clipboard do.
    rewriteAndReport(view, [&] { WriteListingFileFromShown(state); });
}

// The shown listing as the rewrites take it: as text, so that a byte that is no UTF-8 (a saved
// listing's, shown by the compare) becomes U+FFFD as it does on the screen.
QByteArray shownUtf8(const MainState& state) {
    const QByteArray& bytes = state.listing.bytes();
    return QUtf8StringView(bytes).isValidUtf8() ? bytes : state.listing.text().toUtf8();
}

}  // namespace

void showRewritten(MainState& state, MainView& view, QByteArray text,
                   const QString& oneOffCommand) {
    state.listing.setText(std::move(text));
    if (!oneOffCommand.isEmpty()) state.rewrittenBy = oneOffCommand;
    view.showListing(state.listing);
}

void writeListingFile(MainState& state, QByteArray written) {
    if (listingFileOnDisk(state)) {
        const auto file = state.fileSystem->createFile(listingFilePath(state));
        file->write(written);
        file->close();
    }
    state.listingFile = std::move(written);
}

void WriteListingFileFromShown(MainState& state) {
    writeListingFile(state, shownUtf8(state) + "\r\n");
}

void FoldersToTop(MainState& state, MainView& view) {
    showRewritten(state, view, withFoldersFirst(shownUtf8(state)));
    WriteListingFileFromShown(state);
}

void FormatAddBeforeNameClick(MainState& state, MainView& view, FormatView&) {
    if (!FormatCommandsEnabled(state)) return;
    addToNames(state, view,
               {QStringLiteral("Add Before Names"),
                QStringLiteral("Please enter the text you want before the names."),
                QStringLiteral("Copy "), addBeforeNamesText});
}

void FormatAddAfterNameClick(MainState& state, MainView& view, FormatView&) {
    if (!FormatCommandsEnabled(state)) return;
    addToNames(state, view,
               {QStringLiteral("Add After Names"),
                QStringLiteral("Please enter the text you want after the names."),
                QStringLiteral(" C:\\Testing123"), addAfterNamesText});
}

void FormatCheckMarkClick(MainState& state, MainView& view, FormatView& format,
                          FormatOption option) {
    if (!FormatCommandsEnabled(state)) return;
    const FormatItem& item = formatCheckMark(option);
    bool& flag = state.*item.flag;
    flag = !flag;
    format.setFormatChecked(option, flag);
    switch (item.effect) {
        case CheckEffect::Rescan:
            break;
        case CheckEffect::RescanNamesOnly: {
            const int width = state.layout.nameWidth;
            state.layout.columnHeading =
                flag ? namesOnlyColumnHeading(width) : fullColumnHeading(width);
            break;
        }
        case CheckEffect::RearrangeWhenSet:
            if (flag) {
                // Rearranges what is shown, one-off rewrites included; no rescan.
                rewriteAndReport(view, [&] { FoldersToTop(state, view); });
                return;
            }
            break;
    }
    RescanWithRecovery(state, view);
}

void FormatHackLineClick(MainState& state, MainView& view, FormatView&) {
    if (!FormatCommandsEnabled(state)) return;
    const QString answer = view.dialogs().inputBox(QStringLiteral("Hack/Cut line at:"),
                                                   QStringLiteral("Hack/Cut Line"),
                                                   QString::number(state.layout.cutLength));
    const std::optional<int> cutLength = promptedValue(answer, kCutLengthRange);
    if (!cutLength) return;
    state.layout.cutLength = *cutLength;
    RescanWithRecovery(state, view);
}

void FormatRemoveFoldersFromListingClick(MainState& state, MainView& view, FormatView&) {
    if (!FormatCommandsEnabled(state)) return;
    rewriteAndReport(view, [&] {
        showRewritten(state, view, removeFoldersText(state.listing.text()).toUtf8(),
                      QStringLiteral("Remove Folders from Listing"));
        WriteListingFileFromShown(state);
    });
}

void FormatSpacingClick(MainState& state, MainView& view, FormatView&) {
    if (!FormatCommandsEnabled(state)) return;
    const QString answer =
        view.dialogs().inputBox(QStringLiteral("Enter length of Name field (40 minimum):"),
                                QStringLiteral("Spacing"), QString::number(state.layout.nameWidth));
    const std::optional<int> nameWidth = promptedValue(answer, kNameWidthRange);
    if (!nameWidth) return;
    state.layout.nameWidth = *nameWidth;
    // The full form whatever Names Only says; the names-only form comes back when Names Only
    // is switched.
    state.layout.columnHeading = fullColumnHeading(*nameWidth);
    RescanWithRecovery(state, view);
}

}  // namespace lumarist
