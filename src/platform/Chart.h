#pragma once

#include "view/Colour.h"

#include <QChartView>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QAbstractAxis;
class QLineSeries;
class QCategoryAxis;

// A chart of line series with the behaviour the windows rely on:
// - every change of a series only asks for a redraw, which runs later from the event loop; several
//   requests before it give one redraw;
// - a redraw hands the points to Qt in one batch per changed series, fits both axes to all points of
//   all series (Qt Charts fits nothing itself; both 0 when no series has a point) and ends with
//   afterDraw(), whatever caused it (a series change, the chart being shown or resized, the
//   logarithmic switch);
// - the left axis has a logarithmic switch that is refused while a value is below 0.
namespace flim {

// Takes the series' own colour.
inline constexpr ColourValue AutomaticColour = 0x20000000;

class Chart;

class ChartSeries {
public:
  struct Point {
    double x;
    double y;
    QString label;
    ColourValue colour;
  };

  void Clear();
  // Points stay in ascending order of x; a point with the x of others goes after them.
  void AddXY(double x, double y, const QString &label, ColourValue colour = AutomaticColour);
  int Count() const { return static_cast<int>(points_.size()); }
  const Point &At(int index) const { return points_[static_cast<std::size_t>(index)]; }
  ColourValue colour() const { return colour_; }

private:
  friend class Chart;
  ChartSeries(Chart &chart, QLineSeries *qt, ColourValue colour);
  Chart &chart_;
  QLineSeries *qt_;
  ColourValue colour_;
  std::vector<Point> points_;
  bool dirty_ = false;
};

class Chart : public QChartView {
  Q_OBJECT
public:
  explicit Chart(QWidget *parent = nullptr);
  ~Chart() override;

  // Creates a line series, attaches it as the next index (0 for the first) and answers it. Its colour
  // is the first of the default palette (red, green, yellow, blue, ...) that no other series uses.
  ChartSeries &AddSeries();
  // Throws PlatformError for an index that has no series.
  ChartSeries &Series(int index);
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  void FreeAllSeries();

  // Axes as the last redraw computed them.
  double LeftMinimum() const { return leftMin_; }
  double LeftMaximum() const { return leftMax_; }
  double BottomMinimum() const { return bottomMin_; }
  double BottomMaximum() const { return bottomMax_; }
  bool Logarithmic() const { return logarithmic_; }
  // Switching on throws PlatformError "Logarithmic Axis Min and Max values should be >= 0" while the
  // left range recomputed from the series now is below 0; switching off always succeeds.
  void SetLogarithmic(bool on);

  // Printf-like label formats ("%.2f", "%g", "%.10g"), shown with the user's decimal separator. The
  // linear axes label multiples of 1, 2 or 5 times a power of ten, at least 0.01 and spaced at least 30
  // pixels apart, each label the value of two decimals nearest to its tick, never cut.
  void SetLabelFormats(const QString &bottom, const QString &left);
  // Titles of the bottom and left axes (with their units), in the chart's own font; both scales of the
  // left axis keep its title.
  void SetAxisTitles(const QString &bottom, const QString &left);

  // The log axis labels the powers of its base; where a decade is tall enough for a free line between
  // the closest of them, 2 and 5 times each power of ten are labelled too, by the chart itself. These
  // are those labels as the view draws them now (view coordinates), empty on the linear axis or without
  // room.
  struct PlacedLabel {
    double value;
    QString text;
    QRectF box;
  };
  std::vector<PlacedLabel> LogInDecadeLabels() const;

  bool RedrawPending() const { return redrawPending_; }
  // Asks for a redraw from the event loop (merged with any request not yet served).
  void RequestRedraw();

signals:
  void afterDraw();
  void doubleClicked();

protected:
  bool event(QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;
  void drawForeground(QPainter *painter, const QRectF &rect) override;

private:
  struct Range {
    double minimum = 0;
    double maximum = 0;
  };
  void Redraw();
  Range DataRange(bool vertical) const;
  void PlaceLeftAxis();
  void ApplyTitles();
  void ApplyRanges();
  // Values at or below 0 cannot be shown on the log scale: they are drawn at the smallest value
  // above 0 (1 when there is none), the foot of the axis.
  double LogFloor() const;
  void SendPoints(ChartSeries &series);
  ColourValue FreeColour() const;

  std::vector<std::unique_ptr<ChartSeries>> series_;
  QCategoryAxis *bottom_ = nullptr;
  QAbstractAxis *left_ = nullptr;
  QString bottomFormat_ = "%g";
  QString leftFormat_ = "%g";
  QString bottomTitle_;
  QString leftTitle_;
  // 2 and 5 times the powers of ten within the log axis's range while its decades have room for them.
  std::vector<double> inDecade_;
  bool redrawPending_ = false;
  bool logarithmic_ = false;
  bool ticksFollowPlot_ = false;
  double logFloor_ = 1;
  double leftMin_ = 0, leftMax_ = 0, bottomMin_ = 0, bottomMax_ = 0;
};

// Runs the event loop until the chart has no redraw pending, also when after-draw handlers ask for
// more; false when requests still come after maxPasses rounds (a redraw cycle that never ends).
bool ProcessPendingRedraws(const Chart &chart, int maxPasses = 1000);

} // namespace flim
