/*
 * Shows the main form's lifetime analysis on a plot with a panel of controls, and sends what the
 * user changes back to the main form. An edit or a drag works on a copy of the main form's options
 * or cursors, hands the copy over, and the controls are then filled again from what the main form
 * holds. New analyses and selections arrive through the listener set in the constructor. The
 * controls are built before they are connected, and the first filling comes after both.
 */
#include "app/PhasorForm.h"

#include "app/FLIMForm.h"
#include "app/LocalFiles.h"
#include "export/FileReplacement.h"
#include "lifetime/PhasorFiles.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"
#include "platform/PhasorPlot.h"
#include "workbench/Messages.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgGenerator>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// Numbers typed into the panel, in the C locale as the command line takes them, so that "Copy as
// options" hands on what was typed.
bool ReadReal(const QLineEdit *field, double &value) {
  // The whole trimmed text must be one finite number: "1,5" stops at the comma and "inf" is not
  // finite, so both are refused. For "1,5" value has already become 1 when false is returned, so
  // callers read into a copy and use it only on success.
  const std::string text = field->text().trimmed().toStdString();
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end && !text.empty() && std::isfinite(value);
}

// Takes any spelling of a whole number, so "2.0" gives 2 and "1e3" gives 1000, while "2.5" is
// refused. The limit of a million keeps the cast to int in range. On failure value is left as it
// was.
bool ReadWhole(const QLineEdit *field, int &value) {
  double real = 0;
  if (!ReadReal(field, real) || real != std::floor(real) || std::abs(real) > 1e6)
    return false;
  value = static_cast<int>(real);
  return true;
}

// Rounds to significant digits, not decimals: 12.3456 becomes "12.35". QString::number writes a
// decimal point whatever the user's locale, so ReadReal can read the text back from a field.
QString Number(double value, int digits = 4) {
  return QString::number(value, 'g', digits);
}

// The parent owns the field; the members that keep the pointer must not delete it.
QLineEdit *Field(QWidget *parent, const QString &name, const QString &text, const QString &tip) {
  auto *field = new QLineEdit(text, parent);
  field->setObjectName(name);
  field->setToolTip(tip);
  field->setMaximumWidth(80);
  return field;
}

QPushButton *Button(QWidget *parent, const QString &name, const QString &text, const QString &tip) {
  auto *button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setToolTip(tip);
  return button;
}

// The place of the SVG entry in PlotDialog's filter string, counted from 1. The two must change
// together.
constexpr int SvgFilter = 2;

// The plot drawn as SVG into memory, then written as every file of the program is.
flim::Status WriteSvg(const std::string &path, QWidget &plot) {
  QByteArray svg;
  QBuffer buffer(&svg);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(plot.size());
  generator.setViewBox(plot.rect());
  generator.setTitle("Phasor plot");
  // The painter that render uses has ended when it returns, and only then is the SVG complete in
  // the buffer; svg must not be read earlier.
  plot.render(&generator);
  return flim::WriteWholeFile(path, std::string_view(svg.constData(), static_cast<std::size_t>(svg.size())));
}

// Shift is asked first, so Shift and Ctrl together add. The keys are those held when this is
// called, so call it straight from the click's handler.
flim::Combine CombineOfKeys() {
  const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
  if (keys & Qt::ShiftModifier)
    return flim::Combine::Add;
  if (keys & Qt::ControlModifier)
    return flim::Combine::Remove;
  return flim::Combine::Replace;
}

QString CalibrationText(const flim::Calibration &calibration) {
  if (calibration.kind == flim::CalibrationKind::None)
    return "Calibration: none (the instrument's response is in the phasors)";
  const QString kind = calibration.kind == flim::CalibrationKind::Scatter
                           ? QString("scatter")
                           : QString("reference of %1 ns").arg(Number(calibration.lifetimeNs));
  // The four texts go in with one call, which replaces all the places in a single pass. With
  // chained calls a file name such as "a%3.csv" would have its own "%3" filled in.
  return QString("Calibration: %1 %2\nphase shift %3 rad, modulation factor %4")
      .arg(kind, QFileInfo(QString::fromStdString(calibration.file)).fileName(),
           Number(calibration.phaseShift), Number(calibration.modulationFactor));
}

} // namespace

