#pragma once
// Saving what a plot shows: its picture (PNG, SVG or PDF, at the plot's size or another) and its
// data (every point of every curve as CSV, each column headed by its curve and axis name).
// The charts' context menu leads here; the dialogs go through hooks a test can answer.
//
// User-interface thread only.

#include "uPropertyEditor.h"
#include "uSKControls.h"

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QCPAbstractPlottable;
class QCustomPlot;
class QWidget;

namespace skopra {

namespace uplotexport {
inline constexpr TResString ssaveimage{"uplotexport.ssaveimage", "Bild speichern"};
inline constexpr TResString ssavedata{"uplotexport.ssavedata", "Daten speichern"};
inline constexpr TResString simagefilter{"uplotexport.simagefilter",
                                         "PNG-Bild (*.png);;SVG-Grafik (*.svg);;PDF-Dokument (*.pdf)"};
inline constexpr TResString sdatafilter{"uplotexport.sdatafilter", "CSV-Datei (*.csv)"};
inline constexpr TResString ssize{"uplotexport.ssize", "Bildgröße"};
inline constexpr TResString sfailed{"uplotexport.sfailed", "Die Datei wurde nicht gespeichert:"};
inline constexpr TResString snoformat{"uplotexport.snoformat",
                                      "Unbekanntes Dateiformat (möglich sind .png, .svg und .pdf)"};
inline constexpr TResString sincomplete{"uplotexport.sincomplete", "Die Datei konnte nicht vollständig geschrieben werden"};
inline constexpr TResString sbadsize{"uplotexport.sbadsize", "Ungültige Bildgröße"};
inline constexpr TResString scurve{"uplotexport.scurve", "Kurve"};
} // namespace uplotexport

// One curve of the data file: its points and the names of its columns.
struct TPlotCurve {
    const QCPAbstractPlottable* Plottable = nullptr;
    QString XName, YName;
};

// The dialogs of saving; unset hooks open the toolkit's own dialogs.
struct TPlotExportDialogs {
    // The size of the picture, preset to the plot's size; false: cancelled.
    std::function<bool(QSize& size)> Size;
    // A failure, with its reason.
    std::function<void(const QString& text)> Failure;
};
inline TPlotExportDialogs PlotExportDialogs;

// Each answers false with the reason in error; a file that could not be written completely is
// not left behind as if it had been.
bool SavePlotPicture(QCustomPlot* plot, const QString& path, QSize size, QString& error);
bool SavePlotData(const std::vector<TPlotCurve>& curves, const QString& path, QString& error);

// The whole dialogue of the context menu entries: file (and size) chosen, saved, a failure
// shown. False when cancelled or failed.
// exporting(true) and exporting(false) bracket the drawing of the picture.
bool AskSavePlotPicture(QCustomPlot* plot, const std::function<void(bool)>& exporting = {});
bool AskSavePlotData(QWidget* parent, const std::vector<TPlotCurve>& curves);

} // namespace skopra
