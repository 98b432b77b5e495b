#pragma once
// Copy and paste of instruments in edit mode. The clipboard carries only a reference to the
// copied instrument under a format of the program's own; the settings are taken when pasting,
// from the copied instrument, which must still exist then. The paste is a new instrument of the
// same class on the current worksheet at (0, 0), set up through the class's file set exactly as
// a loaded one.
//
// The reference names the process (its id and a random token drawn at start) and the
// instrument's serial number, which is never given twice: a reference from another running
// program, or to an instrument deleted since, names nothing here and pastes nothing.
//
// User-interface thread only.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace skopra {

class TSKElement;

// The identity of one instrument of one running program.
struct TElementRef {
    std::uint64_t Process = 0;
    std::uint64_t Token = 0;
    std::uint64_t Serial = 0;
    bool operator==(const TElementRef&) const = default;
};

class TCopyPaste {
public:
    static constexpr const char* FormatName = "CF_SKELEMENT";
    static constexpr int RefSize = int(sizeof(TElementRef));

    // Puts the instrument's reference on the system clipboard.
    void Copy(const TSKElement& element);
    // A group: the references one after the other.
    void Copy(const std::vector<TSKElement*>& elements);
    // Every reference on the clipboard; false as for one.
    bool Paste(std::vector<TElementRef>& refs);
    // The reference on the clipboard; false when there is none of this format or it is short.
    bool Paste(TElementRef& ref);

    static TElementRef RefOf(const TSKElement& element);
    // The instrument on any worksheet that the reference names, or none.
    static TSKElement* Find(const TElementRef& ref);

    const QString Format = QString::fromLatin1(FormatName);
    QByteArray Stream; // the clipboard data, as last written or read
};

TCopyPaste& CopyPaste();

// The context menu's "Kopieren": the right-clicked instrument, if it is on the current worksheet.
void CopyClick();
// Ctrl+C: the instrument (the first marked one), if it is on any worksheet.
void CopyKey(TSKElement* element);
// Ctrl+C and "Kopieren" on a marked instrument: every marked instrument on a worksheet.
void CopyMarked();
// The menus' "Einfügen" and Ctrl+V: the new instruments (the first returned, or none). A group
// keeps its arrangement, its top left where a single copy goes; the copies are marked.
TSKElement* PasteClick();

} // namespace skopra
