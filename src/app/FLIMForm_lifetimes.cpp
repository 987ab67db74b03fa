/*
 * Decides when lifetimes have to be computed for the sample, starts that work in the background
 * and paints its result over the image. Menu clicks, changes to the calibration controls and newly
 * loaded sets lead to RequestLifetimes, which returns early if nothing shows lifetimes or the
 * present result still fits. A finished job stores its problem text and its analysis in the form,
 * and state changes make the grid repaint. The colour, scale and hover methods only read that
 * stored state and start no work themselves.
 */
#include "app/FLIMForm.h"

#include "app/ColourBar.h"
#include "app/LifetimeJobs.h"
#include "app/LocalFiles.h"
#include "app/PhasorForm.h"
#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "platform/PhasorPlot.h"
#include "platform/QtColour.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

// Lifetimes in the main window: the phasor window, the Picture group (display only: the display
// modes, "Select" and every output keep working on the intensity) and the analysis behind both, run off
// the user-interface thread whenever anything shows it.
namespace {

// Half the pixel's own colour, half the cursor's: the picture stays readable under the tint.
flim::ColourValue Tinted(flim::ColourValue colour, const QColor &tint) {
  // Colours hold red in the lowest byte, then green, then blue, and each channel is averaged on
  // its own, rounding down. Pure red 0x0000FF under a pure blue tint gives red 127 and blue 127,
  // that is 0x7F007F.
  const auto mix = [](unsigned a, int b) {
    return static_cast<flim::ColourValue>((a + static_cast<unsigned>(b)) / 2);
  };
  return mix(colour & 0xFF, tint.red()) | mix((colour >> 8) & 0xFF, tint.green()) << 8 |
         mix((colour >> 16) & 0xFF, tint.blue()) << 16;
}

// Yields "-" for a pixel beyond the map, which includes an empty map, and for a value that is not
// finite. Otherwise four significant digits are kept: 2.34567 with " ns" becomes "2.346 ns".
QString Value(const std::vector<double> &map, std::size_t pixel, const char *unit) {
  if (pixel >= map.size() || !std::isfinite(map[pixel]))
    return "-";
  return QString::number(map[pixel], 'g', 4) + unit;
}

} // namespace

void TFLIMForm::BuildLifetimeItems() {
  mPhasor = new QAction("Phasor...", this);
  mPhasor->setObjectName("mPhasor");
  mPhasor->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  mPhasor->setToolTip("The phasor plot of the sample, whose cursors select pixels by their decays");
  // Adding the action to the window makes Ctrl+P work while the popup menu, which holds the item
  // only when open, is closed.
  addAction(mPhasor);
  auto *group = new QActionGroup(this);
  // The table stores the addresses of the member pointers, so the loop can create each action and
  // assign it to its member.
  const std::pair<QAction **, std::pair<const char *, const char *>> items[] = {
      {&mPictureIntensity, {"mPictureIntensity", "Intensity"}},
      {&mPicturePhase, {"mPicturePhase", "Phase lifetime"}},
      {&mPictureModulation, {"mPictureModulation", "Modulation lifetime"}},
      {&mPictureMeanArrival, {"mPictureMeanArrival", "Mean arrival time"}}};
  for (const auto &[item, names] : items) {
    *item = new QAction(names.second, this);
    (*item)->setObjectName(names.first);
    (*item)->setCheckable(true);
    group->addAction(*item);
  }
  // This sets the check mark only. triggered does not fire for it, so mPictureClick is not run.
  mPictureIntensity->setChecked(true);
}

