#pragma once
// Dates and times as the program writes them: recording headers and notices.

#include <QLocale>
#include <QString>

class QDate;
class QTime;

namespace skopra {

// The date in the user's short date format. A user without a locale of their own (C) would read
// English month names whatever the language chosen: they get the numeric form 2026-12-17.
QString ShortDateText(const QDate& date, const QLocale& locale = QLocale());
// The program's long time format "hh:nn.ss" (hours, minutes, seconds): 17:21.05. Set for the
// whole process, so headers and notices read alike.
QString LongTimeText(const QTime& time);

} // namespace skopra
