/*
 * Turns dates and times into display texts: dates follow the given locale, times use one fixed
 * pattern.
 */
#include "uDateText.h"

#include <QDate>
#include <QTime>

namespace skopra {

QString ShortDateText(const QDate& date, const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return date.toString(Qt::ISODate);
    return locale.toString(date, QLocale::ShortFormat);
}

QString LongTimeText(const QTime& time) { return time.toString("hh:mm.ss"); }

} // namespace skopra
