#include "platform/Chart.h"

#include "platform/ErrorReport.h"
#include "platform/QtColour.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineSeries>
#include <QLocale>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace flim {
namespace {

// The default palette of a new series, in the order the series take it.
constexpr std::array<ColourValue, 16> defaultPalette = {
    0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x808080, 0xFF00FF, 0x808000,
    0x800000, 0x000080, 0x00FF00, 0x008080, 0x800080, 0xC0C0C0, 0xFFFF00, 0x000000};

// Ticks at multiples of 1, 2 or 5 times a power of ten, about six over the range, while the range
// itself stays fitted to the data.
void SetRangeAndTicks(QValueAxis &axis, double low, double high) {
  // The old interval on a much wider range would make Qt build thousands of labels first.
  axis.setTickType(QValueAxis::TicksFixed);
  axis.setRange(low, high);
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span))
    return;
  const double rough = span / 6;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  const double step = (fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10) * power;
  axis.setTickInterval(step);
  axis.setTickAnchor(std::ceil(low / step) * step);
  axis.setTickType(QValueAxis::TicksDynamic);
}

QEvent::Type RedrawEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

} // namespace

ChartSeries::ChartSeries(Chart &chart, QLineSeries *qt, ColourValue colour)
    : chart_(chart), qt_(qt), colour_(colour) {}

void ChartSeries::Clear() {
  points_.clear();
  dirty_ = true;
  chart_.RequestRedraw();
}

void ChartSeries::AddXY(double x, double y, const QString &label, ColourValue colour) {
  Point point{x, y, label, colour};
  if (points_.empty() || !(x < points_.back().x))
    points_.push_back(std::move(point));
  else
    points_.insert(std::upper_bound(points_.begin(), points_.end(), x,
                                    [](double value, const Point &p) { return value < p.x; }),
                   std::move(point));
  dirty_ = true;
  chart_.RequestRedraw();
}

Chart::Chart(QWidget *parent) : QChartView(parent) {
  QChart *c = chart();
  c->legend()->hide();
  c->setTitle(QString());
  c->setBackgroundRoundness(0);
  c->setLocalizeNumbers(true);
  c->setLocale(QLocale());
  bottom_ = new QValueAxis;
  bottom_->setLabelFormat("%g");
  c->addAxis(bottom_, Qt::AlignBottom);
  PlaceLeftAxis();
  ApplyRanges();
}

Chart::~Chart() = default;

ColourValue Chart::FreeColour() const {
  for (ColourValue colour : defaultPalette) {
    const bool used =
        std::any_of(series_.begin(), series_.end(), [colour](const auto &s) { return s->colour_ == colour; });
    if (!used)
      return colour;
  }
  return defaultPalette[series_.size() % defaultPalette.size()];
}

ChartSeries &Chart::AddSeries() {
  auto *qt = new QLineSeries;
  const ColourValue colour = FreeColour();
  qt->setColor(ToQColor(colour));
  qt->setPointsVisible(false);
  chart()->addSeries(qt); // the chart owns the Qt series from here on
  qt->attachAxis(bottom_);
  qt->attachAxis(left_);
  series_.push_back(std::unique_ptr<ChartSeries>(new ChartSeries(*this, qt, colour)));
  RequestRedraw();
  return *series_.back();
}

ChartSeries &Chart::Series(int index) {
  if (index < 0 || index >= SeriesCount())
    throw PlatformError(QString("List index out of bounds (%1)").arg(index).toStdString());
  return *series_[static_cast<std::size_t>(index)];
}

void Chart::FreeAllSeries() {
  chart()->removeAllSeries();
  series_.clear();
  RequestRedraw();
}

Chart::Range Chart::DataRange(bool vertical) const {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const auto &s : series_)
    for (const auto &p : s->points_) {
      const double v = vertical ? p.y : p.x;
      if (std::isfinite(v)) {
        low = std::min(low, v);
        high = std::max(high, v);
      }
    }
  if (low > high)
    return {};
  return {low, high};
}

void Chart::SetLogarithmic(bool on) {
  if (on == logarithmic_)
    return;
  if (on) {
    const Range left = DataRange(true);
    if (left.minimum < 0 || left.maximum < 0)
      throw PlatformError("Logarithmic Axis Min and Max values should be >= 0");
  }
  logarithmic_ = on;
  // Qt must never see a value at or below 0 on a log axis, not even until the next redraw.
  // So the points change before the log axis comes and after it goes.
  logFloor_ = LogFloor();
  if (!on)
    PlaceLeftAxis();
  for (auto &s : series_)
    SendPoints(*s);
  if (on)
    PlaceLeftAxis();
  ApplyRanges();
  RequestRedraw();
}

