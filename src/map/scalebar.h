// The scale bar and north arrow over the map: a bar of a round length on the ground, as long on
// screen as the zoom makes it, from the picture's metres per pixel; the arrow turned to where
// the picture's georeference puts north.
#pragma once

#include <QList>
#include <QRect>
#include <QWidget>

#include <optional>

class ScaleBar : public QWidget {
    Q_OBJECT
public:
    explicit ScaleBar(QWidget* parent = nullptr);

    // Ground metres of one picture pixel (0: not known, nothing is drawn but the arrow), and
    // how many screen pixels one picture pixel covers now.
    void setScale(double metresPerPixel, double screenPixelsPerPixel);
    // The bar's ground length (metres) and its length on screen (pixels); 0 when not known.
    double barMetres() const { return mBarMetres; }
    double barPixels() const { return mBarPixels; }
    // Where true north points on the picture, degrees clockwise from its up; the arrow shows it.
    void setNorthDegrees(double degrees);
    double northDegrees() const { return mNorthDegrees; }
    // Which of the two it draws: beside a picture's own drawn bar (or arrow) that shows whole, a
    // second one would only say the same.
    void setParts(bool bar, bool arrow);
    bool barShown() const { return mBarShown; }
    bool arrowShown() const { return mArrowShown; }
    // "500 米", "2 公里".
    static QString lengthText(double metres);
    // Where a bar of size stands over the map (screen pixels): margin inside the bottom left
    // corner of what shows of the picture in the box (the box without its scroll bars), or of
    // the box where the picture leaves it too little room; in the bottom right corner where the
    // left one would cover a part of the picture's own drawn bar and arrow (ownMarks, on the
    // screen; none drawn: empty). None where those all show whole in the box: they say what the
    // bar would, and it would only stand beside them.
    static std::optional<QPoint> placeOver(const QRect& box, const QRect& shownPicture,
                                           const QList<QRect>& ownMarks, const QSize& size, int margin);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double mBarMetres = 0;
    double mBarPixels = 0;
    double mNorthDegrees = 0;
    bool mBarShown = true;
    bool mArrowShown = true;
};