TPhasorForm::TPhasorForm(TFLIMForm &main) : QWidget(&main, Qt::Window), main_(main) {
  setObjectName("PhasorForm");
  setWindowTitle("Phasor");
  BuildLayout();
  resize(980, 660);
  SaveDialog = std::make_unique<flim::FileDialog>(main_.dialogs(), flim::FileDialog::Kind::Save,
                                                  "CSV file|*.csv|All File|*.*");
  PlotDialog = std::make_unique<flim::FileDialog>(main_.dialogs(), flim::FileDialog::Kind::Save,
                                                  "PNG image|*.png|SVG drawing|*.svg");
  Connect();
  // A change of the lifetimes also refreshes the selection text, because its photons and summed
  // decay are asked for anew there. A change of the selection alone leaves the points and cursors
  // as they are.
  listener_ = main_.Listen([this](flim::StateChange change) {
    if (change == flim::StateChange::Lifetimes)
      ShowLifetimes();
    if (change == flim::StateChange::Selection || change == flim::StateChange::Lifetimes)
      ShowSelection();
  });
  ShowCursors();
  ShowLifetimes();
}

// The listener holds this window's pointer, so it is taken off before the window is gone.
TPhasorForm::~TPhasorForm() {
  main_.Unlisten(listener_);
}

void TPhasorForm::BuildLayout() {
  auto *layout = new QHBoxLayout(this);
  Plot = new flim::PhasorPlot(this);
  Plot->setObjectName("Plot");
  Plot->setMinimumSize(420, 300);
  // The stretch of 1 gives the plot all the width gained when the window grows; the panel keeps
  // its own.
  layout->addWidget(Plot, 1);
  auto *panel = new QVBoxLayout();
  panel->addWidget(BuildOptions());
  panel->addWidget(BuildCursors());
  panel->addWidget(BuildButtons());
  panel->addStretch(1);
  layout->addLayout(panel);
}

QWidget *TPhasorForm::BuildOptions() {
  auto *box = new QGroupBox("Analysis", this);
  auto *grid = new QGridLayout(box);
  // OptionsChanged reads the fields together, so the starting texts here count as soon as any one
  // of the options is edited.
  EdHarmonic = Field(box, "EdHarmonic", "1", "Harmonic of the modulation frequency (1, 2, ...)");
  CbFrequency = new QComboBox(box);
  CbFrequency->setObjectName("CbFrequency");
  // The order must match the values of FrequencySource: OptionsChanged casts the chosen index to
  // it, and ShowLifetimes looks up the item's text by it.
  CbFrequency->addItems({"window", "file", "typed"});
  CbFrequency->setToolTip("window: one period per time window; file: the laser rate stored in the file; "
                          "typed: the frequency in MHz beside");
  EdFrequency = Field(box, "EdFrequency", "80", "Modulation frequency in MHz, used when \"typed\" is chosen");
  EdBin = Field(box, "EdBin", "0", "Bin size n: each pixel sums the (2n+1) x (2n+1) pixels around it");
  EdMinPhotons = Field(box, "EdMinPhotons", "1", "Pixels with fewer photons (after binning) have no phasor");
  grid->addWidget(new QLabel("Harmonic", box), 0, 0);
  grid->addWidget(EdHarmonic, 0, 1);
  grid->addWidget(new QLabel("Frequency", box), 1, 0);
  grid->addWidget(CbFrequency, 1, 1);
  grid->addWidget(EdFrequency, 1, 2);
  grid->addWidget(new QLabel("MHz", box), 1, 3);
  grid->addWidget(new QLabel("Bin", box), 2, 0);
  grid->addWidget(EdBin, 2, 1);
  grid->addWidget(new QLabel("Min photons", box), 3, 0);
  grid->addWidget(EdMinPhotons, 3, 1);
  LCalibration = new QLabel(box);
  LCalibration->setObjectName("LCalibration");
  LCalibration->setWordWrap(true);
  LWarnings = new QLabel(box);
  LWarnings->setObjectName("LWarnings");
  LWarnings->setWordWrap(true);
  LWarnings->setStyleSheet("color: #a04000");
  grid->addWidget(LCalibration, 4, 0, 1, 4);
  grid->addWidget(LWarnings, 5, 0, 1, 4);
  // Both range fields stay empty until ShowLifetimes has an analysis and fills them.
  EdRangeMin = Field(box, "EdRangeMin", {}, "Shortest lifetime of the picture's colour range, ns");
  EdRangeMax = Field(box, "EdRangeMax", {}, "Longest lifetime of the picture's colour range, ns");
  BtnRangeAuto = Button(box, "BtnRangeAuto", "Auto", "The 2nd to 98th percentile of the picture's lifetimes");
  grid->addWidget(new QLabel("Picture range (ns)", box), 6, 0);
  grid->addWidget(EdRangeMin, 6, 1);
  grid->addWidget(EdRangeMax, 6, 2);
  grid->addWidget(BtnRangeAuto, 6, 3);
  return box;
}

