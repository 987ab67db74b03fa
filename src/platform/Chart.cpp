#include "platform/Chart.h"

#include "platform/ErrorReport.h"
#include "platform/QtColour.h"

#include <QCategoryAxis>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QLineSeries>
#include <QLocale>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace flim {
namespace {

// The default palette of a new series, in the order the series take it.
constexpr std::array<ColourValue, 16> defaultPalette = {
    0x0000FF, 0x008000, 0x00FFFF, 0xFF0000, 0xFFFFFF, 0x808080, 0xFF00FF, 0x808000,
    0x800000, 0x000080, 0x00FF00, 0x008080, 0x800080, 0xC0C0C0, 0xFFFF00, 0x000000};

// Both windows print at most two decimals on their axes: a finer step would give equal labels.
constexpr double FinestStep = 0.01;
// Free pixels between neighbouring labels.
constexpr int LabelGap = 30;

// The step of the ladder 1, 2, 5, 10, 20, ... times a power of ten at or above `rough`.
double LadderStep(double rough) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  return (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
}

// The multiples of step within low .. high, each the value of two decimals nearest to it: Qt's own
// ticks add up the step and print -5.551115123e-17 for the 0 between -1 and 1.
std::vector<double> Ticks(double low, double high, double step) {
  std::vector<double> ticks;
  const double slack = 1e-9;
  for (double k = std::ceil(low / step - slack); k * step <= high + step * slack; ++k) {
    const double value = std::round(k * step / FinestStep) * FinestStep;
    ticks.push_back(value == 0 ? 0.0 : value); // never "-0"
  }
  return ticks;
}

// A label as Qt shows the formats "%g", "%.Ng", "%.Nf" and "%.Ne": with the user's decimal point.
QString LabelText(const QString &format, double value) {
  static const QRegularExpression plain(QStringLiteral("^%(?:\\.(\\d+))?([eEfgG])$"));
  const QRegularExpressionMatch m = plain.match(format);
  if (!m.hasMatch())
    return QString::asprintf(format.toLatin1().constData(), value);
  const int precision = m.captured(1).isEmpty() ? 6 : m.captured(1).toInt();
  return QLocale().toString(value, m.captured(2).at(0).toLatin1(), precision);
}

QStringList Labels(const QString &format, const std::vector<double> &ticks) {
  QStringList labels;
  for (double v : ticks)
    labels << LabelText(format, v);
  return labels;
}

// How much of the axis the widest label takes: its width along a horizontal axis, its height along a
// vertical one.
double LabelExtent(const QAbstractAxis &axis, const QStringList &labels) {
  const QFontMetricsF metrics(axis.labelsFont());
  if (axis.orientation() == Qt::Vertical)
    return metrics.height();
  double widest = 0;
  for (const QString &label : labels)
    widest = std::max(widest, metrics.horizontalAdvance(label));
  return widest;
}

// Labels at multiples of 1, 2 or 5 times a power of ten, the finest such step that leaves LabelGap
// pixels between the labels on an axis `pixels` long, while the range itself stays fitted to the data.
// The axis's categories carry the labels, so their texts are exactly the ones made here.
void SetRangeAndLabels(QCategoryAxis &axis, double low, double high, double pixels, const QString &format) {
  axis.setRange(low, high);
  const double span = high - low;
  if (!(span > 0) || !std::isfinite(span))
    return;
  // Before the first layout the length is unknown: about six labels.
  double step = LadderStep(std::max(pixels > 0 ? span * LabelGap / pixels : span / 6, FinestStep));
  std::vector<double> ticks = Ticks(low, high, step);
  QStringList labels = Labels(format, ticks);
  while (pixels > 0 && step / span * pixels < LabelExtent(axis, labels) + LabelGap) {
    step = LadderStep(step * 1.5);
    ticks = Ticks(low, high, step);
    labels = Labels(format, ticks);
  }
  if (labels == axis.categoriesLabels() && axis.startValue() == low)
    return;
  for (const QString &old : axis.categoriesLabels())
    axis.remove(old);
  axis.setStartValue(low);
  for (std::size_t i = 0; i < ticks.size(); ++i)
    axis.append(labels[static_cast<qsizetype>(i)], ticks[i]);
}

QCategoryAxis *NewLinearAxis() {
  auto *axis = new QCategoryAxis;
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // Qt cuts labels it finds too wide to "..." or to nothing at all on a small chart.
  axis->setTruncateLabels(false);
  return axis;
}

// Labels of a logarithmic axis stand at powers of its base: a base of 10, 100, 1000 ... that leaves
// LabelGap pixels between them.
void SetLogBase(QLogValueAxis &axis, double low, double high, double pixels) {
  const double decades = std::log10(high / low);
  const double perLabel = QFontMetricsF(axis.labelsFont()).height() + LabelGap;
  double base = 10;
  if (pixels > 0 && decades > 0)
    base = std::pow(10.0, std::max(1.0, std::ceil(perLabel / (pixels / decades))));
  if (axis.base() != base)
    axis.setBase(base);
}

// Between a power of ten and twice it, the closest labels of a decade, a free line of text.
bool DecadeHasRoomFor2And5(double pixelsPerDecade, double labelHeight) {
  return pixelsPerDecade * std::log10(2.0) >= 2 * labelHeight;
}

std::vector<double> InDecadeValues(double low, double high) {
  std::vector<double> values;
  for (int power = static_cast<int>(std::floor(std::log10(low))); power <= std::ceil(std::log10(high));
       ++power)
    for (double times : {2.0, 5.0}) {
      const double value = times * std::pow(10.0, power);
      if (value >= low && value <= high)
        values.push_back(value);
    }
  return values;
}

// Free pixels between a label of the log axis and the plot, where its tick mark stands.
constexpr double LogLabelOffset = 7;
constexpr double TickLength = 4;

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
  bottom_ = NewLinearAxis();
  c->addAxis(bottom_, Qt::AlignBottom);
  PlaceLeftAxis();
  ApplyRanges();
  // The steps depend on the plot's size, which Qt settles only after the labels of a redraw are
  // laid out: the steps follow it once per redraw, so that wider labels cannot make them swing.
  connect(c, &QChart::plotAreaChanged, this, [this] {
    if (ticksFollowPlot_) {
      ticksFollowPlot_ = false;
      ApplyRanges();
    }
  });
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
  bottomFormat_ = bottom;
  leftFormat_ = left;
  if (auto *log = qobject_cast<QLogValueAxis *>(left_))
    log->setLabelFormat(left);
  ApplyRanges();
}

