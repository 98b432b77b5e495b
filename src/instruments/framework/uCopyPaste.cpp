/*
 * Copies instruments by putting small references on the system clipboard, and pastes by finding
 * those instruments again and duplicating them. CopyClick, CopyKey and CopyMarked choose the
 * elements and pass them to the shared TCopyPaste, which writes one 24 byte record for each.
 * PasteClick reads the records back, looks them up with Find and calls Duplicate on what it finds.
 * Single and group copies have the same layout, so one reading path serves both.
 */
#include "uCopyPaste.h"

#include "uEditMode.h"
#include "uModified.h"
#include "uSKControls.h"
#include "uSheetBase.h"
#include "uTrace.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace skopra {

// Three fields of 8 bytes leave no padding, and memcpy into a TElementRef needs a trivially
// copyable type. A further field changes the clipboard layout and must be counted here.
static_assert(std::is_trivially_copyable_v<TElementRef> && sizeof(TElementRef) == 24,
              "the reference is written as it lies in memory");

namespace {

// Drawn once: a process id may come again (another machine on the same display, a restart).
std::uint64_t ProcessToken() {
    static const std::uint64_t token = QRandomGenerator::system()->generate64();
    return token;
}

// Compares addresses only and reads nothing from element. A null sheet holds nothing.
bool OnSheet(const TSheetBase* sheet, const TSKElement* element) {
    return sheet && std::find(sheet->ElementList.begin(), sheet->ElementList.end(), element) !=
                        sheet->ElementList.end();
}

bool OnAnySheet(const TSKElement* element) {
    return std::any_of(SheetList.begin(), SheetList.end(), [&](TSheetBase* s) { return OnSheet(s, element); });
}

} // namespace

TCopyPaste& CopyPaste() {
    static TCopyPaste instance;
    return instance;
}

TElementRef TCopyPaste::RefOf(const TSKElement& element) {
    return {std::uint64_t(QCoreApplication::applicationPid()), ProcessToken(), element.Serial};
}

// Compares ref with a fresh reference of each listed instrument, so no address is ever taken from
// the clipboard.
TSKElement* TCopyPaste::Find(const TElementRef& ref) {
    for (TSheetBase* sheet : SheetList)
        for (TSKElement* e : sheet->ElementList)
            if (RefOf(*e) == ref)
                return e;
    return nullptr;
}

void TCopyPaste::Copy(const TSKElement& element) {
    const TElementRef ref = RefOf(element);
    Stream = QByteArray(reinterpret_cast<const char*>(&ref), RefSize);
    auto* data = new QMimeData;
    data->setData(Format, Stream);
    // The clipboard takes ownership of data, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    SK_TRACE("Copied");
}

// Writes the records back to back: three instruments give 72 bytes. An empty vector would replace
// the clipboard's content with empty data, which CopyMarked rules out.
void TCopyPaste::Copy(const std::vector<TSKElement*>& elements) {
    Stream.clear();
    for (const TSKElement* e : elements) {
        const TElementRef ref = RefOf(*e);
        Stream.append(reinterpret_cast<const char*>(&ref), RefSize);
    }
    auto* data = new QMimeData;
    data->setData(Format, Stream);
    QGuiApplication::clipboard()->setMimeData(data);
    SK_TRACE("Copied");
}

bool TCopyPaste::Paste(std::vector<TElementRef>& refs) {
    refs.clear();
    TElementRef first;
    // Called to check the format and load Stream, which the loop then cuts up from the start;
    // first is read once more there.
    if (!Paste(first))
        return false;
    // A trailing piece shorter than a record is ignored: 60 bytes give two references.
    for (qsizetype at = 0; at + RefSize <= Stream.size(); at += RefSize) {
        TElementRef ref;
        std::memcpy(&ref, Stream.constData() + at, RefSize);
        refs.push_back(ref);
    }
    return true;
}

// ref is written only on success. Stream keeps its old content when the format is absent, but data
// that is too short does replace it.
bool TCopyPaste::Paste(TElementRef& ref) {
    SK_TRACE("Paste");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(Format)) {
        SK_TRACE("NOK");
        return false;
    }
    SK_TRACE("OK");
    Stream = data->data(Format);
    SK_TRACE("Stream:Size:", std::to_string(Stream.size()), " Position:", "0");
    if (Stream.size() < RefSize) {
        SK_TRACE("Stream: No Data");
        return false;
    }
    std::memcpy(&ref, Stream.constData(), RefSize);
    return true;
}

void CopyClick() {
    SK_TRACE("CopyClick:TODO");
    TEditComp* comp = RightClicked();
    if (comp && comp->Element && OnSheet(CurrentSheet, comp->Element))
        CopyPaste().Copy(*comp->Element);
}

void CopyKey(TSKElement* element) {
    if (element && OnAnySheet(element))
        CopyPaste().Copy(*element);
}

void CopyMarked() {
    std::vector<TSKElement*> elements;
    for (TEditComp* c : Marked())
        if (c->Element && OnAnySheet(c->Element))
            elements.push_back(c->Element);
    // With nothing to copy, the clipboard keeps what it holds.
    if (!elements.empty())
        CopyPaste().Copy(elements);
}

TSKElement* PasteClick() {
    std::vector<TElementRef> refs;
    if (!CopyPaste().Paste(refs))
        return nullptr;
    SK_TRACE("Paste OK");
    std::vector<TSKElement*> sources;
    // References whose instrument is gone drop out, and the rest are still pasted.
    for (const TElementRef& ref : refs)
        if (TSKElement* s = TCopyPaste::Find(ref))
            sources.push_back(s);
    if (sources.empty())
        return nullptr;
    // The group's top left goes where a single copy goes.
    int left = sources.front()->Left(), top = sources.front()->Top();
    for (const TSKElement* s : sources) {
        left = std::min(left, s->Left());
        top = std::min(top, s->Top());
    }
    // Opened before the first Duplicate and alive until the return, so it spans all copies of this
    // paste.
    TChangeScope change;
    std::vector<TSKElement*> copies;
    for (TSKElement* source : sources) {
        TSKElement* copy = source->Duplicate();
        if (!copy)
            continue;
        // Sources at (100, 50) and (130, 90) give copies at (0, 0) and (30, 40). A lone source
        // leaves the copy where Duplicate puts it.
        if (sources.size() > 1) {
            copy->SetLeft(source->Left() - left);
            copy->SetTop(source->Top() - top);
        }
        copy->show();
        change.Created(copy);
        copies.push_back(copy);
    }
    if (copies.empty())
        return nullptr;
    // Marked, so they can be dragged away at once.
    if (EditModeOn) {
        ClearMarks();
        for (TSKElement* c : copies)
            if (c->EditComp)
                Mark(c->EditComp);
    }
    return copies.front();
}

} // namespace skopra