QWidget *TPhasorForm::BuildCursors() {
  auto *box = new QGroupBox("Cursors (g, s, radius, pixels)", this);
  auto *grid = new QGridLayout(box);
  for (std::size_t i = 0; i < flim::CursorCount; ++i) {
    // Names and labels count from 1, the arrays from 0: index 0 is CbCursor1, EdCursorG1 and so
    // on.
    const QString n = QString::number(i + 1);
    CbCursor[i] = new QCheckBox(n, box);
    CbCursor[i]->setObjectName("CbCursor" + n);
    CbCursor[i]->setToolTip("Cursor " + n + " on the plot: drag its centre to move it, its rim to size it");
    // The colour is asked of the plot class, so that a box and its circle on the plot match.
    CbCursor[i]->setStyleSheet(QString("QCheckBox { color: %1; font-weight: bold }")
                                   .arg(flim::PhasorPlot::CursorColour(static_cast<int>(i)).name()));
    EdCursorG[i] = Field(box, "EdCursorG" + n, {}, "g of the cursor's centre");
    EdCursorS[i] = Field(box, "EdCursorS" + n, {}, "s of the cursor's centre");
    EdCursorR[i] = Field(box, "EdCursorR" + n, {}, "radius of the cursor");
    LCursorCount[i] = new QLabel("0", box);
    LCursorCount[i]->setObjectName("LCursorCount" + n);
    const int row = static_cast<int>(i);
    grid->addWidget(CbCursor[i], row, 0);
    grid->addWidget(EdCursorG[i], row, 1);
    grid->addWidget(EdCursorS[i], row, 2);
    grid->addWidget(EdCursorR[i], row, 3);
    grid->addWidget(LCursorCount[i], row, 4);
  }
  return box;
}

QWidget *TPhasorForm::BuildButtons() {
  auto *box = new QWidget(this);
  auto *grid = new QGridLayout(box);
  BtnPhasorSelect = Button(box, "BtnPhasorSelect", "Select",
                           "The pixels under the cursors become the selection; Shift adds, Ctrl takes away");
  BtnExportPhasors = Button(box, "BtnExportPhasors", "Export phasors...",
                            "Every pixel's photons, phasor and lifetimes as the CSV of flim-batch phasor");
  BtnCopyOptions = Button(box, "BtnCopyOptions", "Copy as options",
                          "The cursors and options as flim-batch arguments, for a whole experiment");
  BtnSavePlot = Button(box, "BtnSavePlot", "Save plot...", "The plot as a PNG picture or an SVG drawing");
  LSelection = new QLabel(box);
  LSelection->setObjectName("LSelection");
  LSelection->setWordWrap(true);
  grid->addWidget(BtnPhasorSelect, 0, 0);
  grid->addWidget(BtnCopyOptions, 0, 1);
  grid->addWidget(BtnExportPhasors, 1, 0);
  grid->addWidget(BtnSavePlot, 1, 1);
  grid->addWidget(LSelection, 2, 0, 1, 2);
  return box;
}