void Chart::PlaceLeftAxis() {
  if (left_) {
    chart()->removeAxis(left_);
    delete left_;
  }
  if (logarithmic_) {
    auto *log = new QLogValueAxis;
    log->setLabelFormat(leftFormat_);
    log->setTruncateLabels(false);
    left_ = log;
  } else {
    left_ = NewLinearAxis();
  }
  chart()->addAxis(left_, Qt::AlignLeft);
  for (auto &s : series_)
    s->qt_->attachAxis(left_);
  if (!bottomTitle_.isEmpty() || !leftTitle_.isEmpty())
    ApplyTitles();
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
  const QRectF plot = chart()->plotArea();
  SetRangeAndLabels(*bottom_, bottomLow, bottomHigh, plot.width(), bottomFormat_);
  if (auto *linear = qobject_cast<QCategoryAxis *>(left_)) {
    const bool flat = !(leftMax_ > leftMin_);
    const double low = flat ? leftMin_ - 1 : leftMin_;
    const double high = flat ? leftMax_ + 1 : leftMax_;
    SetRangeAndLabels(*linear, low, high, plot.height(), leftFormat_);
  } else if (auto *log = qobject_cast<QLogValueAxis *>(left_)) {
    const double high = std::max(leftMax_, logFloor_ * 10);
    log->setRange(logFloor_, high);
    SetLogBase(*log, logFloor_, high, plot.height());
    const double perDecade = plot.height() / std::log10(high / logFloor_);
    std::vector<double> inDecade;
    if (log->base() == 10 && DecadeHasRoomFor2And5(perDecade, QFontMetricsF(log->labelsFont()).height()))
      inDecade = InDecadeValues(logFloor_, high);
    if (inDecade != inDecade_) {
      inDecade_ = std::move(inDecade);
      viewport()->update();
    }
    return;
  }
  inDecade_.clear();
}

std::vector<Chart::PlacedLabel> Chart::LogInDecadeLabels() const {
  std::vector<PlacedLabel> labels;
  const auto *log = qobject_cast<const QLogValueAxis *>(left_);
  if (!log || inDecade_.empty() || !(log->max() > log->min()))
    return labels;
  const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
  const QFontMetricsF metrics(log->labelsFont());
  const double span = std::log10(log->max() / log->min());
  for (double value : inDecade_) {
    const double y = plot.bottom() - std::log10(value / log->min()) / span * plot.height();
    const QString text = LabelText(leftFormat_, value);
    const double width = metrics.horizontalAdvance(text);
    const QRectF box(plot.left() - LogLabelOffset - width, y - metrics.height() / 2, width, metrics.height());
    // a label that the view would cut is left out
    if (QRectF(rect()).contains(box))
      labels.push_back({value, text, box});
  }
  return labels;
}

void Chart::drawForeground(QPainter *painter, const QRectF &rect) {
  QChartView::drawForeground(painter, rect);
  const std::vector<PlacedLabel> labels = LogInDecadeLabels();
  if (labels.empty())
    return;
  const auto *log = qobject_cast<const QLogValueAxis *>(left_);
  const double left = chart()->mapRectToScene(chart()->plotArea()).left();
  painter->save();
  painter->setFont(log->labelsFont());
  painter->setPen(QPen(log->labelsBrush().color()));
  for (const PlacedLabel &label : labels) {
    painter->drawText(label.box, Qt::AlignRight | Qt::AlignVCenter, label.text);
    const double y = label.box.center().y();
    painter->drawLine(QPointF(left - TickLength, y), QPointF(left, y));
  }
  painter->restore();
}

void Chart::SetAxisTitles(const QString &bottom, const QString &left) {
  bottomTitle_ = bottom;
  leftTitle_ = left;
  ApplyTitles();
}

void Chart::ApplyTitles() {
  for (QAbstractAxis *axis : {static_cast<QAbstractAxis *>(bottom_), left_}) {
    axis->setTitleText(axis == bottom_ ? bottomTitle_ : leftTitle_);
    axis->setTitleFont(font());
  }
}

void Chart::Redraw() {
  redrawPending_ = false;
  ticksFollowPlot_ = true;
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
