#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

// The phasor plane of a lifetime image: the pixels' phasors (g, s) as a density of 2 x 2 screen-pixel bins
// on a logarithmic colour scale, the universal semicircle with lifetime marks for the frequency in use, a
// layer of highlighted pixels, and up to four circular cursors the user drags: by the centre (or inside)
// to move one, keeping the centre on the plane, by the rim (within a few pixels) to change its radius. A
// press elsewhere does nothing. g runs over GMin..GMax and s over SMin..SMax at one scale for both, so the
// semicircle is round. Export a picture with QWidget::grab().
namespace flim {

struct PhasorCursor {
  bool on = false;
  double g = 0;
  double s = 0;
  double r = 0;
  bool operator==(const PhasorCursor &) const = default;
};

class PhasorPlot : public QWidget {
  Q_OBJECT
public:
  static constexpr double GMin = -0.05;
  static constexpr double GMax = 1.05;
  static constexpr double SMin = -0.05;
  static constexpr double SMax = 0.65;
  static constexpr int CursorCount = 4;
  static constexpr int BinPixels = 2;
  // The lifetimes marked on the semicircle, in ns.
  static constexpr std::array<double, 5> MarkedLifetimes{0.5, 1, 2, 4, 8};

  // A place on the plane, in phasor units.
  struct Point {
    double g = 0;
    double s = 0;
  };

  explicit PhasorPlot(QWidget *parent = nullptr);

  // One phasor per pixel; a pixel whose g or s is NaN has none and is left out, as is one off the plot.
  void SetPoints(const std::vector<double> &g, const std::vector<double> &s);
  // The pixels whose mask entry is not 0 drawn in colour over the density; entries beyond the points
  // are ignored.
  void SetHighlight(const std::vector<std::uint8_t> &mask, const QColor &colour);
  // The modulation frequency with the harmonic folded in; not above 0 shows no marks.
  void SetFrequencyMhz(double frequencyMhz);
  double FrequencyMhz() const { return frequencyMhz_; }

  // Out-of-range indices are ignored or answer a cursor that is off. Setting a cursor emits nothing:
  // the signals tell what the user did.
  void SetCursor(int i, bool on, double g, double s, double r);
  PhasorCursor Cursor(int i) const;
  static QColor CursorColour(int i);
  static QColor MarkColour();
  // The density's colour scale from the fewest points (0) to the most (1), for a legend.
  static QColor DensityColour(double fraction);

  QPointF ToWidget(double g, double s) const;
  Point ToPhasor(QPointF position) const;
  // The number of points in the density bin under (g, s); 0 off the plot.
  int BinCount(double g, double s) const;

  QSize sizeHint() const override;

signals:
  // While the user drags cursor index, at each step that changes it.
  void cursorChanged(int index);
  // When the user lets go of cursor index.
  void cursorReleased(int index);

protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

private:
  enum class DragKind { None, Move, Resize };
  enum class Axis { G, S };
  struct Grab {
    int index = -1;
    DragKind kind = DragKind::None;
  };
  // Where the plane lies on the widget: the plot rectangle and pixels per phasor unit.
  struct Frame {
    QRect area;
    double scale = 0;
    bool operator==(const Frame &) const = default;
  };
  // The density as binned for one frame: counts per bin and the two pictures drawn from them.
  struct Density {
    // The bin of (g, s), row by row from the top, or -1 off the plot.
    int Bin(double g, double s) const;

    Frame frame;
    double binsPerUnit = 0;
    int columns = 0;
    int rows = 0;
    std::vector<std::uint32_t> counts;
    QImage picture;
    QImage highlight;
  };

  Frame CurrentFrame() const;
  const Density &Bins() const;
  void CountPoints(Density &density) const;
  void PaintDensity(Density &density) const;
  void PaintHighlight(Density &density) const;
  void DrawAxes(QPainter &painter, const Frame &frame) const;
  void DrawAxis(QPainter &painter, const Frame &frame, Axis axis) const;
  void DrawSemicircle(QPainter &painter) const;
  void DrawMarks(QPainter &painter) const;
  void DrawCursors(QPainter &painter) const;
  Grab GrabAt(QPointF position) const;
  void Drag(QPointF position);

  std::vector<double> g_;
  std::vector<double> s_;
  std::vector<std::uint8_t> mask_;
  QColor highlightColour_;
  double frequencyMhz_ = 80;
  std::array<PhasorCursor, CursorCount> cursors_{};
  // Rebinned when the points or the frame change, and not at every paint.
  mutable Density density_;
  mutable bool pointsStale_ = true;
  mutable bool highlightStale_ = true;
  Grab grab_;
  QPointF pressedAt_;
  PhasorCursor pressedCursor_;
};

} // namespace flim
