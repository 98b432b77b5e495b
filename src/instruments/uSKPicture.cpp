/*
 * Shows one of several picture files, chosen by the size of the received value. Setting a file
 * name loads it through ReadPictureFile into its own TPictureImage, which draws either the picture
 * or the reason it is absent. Refresh turns LastValue into an index and SelectPicture swaps the
 * visible image. FitPicture sizes an image inside the area, while AdjustSize sizes the whole
 * instrument to the picture in the modes that ask for it; Layout runs them in that order. The
 * property page and file keys are shared by the class, so the getters for mode and count also
 * bring them in line with the element being read.
 */
#include "uSKPicture.h"

#include "uSKPageRows.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skopra {

namespace {
constexpr TColor AreaColor = 0x808080;
constexpr TColor CaptionColor = 0x00FF00;
// Values above the largest picture index still show the last one; this keeps the comparison
// of the index search exact for the value 1.
constexpr double IndexEpsilon = 0.000001;
constexpr QRgb ProblemColor = qRgb(0xE0, 0x30, 0x30);
// The size row of the class's page, whose edits follow the mode of the picture shown.
TEEEIntPaar* SizeRow = nullptr;

// To the nearest integer, halves to even, kept within what a widget can be.
int RoundSize(double v) {
    // Written as a negated test so that NaN gives 0 too, along with zero and negative values.
    if (!(v > 0))
        return 0;
    // The bound is applied before the cast, since converting a double beyond the range of int is
    // undefined. With the usual rounding mode 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(std::min(v, double(QWIDGETSIZE_MAX))));
}
} // namespace

// The result holds either an image or a reason for its absence; an empty path gives neither,
// because no picture was asked for.
TPictureFile ReadPictureFile(const QString& path) {
    TPictureFile r;
    if (path.isEmpty())
        return r;
    const QByteArray name = QFile::encodeName(path);
    // The type is looked at before anything is opened: opening a device may already act on it.
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted. Each failure of this
    // call is reported as a missing file.
    if (::stat(name.constData(), &st) != 0) {
        r.Reason = &uskpicture::spicmissing;
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.Reason = &uskpicture::spicnotfile;
        return r;
    }
    // Tested before any memory is taken for the content. A file of exactly the largest size is
    // still accepted.
    if (st.st_size > TPictureFile::MaxPictureFileBytes) {
        r.Reason = &uskpicture::spictoolarge;
        return r;
    }
    // Opened without waiting and looked at once more: the name may stand for a FIFO by now.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // ENOENT can still turn up here when the file is removed between stat and open.
        r.Reason = errno == ENOENT ? &uskpicture::spicmissing : &uskpicture::spicunreadable;
        return r;
    }
    QByteArray bytes;
    // From here to the close a problem is recorded in Reason instead of returned, so that the
    // descriptor is closed on each path.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        r.Reason = &uskpicture::spicnotfile;
    } else {
        // One byte beyond the bound tells a file that grew since.
        bytes.resize(qsizetype(std::min<qint64>(st.st_size, TPictureFile::MaxPictureFileBytes) + 1));
        qsizetype got = 0;
        // read may deliver less than was asked for, so it is repeated until the buffer is full or
        // nothing more comes. A call interrupted by a signal is simply tried again.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        // A file of 1000 bytes gets a buffer of 1001; the spare byte and anything else not filled
        // is dropped here, before decoding.
        bytes.truncate(got);
        if (got > TPictureFile::MaxPictureFileBytes)
            r.Reason = &uskpicture::spictoolarge;
    }
    ::close(fd);
    if (r.Reason)
        return r;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture, such as that of a camera held upright.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Qt gives the limit in megabytes, and the shift turns it into bytes. 0 means that there is no
    // limit.
    const qint64 limit = qint64(QImageReader::allocationLimit()) << 20;
    // Reckons four bytes per pixel before decoding, so an oversized picture gets its own reason
    // instead of the general one for unreadable files. At a limit of 256 MB, 8192 by 8192 pixels
    // just pass. If the format does not tell its size in advance, the test is skipped and the read
    // decides.
    if (limit > 0 && size.isValid() && qint64(size.width()) * size.height() * 4 > limit) {
        r.Reason = &uskpicture::spictoolarge;
        return r;
    }
    r.Image = reader.read();
    if (r.Image.isNull())
        r.Reason = &uskpicture::spicunreadable;
    return r;
}