// The using declaration inside the body is needed: without it the name Connect would find this
// member, which takes no arguments, and not the function in flim.
void TPhasorForm::Connect() {
  using flim::Connect;
  // editingFinished comes with Enter or when the field loses the focus, so half-typed numbers
  // start no computation.
  for (QLineEdit *field : {EdHarmonic, EdFrequency, EdBin, EdMinPhotons})
    Connect(field, &QLineEdit::editingFinished, this, [this] { OptionsChanged(); });
  // This signal also comes when the program changes the index, as addItems does for an empty box.
  // The items are in place by now, so building the window does not set off OptionsChanged.
  Connect(CbFrequency, &QComboBox::currentIndexChanged, this, [this] { OptionsChanged(); });
  for (std::size_t i = 0; i < flim::CursorCount; ++i) {
    const int index = static_cast<int>(i);
    // clicked, unlike toggled, is not sent by setChecked, so ShowCursors can set the box without
    // coming back here.
    Connect(CbCursor[i], &QCheckBox::clicked, this, [this, index] { CursorFieldsChanged(index); });
    for (QLineEdit *field : {EdCursorG[i], EdCursorS[i], EdCursorR[i]})
      Connect(field, &QLineEdit::editingFinished, this, [this, index] { CursorFieldsChanged(index); });
  }
  Connect(Plot, &flim::PhasorPlot::cursorChanged, this, [this](int i) { PlotCursorMoved(i); });
  Connect(Plot, &flim::PhasorPlot::cursorReleased, this, [this](int i) { PlotCursorMoved(i); });
  Connect(BtnPhasorSelect, &QPushButton::clicked, this, [this] { BtnPhasorSelectClick(); });
  Connect(BtnExportPhasors, &QPushButton::clicked, this, [this] { BtnExportPhasorsClick(); });
  Connect(BtnCopyOptions, &QPushButton::clicked, this, [this] { BtnCopyOptionsClick(); });
  Connect(BtnSavePlot, &QPushButton::clicked, this, [this] { BtnSavePlotClick(); });
  for (QLineEdit *field : {EdRangeMin, EdRangeMax})
    Connect(field, &QLineEdit::editingFinished, this, [this] { RangeChanged(); });
  Connect(BtnRangeAuto, &QPushButton::clicked, this, [this] { BtnRangeAutoClick(); });
}

void TPhasorForm::OptionsChanged() {
  // Everything is read into a copy, so one bad field leaves all the stored options unchanged,
  // including the fields that were read correctly before it.
  flim::PhasorOptions options = main_.lifetimeOptions;
  double typed = options.typedMhz;
  QString problem;
  if (!ReadWhole(EdHarmonic, options.harmonic) || options.harmonic < 1)
    problem = "Harmonic: a whole number from 1";
  else if (!ReadWhole(EdBin, options.bin) || options.bin < 0)
    problem = "Bin: a whole number from 0";
  else if (!ReadReal(EdMinPhotons, options.minPhotons) || options.minPhotons < 0)
    problem = "Min photons: a number of 0 or more";
  options.frequency = static_cast<flim::FrequencySource>(CbFrequency->currentIndex());
  // EdFrequency is read only when "typed" is chosen. With "window" or "file" its text may be
  // anything, and the typed frequency stored earlier is kept. A bad frequency replaces a message
  // from the checks above, as one problem is shown at a time.
  if (options.frequency == flim::FrequencySource::Typed && (!ReadReal(EdFrequency, typed) || typed <= 0))
    problem = "Frequency: a number of MHz above 0";
  options.typedMhz = typed;
  if (!problem.isEmpty()) {
    LWarnings->setText(problem + " (the last result stays)");
    return;
  }
  // Stored before the request, which is given no options of its own.
  main_.lifetimeOptions = options;
  main_.RequestLifetimes();
}