void Chart::SetLabelFormats(const QString &bottom, const QString &left) {
  bottom_->setLabelFormat(bottom);
  leftFormat_ = left;
  if (auto *linear = qobject_cast<QValueAxis *>(left_))
    linear->setLabelFormat(left);
  else if (auto *log = qobject_cast<QLogValueAxis *>(left_))
    log->setLabelFormat(left);
}

void Chart::PlaceLeftAxis() {
  if (left_) {
    chart()->removeAxis(left_);
    delete left_;
  }
  if (logarithmic_) {
    auto *log = new QLogValueAxis;
    log->setLabelFormat(leftFormat_);
    left_ = log;
  } else {
    auto *linear = new QValueAxis;
    linear->setLabelFormat(leftFormat_);
    left_ = linear;
  }
  chart()->addAxis(left_, Qt::AlignLeft);
  for (auto &s : series_)
    s->qt_->attachAxis(left_);
}

void Chart::RequestRedraw() {
  if (redrawPending_)
    return;
  redrawPending_ = true;
  QCoreApplication::postEvent(this, new QEvent(RedrawEventType()));
}

bool Chart::event(QEvent *e) {
  if (e->type() == RedrawEventType()) {
    Redraw();
    return true;
  }
  return QChartView::event(e);
}

void Chart::showEvent(QShowEvent *e) {
  QChartView::showEvent(e);
  RequestRedraw();
}

void Chart::resizeEvent(QResizeEvent *e) {
  QChartView::resizeEvent(e);
  RequestRedraw();
}

void Chart::mouseDoubleClickEvent(QMouseEvent *e) {
  QChartView::mouseDoubleClickEvent(e);
  e->accept();
  emit doubleClicked();
}

double Chart::LogFloor() const {
  double floor = std::numeric_limits<double>::infinity();
  for (const auto &s : series_)
    for (const auto &p : s->points_)
      if (p.y > 0 && p.y < floor)
        floor = p.y;
  return std::isfinite(floor) ? floor : 1;
}

void Chart::SendPoints(ChartSeries &series) {
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(series.points_.size()));
  if (logarithmic_) {
    for (const auto &p : series.points_)
      points.append(QPointF(p.x, p.y > 0 ? p.y : logFloor_));
  } else {
    for (const auto &p : series.points_)
      points.append(QPointF(p.x, p.y));
  }
  series.qt_->replace(points);
  series.dirty_ = false;
}

void Chart::ApplyRanges() {
  // Qt cannot show an empty range: a flat line gets a unit either side.
  const bool bottomFlat = !(bottomMax_ > bottomMin_);
  const double bottomLow = bottomFlat ? bottomMin_ - 1 : bottomMin_;
  const double bottomHigh = bottomFlat ? bottomMax_ + 1 : bottomMax_;
  SetRangeAndTicks(*bottom_, bottomLow, bottomHigh);
  if (auto *linear = qobject_cast<QValueAxis *>(left_)) {
    const bool flat = !(leftMax_ > leftMin_);
    const double low = flat ? leftMin_ - 1 : leftMin_;
    const double high = flat ? leftMax_ + 1 : leftMax_;
    SetRangeAndTicks(*linear, low, high);
  } else if (auto *log = qobject_cast<QLogValueAxis *>(left_)) {
    log->setRange(logFloor_, std::max(leftMax_, logFloor_ * 10));
  }
}

void Chart::Redraw() {
  redrawPending_ = false;
  const Range left = DataRange(true);
  const Range bottom = DataRange(false);
  leftMin_ = left.minimum;
  leftMax_ = left.maximum;
  bottomMin_ = bottom.minimum;
  bottomMax_ = bottom.maximum;
  if (logarithmic_) {
    const double floor = LogFloor();
    if (floor != logFloor_)
      for (auto &s : series_)
        s->dirty_ = true;
    logFloor_ = floor;
  }
  for (auto &s : series_)
    if (s->dirty_)
      SendPoints(*s);
  ApplyRanges();
  viewport()->update();
  emit afterDraw();
}

bool ProcessPendingRedraws(const Chart &chart, int maxPasses) {
  for (int pass = 0; pass < maxPasses && chart.RedrawPending(); ++pass)
    QCoreApplication::processEvents();
  return !chart.RedrawPending();
}

} // namespace flim
