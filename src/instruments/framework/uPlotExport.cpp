/*
 * Writes a plot to disk in two ways, as a picture and as a table of its points, and wraps each in
 * a dialogue. The Ask functions choose the path (and for a picture the size), complete a missing
 * file ending, call the matching Save function under a wait cursor and show a failure. The Save
 * functions open no dialog: they answer with a bool and an error text. Both write to a temporary
 * file first, so an existing file of that name is replaced only by a finished one. FormatOf
 * decides the picture's format from the file ending alone.
 */
#include "uPlotExport.h"

#include "uConvert.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QSaveFile>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace skopra {

namespace {

// The limit for each side in pixels, shared by the spin boxes of ChooseSize and the check in
// SavePlotPicture.
constexpr int MaxPictureSide = 20000;

enum class TFormat { None, Png, Svg, Pdf };

TFormat FormatOf(const QString& path) {
    // What follows the last dot counts, whatever its case: "run.2.PNG" gives png.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == "png")
        return TFormat::Png;
    if (suffix == "svg")
        return TFormat::Svg;
    if (suffix == "pdf")
        return TFormat::Pdf;
    return TFormat::None;
}

// A field of the data file; names holding the separator or quotes are quoted.
QByteArray CsvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (!bytes.contains(';') && !bytes.contains('"') && !bytes.contains('\n'))
        return bytes;
    // Quotes inside are doubled before the outer pair is added; the other way round the outer ones
    // would be doubled too. The name A;"B" becomes "A;""B""".
    bytes.replace("\"", "\"\"");
    return '"' + bytes + '"';
}

// The text is the same for the hook and the message box: the general message with the path, then
// the reason on a line of its own.
void ShowFailure(QWidget* parent, const QString& path, const QString& error) {
    const QString text = EERS(uplotexport::sfailed) + " " + path + "\n" + error;
    if (PlotExportDialogs.Failure)
        PlotExportDialogs.Failure(text);
    else
        QMessageBox::warning(parent, "Skopra", text);
}

bool ChooseFile(QWidget* parent, const QString& title, const QString& filter, QString& path) {
    // Without a project folder the dialog gets an empty folder and Qt picks where it starts.
    const QString dir = EEProjectFolder ? EEProjectFolder() : QString();
    if (EEDialogs.File)
        return EEDialogs.File(title, dir, filter, true, path);
    path = QFileDialog::getSaveFileName(parent, title, dir, filter);
    return !path.isEmpty();
}

bool ChooseSize(QWidget* parent, QSize& size) {
    // A size from the hook has not passed through the spin boxes, so its range is checked first in
    // SavePlotPicture.
    if (PlotExportDialogs.Size)
        return PlotExportDialogs.Size(size);
    QDialog d(parent);
    d.setWindowTitle(EERS(uplotexport::ssize));
    auto* form = new QFormLayout(&d);
    auto* w = new QSpinBox(&d);
    auto* h = new QSpinBox(&d);
    for (auto [box, value, label] : {std::tuple{w, size.width(), uskcontrols::sskwidth},
                                     std::tuple{h, size.height(), uskcontrols::sskheight}}) {
        // The range comes before the value: a new spin box ends at 99 and would cut a width of 640
        // down to that.
        box->setRange(1, MaxPictureSide);
        box->setValue(value);
        box->setSuffix(" px");
        form->addRow(EERS(label), box);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(buttons);
    // On cancel the caller's size stays as it was.
    if (d.exec() != QDialog::Accepted)
        return false;
    size = QSize(w->value(), h->value());
    return true;
}

} // namespace

bool SavePlotPicture(QCustomPlot* plot, const QString& path, QSize size, QString& error) {
    error.clear();
    // A size counts as empty when either side is zero or less, so 800 x 0 also falls back to the
    // plot's own size.
    if (size.isEmpty())
        size = plot->size();
    // Tested after the fallback, since the plot itself may have no usable size either.
    if (size.width() < 1 || size.height() < 1 || size.width() > MaxPictureSide || size.height() > MaxPictureSide) {
        error = EERS(uplotexport::sbadsize);
        return false;
    }
    const TFormat format = FormatOf(path);
    if (format == TFormat::None) {
        error = EERS(uplotexport::snoformat);
        return false;
    }
    // Written beside the target and put in its place only when complete: a failure leaves an
    // older file of that name as it was. The temporary file also gives the reason a folder
    // cannot be written to, which QCustomPlot's own saving does not tell.
    const QFileInfo target(path);
    // The same folder keeps the final rename within one file system. The target's ending is kept
    // on the temporary name as well.
    QTemporaryFile file(target.absolutePath() + "/.skopra-XXXXXX." + target.suffix());
    if (!file.open()) {
        error = file.errorString();
        return false;
    }
    // Closing keeps the file and its name; the savers below open it again by that name. Until
    // auto-remove is switched off, every return deletes it.
    file.close();
    const QString temp = file.fileName();
    bool ok = false;
    if (format == TFormat::Png) {
        ok = plot->savePng(temp, size.width(), size.height());
    } else if (format == TFormat::Pdf) {
        ok = plot->savePdf(temp, size.width(), size.height());
    } else {
        // QCustomPlot has no SVG of its own: its vector drawing, as for PDF, onto an SVG writer.
        QSvgGenerator svg;
        svg.setFileName(temp);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(target.completeBaseName());
        QCPPainter painter;
        if (painter.begin(&svg)) {
            // Each setMode call switches one more mode on and leaves the others, so both hold
            // while drawing.
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            plot->toPainter(&painter, size.width(), size.height());
            // The drawing is finished here, before the size is checked and the file renamed; ok
            // stays false when the painter could not begin.
            ok = painter.end();
        }
    }
    // An empty file counts as a failure even when the saver reported success.
    if (!ok || QFileInfo(temp).size() == 0) {
        error = EERS(uplotexport::sincomplete);
        return false;
    }
    // A temporary file is created for its owner alone; the rename would carry those rights over to
    // the finished picture.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                        QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The temporary name is gone after the rename, so there is nothing left for the destructor to
    // remove.
    file.setAutoRemove(false);
    return true;
}

