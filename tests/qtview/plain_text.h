// Whether a text from data reaches the screen as it is: Qt reads a text of
// automatic format that looks like markup as markup.
#pragma once

#include <QLabel>
#include <QString>
#include <QTextDocument>

// The label shows `text`, and shows it as text.
inline bool ShowsAsText(const QLabel *label, const QString &text) {
    return label && label->text() == text &&
           (label->textFormat() == Qt::PlainText ||
            (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text)));
}

// What a tool tip of `tip` shows: tool tips read a tip that looks like markup as markup.
inline QString ToolTipShows(const QString &tip) {
    QTextDocument doc;
    if (Qt::mightBeRichText(tip)) doc.setHtml(tip);
    else doc.setPlainText(tip);
    return doc.toPlainText();
}

// Texts from data that look like markup: a picture larger than any screen,
// bold, a line break.
inline const char *const kMarkupTexts[] = {"<img width=1400 height=900>x.osc", "<b>x.osc", "канал<br>2.osc"};
