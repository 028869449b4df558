#pragma once

#include <QString>

#include <array>

// The program's working data, shared by every window, which reads and assigns the fields
// directly. Sections 1..20 and entries 1..50 are the catalogue; index 0 is the spare slot
// that a list with no selection leads to (selection index -1, plus 1).
struct LauncherState
{
    static constexpr int sectionCount = 20;
    static constexpr int entryCount = 50;

    template <typename T>
    using BySection = std::array<T, sectionCount + 1>;
    using ByEntry = std::array<QString, entryCount + 1>;

    QString ViewerPath;      // the viewer program
    QString CurrentDataFile; // the data file that EXECUTE hands to the viewer
    // What stands between the two on the viewer's command line: one blank once loaded. The
    // viewer is handed the two paths apart (launching::startViewer), so that a blank inside
    // either stays part of that path, and starting it does not read this field.
    QString Separator;
    BySection<QString> SectionNames;
    BySection<ByEntry> EntryComments;
    BySection<ByEntry> EntryFiles;
};

// The one instance, alive for the whole run.
LauncherState& launcherState();

// The decimal text of a section or entry number: "1", "20".
QString NumberText(int number);

// The text of item `number` of a section or entry list: "7:" followed by the text.
QString ListLabel(int number, const QString& text);

// The names under which the settings file keeps the state, the same for reading and
// writing. The viewer path is key "PATH" of section "DOLVU", named with the file name
// "PVD.INI"; catalogue section n is section "SEC"n, named with "pvd.ini", holding its name
// under "SECNAME" and entry j's comment and data file under j"a" and j"b". Both file names
// are the one settings file.
QString ViewerFileName();       // "PVD.INI"
QString CatalogueFileName();    // "pvd.ini"
QString ViewerSection();        // "DOLVU"
QString ViewerKey();            // "PATH"
QString SectionKey(int number); // the section of catalogue section `number`: "SEC7"
QString SectionNameKey();       // "SECNAME"
QString CommentKey(int entry);  // "7a"
QString DataFileKey(int entry); // "7b"

// Loads the viewer path and the whole catalogue from the settings file, one value per
// read in a fixed order (the path, then per section its name and per entry its comment
// and its data file), and sets the separator to one blank. Slot 0 is not read.
void LoadLauncherState(LauncherState& state);