void TFLIMForm::ConnectLifetimeHandlers() {
  using flim::Connect;
  // Created before the connections because RequestLifetimes dereferences it.
  LifetimeJobs = new flim::LifetimeJobs(this);
  Connect(mPhasor, &QAction::triggered, this, [this] { mPhasorClick(); });
  const std::pair<QAction *, flim::Picture> pictures[] = {
      {mPictureIntensity, flim::Picture::Intensity},
      {mPicturePhase, flim::Picture::PhaseLifetime},
      {mPictureModulation, flim::Picture::ModulationLifetime},
      {mPictureMeanArrival, flim::Picture::MeanArrival}};
  for (const auto &[item, picture] : pictures)
    Connect(item, &QAction::triggered, this, [this, picture = picture] { mPictureClick(picture); });
  // The calibration follows the main window's scatter / reference set and its lifetime field.
  for (QAbstractButton *button : std::initializer_list<QAbstractButton *>{CBConv, RBScat, RBRef})
    Connect(button, &QAbstractButton::clicked, this, [this] { RequestLifetimes(); });
  // editingFinished comes with Enter or when the field loses focus, not at each keystroke, so a
  // half-typed number starts no analysis.
  Connect(Edit2, &QLineEdit::editingFinished, this, [this] { RequestLifetimes(); });
  Listen([this](flim::StateChange change) {
    if (change == flim::StateChange::Sets) {
      // The count is part of the input text that RequestLifetimes compares. Without it, loading a
      // changed file under the same name would look like the same inputs and keep the old result.
      ++setLoads_;
      RequestLifetimes();
    }
    if (change == flim::StateChange::Lifetimes || change == flim::StateChange::Picture ||
        change == flim::StateChange::Cursors)
      DGImage->Invalidate();
  });
}

void TFLIMForm::mPhasorClick() {
  if (!PhasorForm)
    PhasorForm = new TPhasorForm(*this);
  // The window must be visible before RequestLifetimes is called, since LifetimesWanted tests just
  // that.
  PhasorForm->show();
  PhasorForm->raise();
  RequestLifetimes();
}

void TFLIMForm::mPictureClick(flim::Picture picture) {
  // The picture is set first because LifetimesWanted reads it. The repaint below is needed even
  // when no work starts, as on the way back to Intensity.
  SetPicture(picture);
  RequestLifetimes();
  DGImage->Invalidate();
}

bool TFLIMForm::LifetimesWanted() const {
  return (PhasorForm && PhasorForm->isVisible()) || picture() != flim::Picture::Intensity;
}

// There are three outcomes: an empty choice when no calibration is asked for or possible, a note
// without a set when the lifetime is not a number, and a filled set. With only a note, the
// analysis still runs, uncalibrated.
TFLIMForm::LifetimeCalibrationChoice TFLIMForm::LifetimeCalibration() const {
  LifetimeCalibrationChoice choice;
  if (!CBConv->isChecked() || referenceSet->pixelCount() == 0 ||
      (!RBScat->isChecked() && !RBRef->isChecked()))
    return choice;
  flim::CalibrationSet set;
  // A borrowed pointer: referenceSet keeps ownership and must outlive any work that uses this
  // choice.
  set.set = referenceSet.get();
  set.file = FileOf(flim::SetRole::Reference);
  set.kind = RBScat->isChecked() ? flim::CalibrationKind::Scatter : flim::CalibrationKind::Reference;
  // the conversion "Save" checks the field with
  if (set.kind == flim::CalibrationKind::Reference &&
      !flim::TextToReal(Edit2->text(), flim::DecimalSeparator(), set.lifetimeNs)) {
    choice.note = "Ref. Lifetime \"" + Edit2->text().toStdString() + "\" is not a number: not calibrated";
    return choice;
  }
  choice.set = std::move(set);
  return choice;
}

