#pragma once

#include <QProxyStyle>

namespace app {

// The style's own look, with a 3-pixel ring in the highlight colour around the control that
// has the keyboard focus: the style's 1-pixel outline is hard to find from the keyboard.
class FocusFrameStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kRingPixels = 3;

    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    // Windows' own style draws a button's face without the panel primitive.
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    void drawRing(const QStyleOption& option, QPainter& painter) const;
};

}  // namespace app
