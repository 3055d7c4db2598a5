#include "output/DialogFilter.h"

#include <QRegularExpression>

QStringList FilterToNameFilters(const std::string& filter)
{
    QStringList result;
    const QStringList parts = QString::fromStdString(filter).split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        // QFileDialog reads the patterns from the last parenthesised group.
        // A description that ends with exactly them, however separated
        // ("Documents (*.doc, *.docx)"), shows them once, in the form the
        // dialog reads; any other ("PDF (.pdf)") gets them appended.
        const qsizetype open = description.lastIndexOf(u'(');
        if (open >= 0 && description.endsWith(u')')) {
            static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
            const QStringList named = description.sliced(open + 1).chopped(1).split(separators, Qt::SkipEmptyParts);
            if (named == patterns)
                description = description.left(open).trimmed();
        }
        const QString list = patterns.join(u' ');
        result << (description.isEmpty() ? list : description) + QStringLiteral(" (") + list + u')';
    }
    return result;
}