QString PictureProblemText(const TResString& reason, const QString& path) { return EERS(reason) + ": " + path; }

void ReportPictureProblem(const TResString& reason, const QString& path) {
    // Converted to the local 8-bit encoding, which is what the console expects.
    std::fprintf(stderr, "%s\n", PictureProblemText(reason, path).toLocal8Bit().constData());
    std::fflush(stderr);
}

TPictureImage::TPictureImage(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

void TPictureImage::SetPicture(QImage picture) {
    fPicture = std::move(picture);
    // paintEvent compares the cached pixmap by size alone, so without this a new picture drawn at
    // the same size would still show the old one.
    fScaled = QPixmap();
    update();
}

QString TPictureImage::Problem() const { return fReason ? PictureProblemText(*fReason, fName) : QString(); }

// Keeps the pointer and not a copy of the text, so the reason must outlive the widget, as the
// constants in uskpicture do. Null clears the problem.
void TPictureImage::SetProblem(const TResString* reason, const QString& name) {
    fReason = reason;
    fName = name;
    update();
}

void TPictureImage::paintEvent(QPaintEvent*) {
    if (width() <= 0 || height() <= 0)
        return;
    if (fPicture.isNull()) {
        if (!fReason)
            return;
        // Crossed out, with the reason and the name, so a picture that is not there is seen.
        QPainter p(this);
        p.setPen(QPen(QColor(ProblemColor), 2));
        // One pixel of inset keeps the two-pixel pen inside the widget.
        const QRect box = rect().adjusted(1, 1, -1, -1);
        p.drawRect(box);
        p.drawLine(box.topLeft(), box.bottomRight());
        p.drawLine(box.topRight(), box.bottomLeft());
        const QString text = EERS(*fReason) + ":\n" + fName;
        const QRect area = rect().adjusted(6, 6, -6, -6);
        const QRect needed = p.fontMetrics().boundingRect(area, Qt::AlignCenter | Qt::TextWrapAnywhere, text);
        // The measured text area is filled first so that the crossing lines do not run through the
        // words.
        p.fillRect(needed.adjusted(-3, -2, 3, 2).intersected(box), Qt::black);
        p.setPen(Qt::white);
        p.drawText(area, Qt::AlignCenter | Qt::TextWrapAnywhere, text);
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Proportional drawing: as large as the control allows, from its top left corner.
    const QSize target = Stretch ? size() : fPicture.size().scaled(size(), Qt::KeepAspectRatio);
    // Above this bound the picture is scaled anew at each paint instead of keeping a very large
    // pixmap. The product is formed in 64 bits so that it cannot overflow int.
    if (qint64(target.width()) * target.height() > MaxCachedPixels) {
        fScaled = QPixmap();
        p.drawImage(QRect(QPoint(0, 0), target), fPicture);
        return;
    }
    // Scaled once per target size; further paints reuse the pixmap. The aspect ratio is ignored
    // here because target already carries the right one.
    if (fScaled.size() != target)
        fScaled = QPixmap::fromImage(
            fPicture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    p.drawPixmap(0, 0, fScaled);
}

TSKPicture::TSKPicture(QWidget* owner) : TSKElement(owner) {
    TypeName = "SKPicture";
    ChannelRole = crFormula;
    KeepPlainReceiveNumber<TSKPicture>();
    SKFileLoadSet = FileSet;
    resize(200, 200);
    fArea = new QWidget(this);
    fArea->setObjectName("PictureArea");
    fArea->setAutoFillBackground(true);
    QPalette pal = fArea->palette();
    pal.setColor(QPalette::Window, ToQColor(AreaColor));
    fArea->setPalette(pal);
    // All images are created at once and numbered from 1, to match the picture index. One is
    // visible at a time, the one at fIndex.
    for (int i = 1; i <= MaxPictures; ++i) {
        auto* image = new TPictureImage(fArea);
        image->setObjectName(QString("Image%1").arg(i));
        image->setVisible(i == fIndex);
        fImages[i] = image;
    }
    fCaption = new QLabel(fArea);
    fCaption->setObjectName("CaptionLabel");
    fCaption->move(4, 2);
    // Clicks on the caption go to what lies beneath it, as if the text were part of the picture.
    fCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    TFLFont captionFont = FontOf(*fCaption);
    captionFont.Color = CaptionColor;
    ApplyFont(*fCaption, captionFont);
    Refreshable = true;
    IsNumber = true;
    Resized();
    for (int i = 1; i <= MaxPictures; ++i)
        fImages[i]->setGeometry(QRect(QPoint(0, 0), fArea->size()));
    // Comes last because it runs Refresh, which needs the images to exist.
    SetInitValue(1.0);
}

void TSKPicture::Refresh() {
    TSKElement::Refresh();
    // Picture i stands for values above i - 1 up to i. With three pictures, 1 becomes 0.999999 and
    // gives picture 1, 1.5 gives picture 2, and 2.5 or 7 finds no match and keeps the last, 3. A
    // value of 0 falls below 0 and gives index 0, which means no picture.
    const double v = LastValue - IndexEpsilon;
    int index = fCount;
    for (int i = 0; i < fCount; ++i)
        if (v < i) {
            index = i;
            break;
        }
    if (index == 0) {
        // Set in edit mode as well, so the flag tells that the value asks for nothing to be shown
        // even while picture 1 is visible for editing.
        HiddenInRun = true;
        // In edit mode the instrument stays where it can be worked on.
        if (EditModeOn)
            SelectPicture(1);
        else
            hide();
        return;
    }
    SelectPicture(index);
    // Calls show just when the flag was set, so a change between two pictures leaves the
    // instrument's own visibility alone.
    if (HiddenInRun) {
        show();
        HiddenInRun = false;
    }
}

// Keeps the rule that the image at fIndex is the visible one: the old image is hidden before
// fIndex moves on. AdjustSize comes last because it measures the picture at the new index.
void TSKPicture::SelectPicture(int index) {
    if (index == fIndex || index < 1 || index > MaxPictures)
        return;
    fImages[fIndex]->hide();
    fIndex = index;
    // A picture loaded while the count left it out has not been fitted yet.
    FitPicture(fIndex);
    fImages[fIndex]->show();
    AdjustSize();
}

// Does not check the index; SetPictureFile does that before the call. The old picture and problem
// are cleared first, so an empty name leaves a blank image without an error message.
void TSKPicture::LoadPicture(int index) {
    TPictureImage* image = fImages[index];
    image->SetPicture(QImage());
    image->SetProblem(nullptr, {});
    const std::string path = SKFilePath(fFiles[index]);
    if (!path.empty()) {
        const QString file = QString::fromStdString(path);
        TPictureFile read = ReadPictureFile(file);
        image->SetPicture(std::move(read.Image));
        // The image stays empty; the instrument shows why, and the console names the file.
        if (read.Reason) {
            // The instrument shows the name as it was set, while the console line gets the path it
            // was resolved to.
            image->SetProblem(read.Reason, QString::fromStdString(fFiles[index]));
            ReportPictureProblem(*read.Reason, file);
        }
    }
    if (index != fIndex)
        image->hide();
}

// Images beyond the count are left alone; SelectPicture fits them when they are first needed.
void TSKPicture::FitPicture(int index) {
    if (index < 1 || index > MaxPictures || index > fCount)
        return;
    TPictureImage* image = fImages[index];
    const QImage& pic = image->Picture();
    const QSize area = fArea->size();
    if (pic.isNull()) {
        // Room for what it has to say about its file.
        if (!image->Problem().isEmpty())
            image->setGeometry(QRect(QPoint(0, 0), area));
        return;
    }
    // Outside stretch mode paintEvent keeps the proportions itself, so for those modes other than
    // fit the image can simply take the whole area.
    image->Stretch = fMode == pmStretch;
    QSize size = area;
    if (fMode == pmFit) {
        const int f = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
        // Example without a frame, in an instrument of 200 by 100: a picture of 300 by 100 has r =
        // 3 against q = 2 and is laid out at 300 by 100, losing its right part. One of 100 by 100
        // has r = 1 and is laid out at 200 by 200, losing its lower half.
        const double r = double(pic.width()) / pic.height();
        // Divided as doubles, so an inner height of 0 gives no integer division by zero. With a
        // positive inner width q is then infinite and the size follows the width.
        const double q = double(width() - 2 * f) / double(height() - 2 * f);
        // The picture covers the whole area; what lies beyond its right or bottom edge is cut off.
        if (r > q)
            size = QSize(RoundSize(area.height() * r), area.height());
        else
            size = QSize(area.width(), RoundSize(area.width() / r));
    }
    image->setGeometry(QRect(QPoint(0, 0), size));
    image->update();
}

// Layout calls this as well, so a size is set just when it differs from the present one; otherwise
// a resize that leads back to Layout would repeat without end.
void TSKPicture::AdjustSize() {
    const QImage& pic = fImages[fIndex]->Picture();
    if (pic.isNull())
        return;
    const int f = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    const double r = double(pic.width()) / pic.height();
    switch (fMode) {
    case pmFixWidth:
        // The frame is taken off before the ratio is applied and added again afterwards. Width
        // 210, frame 5 and a picture of 400 by 200 give 200 / 2 + 10 = 110 as height.
        if (const int h = RoundSize((width() - 2 * f) / r) + 2 * f; h != height())
            SetHeight(h);
        break;
    case pmFixHeight:
        if (const int w = RoundSize((height() - 2 * f) * r) + 2 * f; w != width())
            SetWidth(w);
        break;
    case pmOrig:
        if (pic.width() != fArea->width() || pic.height() != fArea->height()) {
            // A picture of 100 by 50 in a frame of 5 makes the instrument 110 by 60, so that the
            // inner area matches the picture pixel for pixel.
            SetWidth(pic.width() + 2 * f);
            SetHeight(pic.height() + 2 * f);
        }
        break;
    // Fit and stretch adapt the picture to the instrument, so its size stays as the user set it.
    default:
        break;
    }
}

void TSKPicture::UpdateSizeRow() {
    // The row is shared by all pictures, so it is touched just while the page shows this very
    // element; otherwise one instrument would write its size into the page of another.
    if (!SizeRow || !Listing || CurrentListing != Listing || CurrentElement.Ptr != static_cast<TSKElement*>(this))
        return;
    // A dimension is locked when the mode derives it: fixed height locks the width, fixed width
    // the height, and original size both.
    SizeRow->Edit1->setEnabled(fMode != pmFixHeight && fMode != pmOrig);
    SizeRow->Edit2->setEnabled(fMode != pmFixWidth && fMode != pmOrig);
    // A size the picture decided shows at once.
    SizeRow->Edit1->setText(QString::number(width()));
    SizeRow->Edit2->setText(QString::number(height()));
}

// The caption lies over the picture and takes no room from it, so no new layout is needed. Name
// "P1" and source "#5" give "P1=#5", and the source alone gives "=#5".
void TSKPicture::NameChanged() {
    std::string text;
    if (fShowName && fShowSource)
        text = Denom() + "=" + Source();
    else if (fShowName)
        text = Denom();
    else if (fShowSource)
        text = "=" + Source();
    fCaption->setText(QString::fromStdString(text));
    fCaption->adjustSize();
}

void TSKPicture::Layout() {
    // The constructor calls resize before it creates fArea, so a layout that comes this early has
    // nothing to place.
    if (!fArea)
        return;
    const int f = std::clamp(FrameWidth(), -MaxCoordinate, MaxCoordinate);
    // Must come before FitPicture, which takes the size of this area as its measure.
    fArea->setGeometry(f, f, std::max(0, width() - 2 * f), std::max(0, height() - 2 * f));
    FitPicture(fIndex);
    AdjustSize();
    UpdateSizeRow();
    FitEditComp();
    MoveMarkers();
}

TSKElement* TSKPicture::Duplicate() { return DuplicateInto(CreateInstance()); }

// Refresh follows at once, so a new start value shows its picture without waiting for input.
void TSKPicture::SetInitValue(double value) {
    TSKElement::SetInitValue(value);
    Refresh();
    FitEditComp();
}

// Not a plain getter: when the page reads the mode, the size row is unlocked or locked to match
// it. While the page shows another element, UpdateSizeRow does nothing.
int TSKPicture::PictureMode() {
    UpdateSizeRow();
    return fMode;
}

void TSKPicture::SetPictureMode(int mode) {
    if (mode < pmFit || mode > pmOrig || mode == fMode)
        return;
    fMode = mode;
    // The images that are hidden now were fitted for the former mode too, so all within the count
    // are done again.
    for (int i = 1; i <= fCount; ++i)
        FitPicture(i);
    AdjustSize();
    UpdateSizeRow();
    FitEditComp();
    MoveMarkers();
}

int TSKPicture::PictureCount() {
    // The rows and keys belong to the class and may still reflect the count of another instrument,
    // so reading the count sets them to this one's.
    BringInLine();
    return fCount;
}

void TSKPicture::SetPictureCount(int count) {
    // Keeps fCount between 1 and MaxPictures, the valid indexes of fImages; an entry of 0 becomes
    // 1.
    count = std::clamp(count, 1, MaxPictures);
    if (count == fCount)
        return;
    fCount = count;
    BringInLine();
}

// Starts at 2 because the first file's row and key are there for each count.
void TSKPicture::BringInLine() { ShowCountedRows(FileRows, FileKeys, 2, fCount, Listing); }

std::string TSKPicture::PictureFile(int index) const {
    return index >= 1 && index <= MaxPictures ? fFiles[index] : std::string();
}

void TSKPicture::SetPictureFile(int index, std::string_view name) {
    if (index < 1 || index > MaxPictures)
        return;
    fFiles[index] = std::string(name);
    // The picture must be loaded before it can be fitted, and fitted before the instrument takes
    // its size. An index above the count is loaded too, but FitPicture passes over it until it is
    // selected.
    LoadPicture(index);
    FitPicture(index);
    AdjustSize();
    FitEditComp();
    MoveMarkers();
}

void TSKPicture::SetShowName(bool on) {
    fShowName = on;
    NameChanged();
    FitEditComp();
}

void TSKPicture::SetShowSource(bool on) {
    fShowSource = on;
    NameChanged();
    FitEditComp();
}

TFLFont TSKPicture::Font() const { return FontOf(*fCaption); }

void TSKPicture::SetFont(const TFLFont& font) {
    ApplyFont(*fCaption, font);
    // The caption is as large as its text, so a larger font would be cut off without this.
    fCaption->adjustSize();
    FitEditComp();
}

TSKElement* TSKPicture::CreateInstance() { return new TSKPicture(CurrentSheet); }

void TSKPicture::BuildListing() {
    using C = TSKPicture;
    using A = TEEAccess<C, TSKElement>;
    using namespace uskcontrols;
    using namespace uskpicture;
    // Noted before BeginListing, which is handed the pointer and may fill it.
    const bool fresh = !Listing;
    BeginListing(Listing);
    AddTitel(EERS(spictitel));
    AddLinie();
    AddNameRow<C>();
    AddEingangUAuswahl(A::Get<std::string>([](C& c) { return c.Source(); }),
                       A::Set<std::string>([](C& c, const std::string& v) { c.SetSource(v); }),
                       A::Get<bool>([](C& c) { return c.ShowSource(); }),
                       A::Set<bool>([](C& c, bool v) { c.SetShowSource(v); }));
    AddLinie();
    // The choices stand in the order of the pm constants, since the mode passes through the row as
    // a plain number.
    AddAuswahlbox(EERS(spicmodus),
                  {EERS(spicfit), EERS(spicstretch), EERS(spicfixwidth), EERS(spicfixheight), EERS(spicorig)},
                  A::Get<int>([](C& c) { return c.PictureMode(); }),
                  A::Set<int>([](C& c, int v) { c.SetPictureMode(v); }));
    AddLinie();
    // Kept for UpdateSizeRow, which locks and refills its two fields.
    SizeRow = AddPlaceRows<C>();
    AddLinie();
    AddIntFeld(EERS(spicpicqty), A::Get<int>([](C& c) { return c.PictureCount(); }),
               A::Set<int>([](C& c, int v) { c.SetPictureCount(v); }));
    for (int i = 1; i <= MaxPictures; ++i) {
        TEEEBildDatei* row =
            AddBildDatei(EERS(spicfile) + " (=" + QString::number(i) + ")",
                         A::Get<std::string>([](C& c) { return c.PictureFile(CurrentIndex); }),
                         A::Set<std::string>([](C& c, const std::string& v) { c.SetPictureFile(CurrentIndex, v); }));
        if (!row)
            continue;
        // The row functions capture nothing and are the same for each file, so the row carries its
        // number and they read it as CurrentIndex.
        row->Indexed = true;
        row->Index = i;
        // On the first build the rows from the second on start hidden; BringInLine then deals with
        // them according to the count.
        if (fresh && i > 1)
            row->hide();
        FileRows[i] = row;
    }
    AddLinie();
    AddRealFeld(EERS(spicinitval), A::Get<double>([](C& c) { return c.InitValue(); }),
                A::Set<double>([](C& c, double v) { c.SetInitValue(v); }));
    AddLinie();
    AddFontRow<C>();
    AddFrameRows<C>();
    AddLinie();
    AddBeschreibung(EERS(spicdescr), 220);
    AddLinie();
    EndListing();
}

void TSKPicture::BuildFileSet() {
    using C = TSKPicture;
    TSKSetBuilder<C> b(NewInstrumentSet<C>());
    skentries::Denom(b);
    skentries::Source(b);
    skentries::ShowDenom(b);
    skentries::ShowSource(b);
    // These names are stored in files and must keep the order of the pm constants; a new mode
    // needs an entry here as well as in the page's choice box.
    b.Enum("viewMode", {"fit", "stretch", "fixWidth", "fixHeight", "orig"}, [](C& c) { return c.PictureMode(); },
           [](C& c, int v) { c.SetPictureMode(v); });
    skentries::Position(b);
    skentries::Size(b);
    // Stands before the file keys: its getter runs BringInLine, which sets FileKeys to the count
    // of the element being read.
    b.Integer("picQty", [](C& c) { return c.PictureCount(); }, [](C& c, int v) { c.SetPictureCount(v); });
    for (int i = 1; i <= MaxPictures; ++i) {
        // Written as if chosen after the first save: a file in the project folder without it.
        TFLEString& e = b.String(
            "picFile" + std::to_string(i), [](C& c) { return SKStoredName(c.PictureFile(CurrentIndex)); },
            [](C& c, const std::string& v) { c.SetPictureFile(CurrentIndex, v); }, i);
        // At first the key for picture 1 alone is marked for saving. The others are kept in
        // FileKeys for BringInLine.
        e.SaveFlag = i == 1;
        FileKeys[i] = &e;
    }
    // Its setter runs Refresh, which chooses a picture within the count, so the count and the
    // files stand earlier in the set.
    b.Real("init", [](C& c) { return c.InitValue(); }, [](C& c, double v) { c.SetInitValue(v); });
    b.Font("font", [](C& c) { return c.Font(); }, [](C& c, const TFLFont& v) { c.SetFont(v); });
    skentries::FrameColor(b);
    skentries::FrameWidth(b);
}

TEEListing* TSKPicture::GetListing() { return ClassListing<TSKPicture>(); }

void TSKPicture::Register() { RegisterInstrumentClass<TSKPicture>(); }

} // namespace skopra