void TPhasorForm::CursorFieldsChanged(int i) {
  flim::CursorCircles cursors = main_.cursors();
  flim::CursorCircle &cursor = cursors[static_cast<std::size_t>(i)];
  cursor.on = CbCursor[static_cast<std::size_t>(i)]->isChecked();
  double g = cursor.g, s = cursor.s, r = cursor.r;
  // The three numbers are taken together or not at all: with g "0.5" and radius "-0.1" the centre
  // stays where it was too. The check box counts in either case, and ShowCursors then puts the
  // kept numbers back into the fields.
  if (ReadReal(EdCursorG[static_cast<std::size_t>(i)], g) &&
      ReadReal(EdCursorS[static_cast<std::size_t>(i)], s) &&
      ReadReal(EdCursorR[static_cast<std::size_t>(i)], r) && r >= 0) {
    cursor.g = g;
    cursor.s = s;
    cursor.r = r;
  }
  main_.SetCursors(cursors);
  ShowCursors();
}

void TPhasorForm::PlotCursorMoved(int i) {
  const flim::PhasorCursor dragged = Plot->Cursor(i);
  flim::CursorCircles cursors = main_.cursors();
  // The plot's state replaces the whole entry, its on flag included; the other cursors keep what
  // the main form holds.
  cursors[static_cast<std::size_t>(i)] = {dragged.on, dragged.g, dragged.s, dragged.r};
  main_.SetCursors(cursors);
  ShowCursors();
}

// Writes the main form's cursors to the plot and the fields alike, so a change made in one shows
// in the other. setText does not send editingFinished, so filling the fields does not call
// CursorFieldsChanged.
void TPhasorForm::ShowCursors() {
  const flim::CursorCircles &cursors = main_.cursors();
  for (std::size_t i = 0; i < flim::CursorCount; ++i) {
    const flim::CursorCircle &cursor = cursors[i];
    Plot->SetCursor(static_cast<int>(i), cursor.on, cursor.g, cursor.s, cursor.r);
    CbCursor[i]->setChecked(cursor.on);
    // Six significant digits are also what CursorFieldsChanged reads back when any control of this
    // cursor is used: 0.12345678 is shown, and then read, as 0.123457.
    EdCursorG[i]->setText(QString::number(cursor.g, 'g', 6));
    EdCursorS[i]->setText(QString::number(cursor.s, 'g', 6));
    EdCursorR[i]->setText(QString::number(cursor.r, 'g', 6));
    // "-" means that nothing was counted, because the cursor is off or there is no analysis; "0"
    // means that the cursor is on and holds no pixel.
    LCursorCount[i]->setText(cursor.on && main_.Lifetimes() ? QString::number(main_.CursorPixelCount(i))
                                                            : QString("-"));
  }
}

void TPhasorForm::ShowLifetimes() {
  const flim::LifetimeAnalysis *analysis = main_.Lifetimes();
  const QString problem = QString::fromStdString(main_.lifetimeProblem());
  // Without an analysis the plot is emptied and the reason, if there is one, takes the place of
  // the calibration. The range fields keep their text.
  if (!analysis) {
    Plot->SetPoints({}, {});
    LCalibration->setText(problem.isEmpty() ? QString("No lifetimes yet") : problem);
    LWarnings->clear();
    ShowCursors();
    return;
  }
  Plot->SetPoints(analysis->maps.g, analysis->maps.s);
  // The plot gets the frequency of the harmonic itself: 80 MHz at harmonic 2 is set as 160 MHz.
  Plot->SetFrequencyMhz(analysis->setup.frequencyMhz * analysis->setup.harmonic);
  // An analysis and a problem can both be present; the problem then stands above the calibration
  // while the points stay.
  QString calibration = CalibrationText(analysis->calibration);
  if (!problem.isEmpty())
    calibration = problem + "\n" + calibration;
  // Frequency, source and harmonic come from the analysis, not from the controls, so the text fits
  // the points on the plot even when the options have been edited since. The calibration is joined
  // on after the arg calls, so a percent sign in its file name is left alone.
  LCalibration->setText(QString("%1 MHz (%2), harmonic %3\n")
                            .arg(Number(analysis->setup.frequencyMhz, 6))
                            .arg(CbFrequency->itemText(static_cast<int>(analysis->setup.source)))
                            .arg(analysis->setup.harmonic) +
                        calibration);
  QStringList warnings;
  for (const std::string &warning : analysis->facts.warnings)
    warnings << QString::fromStdString(warning);
  LWarnings->setText(warnings.join("\n"));
  const flim::LifetimeRange range = main_.pictureRange();
  EdRangeMin->setText(Number(range.min));
  EdRangeMax->setText(Number(range.max));
  ShowCursors();
}

