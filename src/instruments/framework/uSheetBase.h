#pragma once
// What the instrument framework knows of a worksheet: a widget that holds instruments. The
// worksheet itself (backgrounds, colours, pictures) is built on this in the ui layer.

#include <QWidget>

#include <vector>

namespace skopra {

class TSKElement;

class TSheetBase : public QWidget {
public:
    using QWidget::QWidget;
    // The worksheet's instruments in creation order (also the save order).
    std::vector<TSKElement*> ElementList;
};

// All worksheets in tab order, and the one new instruments are entered in.
inline std::vector<TSheetBase*> SheetList;
inline TSheetBase* CurrentSheet = nullptr;

} // namespace skopra
