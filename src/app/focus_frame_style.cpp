#include "app/focus_frame_style.h"

#include <QPainter>
#include <QStyleOption>

namespace app {

void FocusFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element == PE_PanelButtonCommand || element == PE_PanelLineEdit) {
        drawRing(*option, *painter);
    }
}

void FocusFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox) {
        drawRing(*option, *painter);
    }
}

void FocusFrameStyle::drawControl(ControlElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton) {
        drawRing(*option, *painter);
    }
}

void FocusFrameStyle::drawRing(const QStyleOption& option, QPainter& painter) const {
    if ((option.state & State_HasFocus) == 0) {
        return;
    }
    painter.save();
    QPen pen(option.palette.color(QPalette::Highlight), kRingPixels);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal inset = kRingPixels / 2.0;
    painter.drawRect(QRectF(option.rect).adjusted(inset, inset, -inset, -inset));
    painter.restore();
}

}  // namespace app