bool SavePlotData(const std::vector<TPlotCurve>& curves, const QString& path, QString& error) {
    error.clear();
    // The target stays untouched until commit; leaving before that discards what was written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    QByteArray out;
    int rows = 0;
    // One entry per curve, null included, so that the position in data matches the pair of columns
    // in the heading.
    std::vector<const QCPPlottableInterface1D*> data;
    for (const TPlotCurve& c : curves) {
        if (!out.isEmpty())
            out += ';';
        out += CsvField(c.XName) + ';' + CsvField(c.YName);
        // interface1D is not a const method, hence the cast; nothing is changed through it. It
        // gives null for a plottable without one-dimensional data, whose two columns then stay
        // empty.
        auto* d = c.Plottable ? const_cast<QCPAbstractPlottable*>(c.Plottable)->interface1D() : nullptr;
        data.push_back(d);
        if (d)
            rows = std::max(rows, d->dataCount());
    }
    out += '\n';
    char buf[32];
    // Fields are parted by semicolons, so a decimal comma needs no quoting.
    const char sep = FormatSettings.DecimalSeparator;
    // There are as many rows as the longest curve has points; shorter curves are padded. With
    // curves of 3 and 1 points the second row reads x;y;; and so still has four fields.
    for (int i = 0; i < rows; ++i) {
        for (std::size_t k = 0; k < data.size(); ++k) {
            if (k > 0)
                out += ';';
            const QCPPlottableInterface1D* d = data[k];
            if (!d || i >= d->dataCount()) {
                out += ';';
                continue;
            }
            out.append(buf, FloatToChars(d->dataMainKey(i), buf, sep));
            out += ';';
            out.append(buf, FloatToChars(d->dataMainValue(i), buf, sep));
        }
        out += '\n';
        // Written out in pieces of about one megabyte, so a long recording is not held in memory
        // as text a second time.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                break;
            out.clear();
        }
    }
    // An error from the loop is met first, so neither the rest is written nor the file committed.
    if (file.error() == QFileDevice::NoError && file.write(out) == out.size() && file.commit())
        return true;
    // Read before cancelWriting, which puts a message of its own in place of the reason.
    error = file.errorString();
    file.cancelWriting();
    return false;
}

bool AskSavePlotPicture(QCustomPlot* plot, const std::function<void(bool)>& exporting) {
    QString path;
    if (!ChooseFile(plot, EERS(uplotexport::ssaveimage), EERS(uplotexport::simagefilter), path))
        return false;
    // A name without a known ending becomes a PNG picture.
    if (FormatOf(path) == TFormat::None && QFileInfo(path).suffix().isEmpty())
        path += ".png";
    // The preset is the size on the screen; the dialog or the hook may change it.
    QSize size = plot->size();
    if (!ChooseSize(plot, size))
        return false;
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (exporting)
        exporting(true);
    // The exporting callback is closed again whether or not saving worked, and before a failure is
    // shown.
    const bool ok = SavePlotPicture(plot, path, size, error);
    if (exporting)
        exporting(false);
    // Back to the normal cursor before a message box can open.
    QApplication::restoreOverrideCursor();
    if (!ok)
        ShowFailure(plot, path, error);
    return ok;
}

bool AskSavePlotData(QWidget* parent, const std::vector<TPlotCurve>& curves) {
    QString path;
    if (!ChooseFile(parent, EERS(uplotexport::ssavedata), EERS(uplotexport::sdatafilter), path))
        return false;
    // Another ending is kept, as the content is CSV whatever the name says.
    if (QFileInfo(path).suffix().isEmpty())
        path += ".csv";
    QString error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = SavePlotData(curves, path, error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        ShowFailure(parent, path, error);
    return ok;
}

} // namespace skopra
