/*
 * Holds the list of depreciation rates and the two readings of its texts: matching an item to a
 * rate, and getting the rate back out. Both rely on each item starting with its number, a blank
 * and a percent sign, so a new item must keep that form.
 */
#include "app/ui/avskrivning.h"

namespace korvant::ui {

const QStringList& DepreciationRateItems() {
    static const QStringList items = {
        QStringLiteral("  0 %"),
        QStringLiteral("25 % - Kontormaskin mv"),
        QStringLiteral("20 % - Vogntog, lastebil, varebil, ervervet forretningsverdi"),
        QStringLiteral("15 % - Personbil, traktor, Inventar, maskiner, redskap"),
        QStringLiteral("14 % - Skip, fartøy, rigger, mv"),
        QStringLiteral("12 % - Fly, helikopter"),
        QStringLiteral("  6 % - Bygg (< 20 års levetid)"),
        QStringLiteral("  2 % - Bygg (>= 20 års levetid), Anlegg, hotell, losjihus"),
        QStringLiteral("  1 % - Forretningsbygg"),
    };
    return items;
}

bool PreselectsItem(const QString& item, int rate) {
    return item.trimmed().startsWith(QString::number(rate) + QStringLiteral(" %"),
                                     Qt::CaseInsensitive);
}

std::optional<int> RateOfItem(const QString& item) {
    // Only the first percent sign counts; without one the whole text is read. "  6 % - Bygg" is
    // cut to "  6 " and gives 6, while an empty text or "7.4" gives nothing.
    const qsizetype percent = item.indexOf(u'%');
    QString number = percent < 0 ? item : item.left(percent);
    number.remove(u' ');
    bool ok = false;
    const int rate = number.toInt(&ok);
    if (!ok) return std::nullopt;
    return rate;
}

}  // namespace korvant::ui
