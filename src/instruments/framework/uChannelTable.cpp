/*
 * Builds two lists of channel entries, one for channels read by formulas and one for channels sent
 * on, and links each entry to the instruments behind it. ShowChannelList empties both lists,
 * compiles, collects the channels from the elements, then sorts and lays out the rows on one
 * content widget. A click ends in TChannelSet::MouseClick, which looks the channel up in Terminal
 * and marks its listeners or senders. Both lists share SelectedChannelSet, so at most one row is
 * the selected one, and deleting a row has to reset it.
 */
#include "uChannelTable.h"

#include "uEditMode.h"
#include "uPortInput.h"
#include "uPropertyEditor.h"
#include "uSKControls.h"
#include "uTrace.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace skopra {

namespace {

QLabel* MakeLabel(QWidget* parent, int width, bool bold) {
    auto* l = new QLabel(parent);
    l->setGeometry(10, 2, width, 20);
    // The entry takes the mouse for its label, so both behave alike.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

// The instrument that shows for an element in edit mode: an attached element's owner.
TSKElement* ShownInstrument(TSKElement* e) {
    // Climbs the widget parents while the element is attached. The result is null when e is null
    // or an attached element's parent is not an element.
    while (e && e->Attached)
        e = dynamic_cast<TSKElement*>(e->parentWidget());
    return e;
}

// Sorts v from lo to hi, both included, by channel number. The pivot is a number, not an index,
// because swaps move its entry. For 5 3 8 1 the pivot is 3: 5 and 1 change places, i ends at 2 and
// j at 0, and 8 5 is left for the loop.
void Quicksort(std::vector<TChannelSet*>& v, int lo, int hi) {
    while (lo < hi) {
        const int pivot = v[std::size_t(lo + (hi - lo) / 2)]->Channel;
        int i = lo, j = hi;
        while (i <= j) {
            // Entries equal to the pivot stop both scans, which keeps i and j inside the range
            // without a bounds check.
            while (v[std::size_t(i)]->Channel < pivot)
                ++i;
            while (v[std::size_t(j)]->Channel > pivot)
                --j;
            if (i <= j)
                std::swap(v[std::size_t(i++)], v[std::size_t(j--)]);
        }
        // The smaller half by recursion, the larger by the loop: the depth stays logarithmic.
        if (j - lo < hi - i) {
            Quicksort(v, lo, j);
            lo = i;
        } else {
            Quicksort(v, i, hi);
            hi = j;
        }
    }
}

} // namespace

TChPanel::TChPanel(QWidget* parent) : QWidget(parent) {
    // A plain child widget paints its Window colour only with this set; SetColor relies on it.
    setAutoFillBackground(true);
    setGeometry(0, 0, ChannelRowWidth, ChannelRowHeight);
    SetColor(ChannelPanelColor);
}

void TChPanel::SetColor(TColor color) {
    fColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, ToQColor(color));
    setPalette(p);
}

TChTitel::TChTitel(QWidget* parent) : TChPanel(parent) {
    setObjectName("ChTitel");
    Label = MakeLabel(this, 350, true);
}

TChannelSet::TChannelSet(QWidget* parent, int channel) : TChPanel(parent), Channel(channel) {
    setObjectName("ChannelSet");
    CaptionLabel = MakeLabel(this, 150, false);
    CaptionLabel->setObjectName("CaptionLabel");
    QString caption = "#" + QString::number(channel);
    // With the name a device gives the channel (a CSV header, a name:value name).
    if (const std::string name = DeviceChannelName(channel); !name.empty()) {
        caption += "  " + QString::fromStdString(name);
        // The label grows from 150 to 370 pixels; starting at x = 10 it still ends inside the 400
        // pixel row.
        CaptionLabel->resize(370, CaptionLabel->height());
    }
    CaptionLabel->setText(caption);
}

TChannelSet::~TChannelSet() {
    // Rows are deleted whenever the list is rebuilt; MouseClick and HideChannelList would
    // otherwise use a dangling pointer.
    if (SelectedChannelSet == this)
        SelectedChannelSet = nullptr;
}

void TChannelSet::MouseClick() {
    SK_TRACE("TChannelSet.MouseClick");
    // The old row is reset before the new one is coloured, so a second click on the same row
    // leaves it highlighted.
    if (SelectedChannelSet)
        SelectedChannelSet->SetColor(ChannelPanelColor);
    SelectedChannelSet = this;
    SetColor(SelectedColor);
    // Without a terminal, or with a number outside the Kanal range, the row is still highlighted
    // and existing marks stay as they are.
    if (!Terminal || Channel < 0 || Channel >= ChannelCount)
        return;
    const TKanal& k = Terminal->Kanal[std::size_t(Channel)];
    const auto& clients = Kind == 1 ? k.Listeners : k.Senders;
    ClearMarks();
    for (TChannelClient* c : clients) {
        // A client that is no TSKElement becomes null and is skipped, as is an instrument without
        // an EditComp.
        TSKElement* e = ShownInstrument(dynamic_cast<TSKElement*>(c));
        if (e && e->EditComp)
            Mark(e->EditComp);
    }
}

// Hover colours apply only to rows other than the selected one, which keeps its highlight.
void TChannelSet::MouseEnter() {
    if (SelectedChannelSet != this)
        SetColor(HoverColor);
}

