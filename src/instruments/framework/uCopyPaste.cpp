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

static_assert(std::is_trivially_copyable_v<TElementRef> && sizeof(TElementRef) == 24,
              "the reference is written as it lies in memory");

namespace {

// Drawn once: a process id may come again (another machine on the same display, a restart).
std::uint64_t ProcessToken() {
    static const std::uint64_t token = QRandomGenerator::system()->generate64();
    return token;
}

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
    QGuiApplication::clipboard()->setMimeData(data);
    SK_TRACE("Copied");
}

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

TSKElement* PasteClick() {
    TElementRef ref;
    if (!CopyPaste().Paste(ref))
        return nullptr;
    SK_TRACE("Paste OK");
    TSKElement* source = TCopyPaste::Find(ref);
    if (!source)
        return nullptr;
    TChangeScope change;
    TSKElement* copy = source->Duplicate();
    if (!copy)
        return nullptr;
    copy->show();
    change.Created(copy);
    return copy;
}

} // namespace skopra