void TPhasorForm::ShowSelection() {
  Plot->SetHighlight(main_.selectionMask, QColor(0x31, 0xF0, 0x37));
  const flim::SelectionLifetimes summed = main_.SummedSelectionLifetimes();
  // Ten digits keep photon counts whole: with the usual six, 1234567 would read 1.23457e+06.
  QString text =
      QString("Selection: %1 pixels, %2 photons").arg(main_.selectedCount).arg(summed.photons, 0, 'g', 10);
  if (summed.known)
    text += QString("; summed decay: phase %1 ns, modulation %2 ns")
                .arg(Number(summed.phase), Number(summed.modulation));
  LSelection->setText(text);
}

void TPhasorForm::BtnPhasorSelectClick() {
  // LSelection is not written here; the listener does that through ShowSelection when the change
  // of the selection is reported.
  main_.SelectUnderCursors(CombineOfKeys());
  main_.ShowSelectionChange();
}

void TPhasorForm::BtnExportPhasorsClick() {
  const flim::LifetimeAnalysis *analysis = main_.Lifetimes();
  // With no analysis there is nothing to export, and the dialog does not open.
  if (!analysis)
    return;
  SaveDialog->setTitle("Export phasors");
  if (!SaveDialog->Execute())
    return;
  const std::string path = flim::LocalPath(SaveDialog->fileName());
  if (const flim::Status written = flim::WritePhasorCsv(path, analysis->facts, analysis->maps); !written)
    main_.dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), flim::text::ErrorTitle);
}

void TPhasorForm::BtnCopyOptionsClick() {
  // Takes the stored options, cursors and calibration setting, not the texts of the fields: an
  // entry that OptionsChanged refused is not copied.
  QApplication::clipboard()->setText(QString::fromStdString(
      flim::BatchArguments(main_.lifetimeOptions, main_.cursors(), main_.LifetimeCalibration().set)));
}

void TPhasorForm::BtnSavePlotClick() {
  PlotDialog->setTitle("Save plot");
  if (!PlotDialog->Execute())
    return;
  const std::string path = flim::LocalPath(PlotDialog->fileName());
  // The chosen filter decides the format; the ending of the name is not looked at here. The SVG is
  // painted anew into the generator, while the PNG takes the plot's pixels at its present size on
  // the screen.
  const flim::Status written = PlotDialog->filterIndex() == SvgFilter
                                   ? WriteSvg(path, *Plot)
                                   : flim::WritePng(path, Plot->grab().toImage());
  if (!written)
    main_.dialogs().ShowError(flim::WriteFailureBoxText(path, written.error()), flim::text::ErrorTitle);
}

void TPhasorForm::RangeChanged() {
  double low = 0;
  double high = 0;
  // Both fields must hold numbers and the upper must be greater: 2 and 5 are taken, while 5 and 2,
  // or one empty field, leave the earlier range in force.
  if (ReadReal(EdRangeMin, low) && ReadReal(EdRangeMax, high) && high > low)
    main_.SetPictureRange(flim::LifetimeRange{low, high});
  main_.DGImage->Invalidate();
}

void TPhasorForm::BtnRangeAutoClick() {
  // An empty range drops the typed one. It must come before ShowLifetimes, which then reads the
  // range now in force into the two fields.
  main_.SetPictureRange(std::nullopt);
  ShowLifetimes();
  main_.DGImage->Invalidate();
}