void TChannelSet::MouseLeave() {
    if (SelectedChannelSet != this)
        SetColor(ChannelPanelColor);
}

void TChannelSet::mousePressEvent(QMouseEvent* e) {
    // Pressing another button in between clears the flag, so the left release that follows is no
    // click.
    fPressed = e->button() == Qt::LeftButton;
}

// Qt sends the release to the widget that took the press even if the pointer has left it, so the
// position has to be tested too.
void TChannelSet::mouseReleaseEvent(QMouseEvent* e) {
    // A click: pressed and released on the entry.
    const bool click = fPressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    fPressed = false;
    if (click)
        MouseClick();
}

void TChannelSet::enterEvent(QEnterEvent*) {
    MouseEnter();
}

void TChannelSet::leaveEvent(QEvent*) {
    MouseLeave();
}

void TChSetList::Add(int channel, QWidget* parent) {
    if (std::any_of(Sets.begin(), Sets.end(), [&](const TChannelSet* s) { return s->Channel == channel; }))
        return;
    auto* set = new TChannelSet(parent, channel);
    // Tells MouseClick whether to mark listeners or senders.
    set->Kind = Kind;
    // A child created under a parent that is already visible stays hidden until it is shown.
    set->show();
    Sets.push_back(set);
}

// The list deletes its rows itself, so this must run, from the destructor too, while their parent
// widget still exists; the parent would delete them along with itself.
void TChSetList::Clear() {
    for (TChannelSet* s : Sets)
        delete s;
    Sets.clear();
    SelectedChannelSet = nullptr;
}

void TChSetList::Sort() {
    if (!Sets.empty())
        Quicksort(Sets, 0, int(Sets.size()) - 1);
}

// With top at 26, rows of 25 pixels land at 26, 52 and 78.
void TChSetList::Arrange(int top) {
    for (TChannelSet* s : Sets) {
        s->move(s->x(), top);
        top += s->height() + 1;
    }
}

// scrollBox may be null; the content then has no parent. The headings get their text from
// UpdateLanguage, so both must exist before that call.
TChannelTable::TChannelTable(QWidget* area, QScrollArea* scrollBox)
    : fArea(area), fScrollBox(scrollBox), fContent(new QWidget) {
    fContent->setObjectName("ChannelContent");
    fContent->setAutoFillBackground(true);
    QPalette p = fContent->palette();
    p.setColor(QPalette::Window, ToQColor(ChannelAreaColor));
    p.setColor(QPalette::Base, ToQColor(ChannelAreaColor)); // the scroll box below the entries
    fContent->setPalette(p);
    fContent->resize(ChannelRowWidth, ChannelRowHeight);
    if (fScrollBox) {
        fScrollBox->setFrameShape(QFrame::NoFrame);
        fScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fScrollBox->verticalScrollBar()->setSingleStep(1);
        fScrollBox->setPalette(p);
        fScrollBox->setWidget(fContent); // takes it
    }
    InTitle = new TChTitel(fContent);
    InTitle->setObjectName("InTitle");
    OutTitle = new TChTitel(fContent);
    OutTitle->setObjectName("OutTitle");
    UpdateLanguage();
}

void TChannelTable::UpdateLanguage() {
    InTitle->Label->setText(EERS(uchanneltable::sinchannels));
    OutTitle->Label->setText(EERS(uchanneltable::soutchannels));
}

// The order matters: CompileAll has to run before FormulaValid and Channels are read, and both
// lists are emptied before they are filled again.
void TChannelTable::ShowChannelList() {
    InList.Clear();
    OutList.Clear();
    CompileAll();
    ForEachElement([this](TSKElement* e) {
        if (e->FormulaValid)
            for (int channel : e->Channels)
                InList.Add(channel, fContent);
    });
    ForEachElement([this](TSKElement* e) {
        // An OutChannel of 0 counts as not sending.
        if (e->FormulaValid && e->OutChannel != 0)
            OutList.Add(e->OutChannel, fContent);
    });
    InList.Sort();
    InList.Arrange(ChannelRowHeight + 1);
    // b is the lower edge of the input section. With two inputs at 26 and 52 it is 77: the heading
    // goes to 79 and ends at 104, and the outputs start at 105. Without inputs b is 25, the height
    // of the first heading.
    const int b = InList.Sets.empty() ? ChannelRowHeight : InList.Sets.back()->y() + InList.Sets.back()->height();
    OutTitle->move(0, b + 2);
    OutList.Sort();
    OutList.Arrange(b + 28);
    const int bottom = OutList.Sets.empty() ? OutTitle->y() + OutTitle->height()
                                            : OutList.Sets.back()->y() + OutList.Sets.back()->height();
    // The scroll range follows the content's size, so it has to reach the last row, or the output
    // heading when there are no outputs.
    fContent->resize(ChannelRowWidth, bottom);
    if (fArea) {
        fArea->show();
        fArea->raise();
    }
}

// The rows stay in memory until the next ShowChannelList, and marks already set on instruments are
// not touched.
void TChannelTable::HideChannelList() {
    if (fArea)
        fArea->hide();
    if (SelectedChannelSet)
        SelectedChannelSet->SetColor(ChannelPanelColor);
    SelectedChannelSet = nullptr;
}

} // namespace skopra
