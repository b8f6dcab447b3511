#pragma once

#include <QByteArray>
#include <QString>

namespace lumarist {

class Dialogs;
class FileSystem;

inline constexpr char kHelpFileName[] = "Lumarist.rtf";

// frmHelp's design, in twips.
inline constexpr float kHelpDesignWidth = 10200;
inline constexpr float kHelpDesignHeight = 8010;
inline constexpr float kHelpMinimumSize = 5000;
inline constexpr float kHelpViewLeft = 360;
inline constexpr float kHelpViewTop = 240;
inline constexpr float kHelpViewDesignWidth = 9255;
inline constexpr float kHelpViewDesignHeight = 6255;
inline constexpr float kHelpButtonDesignLeft = 4320;
inline constexpr float kHelpButtonDesignTop = 6960;
inline constexpr float kHelpButtonWidth = 1455;
inline constexpr float kHelpButtonHeight = 375;

// Where the view and the button go for a window size, all in twips. A window smaller than
// 5000 twips either way is set back to 5000 in that direction; the rest follows that size.
struct HelpLayout {
    float width, height;  // the window's outer size as it must be
    bool resized;         // whether that differs from the size it had
    float buttonLeft, buttonTop;
    float viewWidth, viewHeight;
};
HelpLayout frmHelpResize(float width, float height);

// Paragraph alignment values of the help view.
enum class SelAlignment { Left = 0, Right = 1, Centre = 2 };

// What the help window's Activate needs of the window.
class HelpView {
public:
    virtual ~HelpView() = default;
    // Replaces the content with a file's bytes: rich text when they are, plain text otherwise.
    virtual void loadRichText(const QByteArray& bytes) = 0;
    // Selects the first occurrence of the text, searching from the start. When there is none it
    // changes nothing and answers false.
    virtual bool find(const QString& text) = 0;
    // Aligns the paragraphs that hold the selection.
    virtual void setSelAlignment(SelAlignment alignment) = 0;
    // Shortens the selection from its start; 0 leaves the insertion point where it began.
    virtual void setSelLength(int length) = 0;
    virtual void closeWindow() = 0;
};

// The installed data folder that holds the help file, as the build recorded it.
QString installedHelpFolder();

// The help file's path: the application folder's copy, else the installed data folder's; empty
// when neither exists.
QByteArray findHelpFile(FileSystem& fileSystem, const QString& appFolder,
                        const QString& dataFolder);

// frmHelp's Activate: loads the help file afresh, centres the paragraph that holds the maker's
// web address and leaves the insertion point at the address. Without a help file it says
// "Help file missing!" and closes the window; a help file that cannot be read is reported with
// the system's own words, and the window closes too.
void frmHelpActivate(HelpView& view, FileSystem& fileSystem, Dialogs& dialogs,
                     const QString& appFolder, const QString& dataFolder);

}  // namespace lumarist