void TFLIMForm::RequestLifetimes() {
  if (!LifetimesWanted() || sampleSet->pixelCount() == 0)
    return;
  LifetimeCalibrationChoice calibration = LifetimeCalibration();
  // Options, calibration and load count are joined into one text that identifies the request, so
  // that comparing strings tells whether anything relevant has changed.
  const std::string inputs =
      flim::BatchArguments(lifetimeOptions, {}, calibration.set) + " " + std::to_string(setLoads_);
  // All three conditions are needed to skip the work. After a failure there is no analysis, so the
  // same inputs are tried again, and while a job is running the stored result may belong to
  // earlier inputs.
  if (Lifetimes() && inputs == lifetimeInputs_ && !LifetimeJobs->Busy())
    return;
  lifetimeInputs_ = inputs;
  // The note is copied out because the set of the same object is moved into the work, while the
  // note is needed when the work ends.
  const std::string note = calibration.note;
  // The sets stay as they are while the work runs: every Load cancels it first.
  flim::LifetimeJobs::Work work = [sample = sampleSet.get(), file = FileOf(flim::SetRole::Sample),
                                   options = lifetimeOptions, set = std::move(calibration.set)] {
    // The controls were read before the work was queued, so this uses captured values and the
    // sample, and touches no widget from the background.
    return flim::AnalyseLifetimes(*sample, file, options, set);
  };
  LifetimeJobs->Request(std::move(work), [this, note](flim::Result<flim::LifetimeAnalysis> analysis) {
    // On success the problem text becomes the calibration note, which is empty if all went well;
    // on failure it is the error, and the next line clears the old analysis.
    SetLifetimeProblem(analysis ? note : analysis.error());
    SetLifetimes(analysis ? std::make_shared<const flim::LifetimeAnalysis>(std::move(*analysis)) : nullptr);
  });
}

// Expects colours to hold the pixels' normal colours already and changes only those with a
// lifetime colour or a tint. The picture goes first, so that the tint is mixed into the colour
// finally shown.
void TFLIMForm::LifetimeColours(std::size_t first, int count, flim::ColourValue *colours) const {
  const flim::ColourMap *picture = PictureMap();
  const std::vector<std::uint8_t> &tint = cursorTint();
  // Nothing to take a lifetime's colours from: no pass over the row for them.
  if (!picture && tint.empty())
    return;
  for (int i = 0; i < count; ++i) {
    const std::size_t index = first + static_cast<std::size_t>(i);
    if (picture && index < picture->size())
      colours[i] = (*picture)[index];
    // Zero means that no cursor covers the pixel; other values are the cursor's index plus one, so
    // 3 takes CursorColour(2). The size test leaves pixels beyond the tint map as they are.
    if (index < tint.size() && tint[index] != 0)
      colours[i] = Tinted(colours[i], flim::PhasorPlot::CursorColour(tint[index] - 1));
  }
}

void TFLIMForm::PaintLifetimeScale(QPainter &painter) const {
  const flim::LifetimeRange range = pictureRange();
  // The bar is placed from the viewport and from the point where the image's lower right corner
  // falls in it, so it follows zooming and scrolling.
  const QRect bar =
      flim::ColourBarRect(DGImage->viewport()->rect(),
                          DGImage->ViewportPointOf(QPointF(sampleSet->width(), sampleSet->height())));
  // long lifetimes at the top, full brightness
  const auto colour = [&range](double down) {
    // down runs from 0 at the top to 1 at the bottom. For a range of 1 to 5 ns, 0.25 gives 5 - 4 *
    // 0.25 = 4 ns.
    const double t = range.max - (range.max - range.min) * down;
    return flim::ToQColor(flim::LifetimeColour(t, range.min, range.max, 1, 1));
  };
  const auto ns = [](double value) { return QString::number(value, 'g', 3) + " ns"; };
  flim::PaintColourBar(painter, bar, flim::BarTop::Up, colour, ns(range.max), ns(range.min));
}

// Without an analysis the text is empty. Otherwise all six fields appear, with "-" where the pixel
// has no value, so the order of the fields stays the same from pixel to pixel.
QString TFLIMForm::LifetimeHover(std::size_t pixel) const {
  const flim::LifetimeAnalysis *analysis = Lifetimes();
  if (!analysis)
    return {};
  const flim::PhasorMaps &maps = analysis->maps;
  return QString("  Photons: %1  g: %2  s: %3  Phase: %4  Modulation: %5  Mean arrival: %6")
      .arg(Value(maps.photons, pixel, ""), Value(maps.g, pixel, ""), Value(maps.s, pixel, ""),
           Value(maps.tauPhase, pixel, " ns"), Value(maps.tauModulation, pixel, " ns"),
           Value(maps.meanArrival, pixel, " ns"));
}
