// Where the thumb, the arrows and the groove of a scroll bar widget lie, for
// tests that drag and click them.
#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

inline QRect ScrollBarPart(const QScrollBar *s, QStyle::SubControl part) {
    QStyleOptionSlider opt;
    opt.initFrom(s);
    opt.orientation = s->orientation();
    opt.minimum = s->minimum();
    opt.maximum = s->maximum();
    opt.sliderPosition = s->sliderPosition();
    opt.sliderValue = s->value();
    opt.pageStep = s->pageStep();
    opt.singleStep = s->singleStep();
    return s->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, s);
}

inline QRect ScrollBarHandle(const QScrollBar *s) { return ScrollBarPart(s, QStyle::SC_ScrollBarSlider); }
