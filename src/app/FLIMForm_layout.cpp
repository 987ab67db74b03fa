/*
 * Builds the main window in code: it places widgets at fixed pixel positions, fills the popup menu
 * and the menu bar, and then connects signals to the form's click handlers. BuildLayout runs the
 * steps one after another, and the later steps use widgets and actions that earlier ones have
 * stored in members. Menus share their QAction objects, so a check mark or a disabled state shows
 * alike wherever the action appears. Menu bar items that duplicate a button press that button,
 * which keeps a single path into each such handler. Parts of the menus depend on the loaded data
 * and are refreshed just before the menu opens.
 */
#include "app/FLIMForm.h"

#include "app/ColourBar.h"
#include "app/LocalFiles.h"

#include "platform/Anchors.h"
#include "platform/Chart.h"
#include "platform/Dialogs.h"
#include "platform/DrawGrid.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"
#include "platform/TextDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QChart>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>

#include <initializer_list>
#include <type_traits>

namespace {

// Creates a control as a child of parent, which then owns and deletes it, and gives it its object
// name. Text goes to whichever setter the type has.
template <typename Control> Control *Make(QWidget *parent, const char *name, const QString &text = {}) {
  auto *control = new Control(parent);
  control->setObjectName(name);
  // A group box has a title instead of a text. The requires test lets types without setText, such
  // as a grid or a chart, compile through the same template; a text passed for one of them would
  // be dropped silently.
  if constexpr (std::is_same_v<Control, QGroupBox>)
    control->setTitle(text);
  else if constexpr (requires { control->setText(text); })
    control->setText(text);
  return control;
}

// Coordinates are relative to the control's parent. Returning the same pointer with its concrete
// type lets a call wrap Make and be assigned to a member in one statement.
template <typename Control> Control *Place(Control *control, int left, int top, int width, int height) {
  control->setGeometry(left, top, width, height);
  return control;
}

// No layout manager sizes these labels, so adjustSize fits each one to its text in the font it has
// at that moment. The window font therefore has to be set before the first caption is made.
QLabel *Caption(QWidget *parent, const char *name, const QString &text, int left, int top) {
  QLabel *label = Make<QLabel>(parent, name, text);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// A bold value label, wide enough for the numbers it will show so that it never needs resizing.
QLabel *Value(QWidget *parent, const char *name, int left, int top, int width) {
  QLabel *label = Make<QLabel>(parent, name, "0");
  QFont font = label->font();
  font.setBold(true);
  // The bold font must be set before sizeHint is read below, because the height is taken from it.
  // The width comes from the caller and does not follow the text.
  label->setFont(font);
  label->setGeometry(left, top, width, label->sizeHint().height());
  return label;
}

// Make gets no text here, so a field starts empty; a caller that wants a default sets it
// afterwards, as is done with "FlimImage" and "0.7".
QLineEdit *Field(QWidget *parent, const char *name, int left, int top, int width, int height) {
  return Place(Make<QLineEdit>(parent, name), left, top, width, height);
}

QPushButton *Button(QWidget *parent, const char *name, const QString &text, int left, int top, int width,
                    int height) {
  return Place(Make<QPushButton>(parent, name, text), left, top, width, height);
}

// Adds a checkable item that the menu owns. Nothing here makes items exclude each other: the tool
// and contrast menus put theirs in a QActionGroup for that.
QAction *MenuItem(QMenu *menu, const char *name, const QString &text, bool checked, bool enabled) {
  QAction *item = menu->addAction(text);
  item->setObjectName(name);
  item->setCheckable(true);
  item->setChecked(checked);
  item->setEnabled(enabled);
  return item;
}

} // namespace

// The order of the calls matters. Tool tips, anchors and handlers dereference the controls, so
// those come first; BuildPopupMenu needs DGImage, BuildWindowItems needs PopupMenu1, and
// BuildMenuBar reuses buttons, popup items and window items. A new control has to be created
// before the first step that names it.
void TFLIMForm::BuildLayout() {
  setObjectName("FLIMForm");
  setWindowTitle("FLIM");
  auto *client = new QWidget(this);
  client->setObjectName("FLIMFormClient");
  client->setBackgroundRole(QPalette::Button);
  client->setAutoFillBackground(true);
  // The window takes ownership of the client widget and keeps it between menu bar and status line.
  // Controls parented to client use its coordinates, so adding those bars does not change their
  // numbers.
  setCentralWidget(client);
  // Where the classic face is missing, a narrow sans keeps the captions inside the fixed layout.
  QFont font;
  font.setFamilies({"MS Sans Serif", "Arial", "Liberation Sans"});
  font.setStyleHint(QFont::SansSerif);
  font.setStretch(QFont::SemiCondensed);
  // A size in pixels rather than points keeps the text in proportion to the pixel coordinates used
  // below, whatever the screen's resolution setting.
  font.setPixelSize(11);
  setFont(font);
  setGeometry(199, 180, 830, 488);
  // The minimum equals the starting size, which AnchorControls later passes on as its reference.
  // The window can thus only grow from the designed layout, never shrink below it and push
  // controls over each other.
  setMinimumSize(830, 488);

  Label5 = Caption(client, "Label5", "Experiment name", 33, 9);
  EdName = Field(client, "EdName", 145, 7, 165, 21);
  EdName->setText("FlimImage");
  BuildGroups(client);
  BuildImageAndPreview(client);
  BuildButtons(client);
  BuildStatusLine();
  SetToolTips();
  BuildPopupMenu();
  BuildWindowItems();
  BuildMenuBar();
  AnchorControls();
  AcceptFileDrops();
  OpenDialog1 = std::make_unique<flim::FileDialog>(dialogs_, flim::FileDialog::Kind::Open, "SDT File|*.sdt");
  // Filter strings alternate a label and a pattern, separated by bars: the eight parts here make
  // four choices, from "TXT File" with *.txt to "All File" with *.*.
  SaveDialog1 = std::make_unique<flim::FileDialog>(dialogs_, flim::FileDialog::Kind::Save,
                                                   "TXT File|*.txt|M file|*.m|Qor File|*.qor|All File|*.*");
  SaveImageDialog = std::make_unique<flim::FileDialog>(dialogs_, flim::FileDialog::Kind::Save,
                                                       "PNG image|*.png|TIFF intensity map|*.tif");
  // The data set, the exports and the pictures go to one folder, kept between runs.
  SaveDialog1->setFolderKey("exports");
  SaveImageDialog->setFolderKey("exports");
  ConnectHandlers();
}

// Children of a group box are placed relative to the box, not to the client area. Edit1 at 94, 23
// inside GroupBox1 at 7, 31 therefore appears at 101, 54 in the client; moving a box moves its
// content along.
void TFLIMForm::BuildGroups(QWidget *client) {
  GroupBox1 = Place(Make<QGroupBox>(client, "GroupBox1", "Data Set "), 7, 31, 321, 91);
  Label2 = Caption(GroupBox1, "Label2", "Sample File Name", 5, 29);
  Edit1 = Field(GroupBox1, "Edit1", 94, 23, 215, 24);
  Button1 = Button(GroupBox1, "Button1", "Load", 254, 58, 61, 23);
  CBConv = Place(Make<QCheckBox>(GroupBox1, "CBConv", "Convolution"), 31, 60, 97, 17);
  // The box starts unchecked as well as disabled, so LifetimeCalibration returns an empty choice
  // until it has been enabled and ticked.
  CBConv->setEnabled(false);
  CBBackg = Place(Make<QCheckBox>(GroupBox1, "CBBackg", "Background"), 137, 60, 97, 17);
  CBBackg->setEnabled(false);

  GBConv = Place(Make<QGroupBox>(client, "GBConv", "Scater/Reference"), 8, 123, 320, 117);
  Label1 = Caption(GBConv, "Label1", " File Name", 5, 29);
  EdRefName = Field(GBConv, "EdRefName", 64, 24, 243, 24);
  // Radio buttons with the same parent exclude each other in Qt without a group object. Neither is
  // checked here, so code reading them must handle a state in which no kind is chosen, as
  // LifetimeCalibration does.
  RBScat = Place(Make<QRadioButton>(GBConv, "RBScat", "Scatter"), 33, 55, 79, 22);
  RBRef = Place(Make<QRadioButton>(GBConv, "RBRef", "Reference"), 140, 53, 94, 22);
  Button2 = Button(GBConv, "Button2", "Load", 253, 52, 61, 23);
  Label3 = Caption(GBConv, "Label3", "Ref. Lifetime", 61, 91);
  Edit2 = Field(GBConv, "Edit2", 136, 85, 121, 24);
  LRefUnit = Caption(GBConv, "LRefUnit", "ns", 261, 91);
  // Disabling the box would grey its children anyway, but a child disabled by its own call stays
  // disabled when the box is enabled again. Code that opens the group must therefore enable these
  // controls one by one. The casts give the braced list a single element type, which the loop
  // needs to deduce it.
  for (QWidget *w :
       {static_cast<QWidget *>(GBConv), static_cast<QWidget *>(Label1), static_cast<QWidget *>(EdRefName),
        static_cast<QWidget *>(RBScat), static_cast<QWidget *>(RBRef), static_cast<QWidget *>(Button2),
        static_cast<QWidget *>(Edit2), static_cast<QWidget *>(LRefUnit)})
    w->setEnabled(false);
  // The lifetime row starts hidden, since it has a meaning only for a reference and no kind is
  // chosen yet.
  Label3->setVisible(false);
  Edit2->setVisible(false);
  LRefUnit->setVisible(false);

  GroupBox4 = Place(Make<QGroupBox>(client, "GroupBox4", "Background"), 8, 239, 320, 55);
  Label4 = Caption(GroupBox4, "Label4", " File Name", 5, 24);
  Edit3 = Field(GroupBox4, "Edit3", 59, 19, 190, 24);
  Button3 = Button(GroupBox4, "Button3", "Load", 253, 19, 61, 23);
  // Here the box itself stays enabled and just its three children are switched off, unlike GBConv
  // above, where the box is disabled too.
  Label4->setEnabled(false);
  Edit3->setEnabled(false);
  Button3->setEnabled(false);
}

// Creates the image grid, the decay preview and the read-outs around them. DGImage must exist
// before BuildPopupMenu attaches the menu to it.
void TFLIMForm::BuildImageAndPreview(QWidget *client) {
  DGImage = Place(Make<flim::DrawGrid>(client, "DGImage"), 341, 8, 388, 388);
  DGImage->SetColCount(64);
  DGImage->SetRowCount(64);
  DGImage->setEnabled(false);

  Label8 = Caption(client, "Label8", "Selected pixel coordintes:", 9, 296);
  Label6 = Caption(client, "Label6", "X:", 145, 296);
  // The value widths are chosen to fit between the captions: LX starts at 159 and is 40 wide, so
  // it ends at 199, just before the "Y:" caption at 201. A wider value would run under its
  // neighbour.
  LX = Value(client, "LX", 159, 295, 40);
  Label7 = Caption(client, "Label7", "Y:", 201, 296);
  LY = Value(client, "LY", 216, 295, 40);

  Chart1 = Place(Make<flim::Chart>(client, "Chart1"), 7, 313, 329, 130);
  // QMargins takes left, top, right and bottom, so 5 pixels remain above and to the right of the
  // plot and none on the other sides. The chart's inner layout has margins of its own, which the
  // next line removes as well.
  Chart1->chart()->setMargins(QMargins(0, 5, 5, 0));
  Chart1->chart()->layout()->setContentsMargins(0, 0, 0, 0);
  // The title names the previewed cell; in the window's small font it leaves the curve its room.
  Chart1->chart()->setTitleFont(font());
  // Ticks at round steps of at least 0.01 print as "#0.##" in general notation; counts print whole.
  Chart1->SetLabelFormats("%.10g", "%.10g");
  Chart1->SetAxisTitles("Time (ns)", "Counts");
  // Series1: the first series takes the first colour of the palette, red.
  Chart1->AddSeries();

  Label9 = Caption(client, "Label9", "Number of slected pixels:", 352, 416);
  LNum = Value(client, "LNum", 512, 414, 40);
  Label10 = Caption(client, "Label10", "Maximum Amplitude: ", 552, 416);
  LMaxInt = Value(client, "LMaxInt", 680, 414, 100);
  BuildIntensityBar(client);
}

// Makes the column at the right edge. A button added here also belongs in the right-anchored list
// of AnchorControls, or it stays in place and the growing grid runs under it.
void TFLIMForm::BuildButtons(QWidget *client) {
  BitBtn3 = Button(client, "BitBtn3", "ExportPixels", 739, 9, 75, 25);
  BitBtn4 = Button(client, "BitBtn4", "ExportRef", 739, 41, 75, 25);
  BitBtn5 = Button(client, "BitBtn5", "ExportBG", 739, 73, 75, 25);
  // The three exports start disabled. Their File menu items copy this state whenever that menu
  // opens, so enabling the button is enough to offer both.
  BitBtn3->setEnabled(false);
  BitBtn4->setEnabled(false);
  BitBtn5->setEnabled(false);
  BitBtn8 = Button(client, "BitBtn8", "ExportSumPix", 740, 115, 75, 25);
  BitBtn7 = Button(client, "BitBtn7", "UnSelect", 738, 169, 77, 26);
  BitBtn6 = Button(client, "BitBtn6", "Select", 738, 201, 77, 25);
  Label11 = Caption(client, "Label11", "Portion:", 753, 235);
  EdPortion = Field(client, "EdPortion", 738, 258, 77, 21);
  EdPortion->setText("0.7");
  BitBtn1 = Button(client, "BitBtn1", "Save", 738, 301, 77, 25);
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
  BitBtn1->setDefault(true);
  // The ampersand marks C as the mnemonic, which is where the Alt+C in the tool tip and in the
  // shortcut list comes from.
  BitBtn2 = Button(client, "BitBtn2", "&Close", 738, 333, 77, 25);
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
}

// Below the layout's area, which ends with the preview at 443.
void TFLIMForm::BuildStatusLine() {
  StatusCell = new QLabel(this);
  StatusCell->setObjectName("StatusCell");
  StatusSample = new QLabel(this);
  StatusSample->setObjectName("StatusSample");
  statusBar()->setObjectName("StatusLine");
  // The stretch factor of 1 gives StatusCell the width left over, and StatusSample sits at the
  // right end. A permanent widget also stays visible while the status bar shows a temporary
  // message, which hides ordinary ones.
  statusBar()->addWidget(StatusCell, 1);
  statusBar()->addPermanentWidget(StatusSample);
}

// Captions carry the same text as the value or field beside them, so hovering over either explains
// it. The table holds the pointers by value, so the controls must already have been created.
void TFLIMForm::SetToolTips() {
  const QString lifetime =
      QString("Lifetime of the reference in ns, as a number with your decimal separator, "
              "e.g. 2%11 or 3; \"Save\" asks for it while \"Reference\" is chosen")
          .arg(flim::DecimalSeparator());
  const std::pair<QWidget *, QString> tips[] = {
      {Label5, "The name of the experiment"},
      {EdName, "The name of the experiment, for your own notes"},
      {GroupBox1, "The sample: the measurement you pick pixels of"},
      {Label2, "The SDT file of the sample"},
      {Edit1, "The SDT file of the sample, as loaded"},
      {Button1, "Load the sample from an SDT file (or drop the file on the window)"},
      {CBConv, "Use a scatter or reference set: enables the group below, and \"Save\" checks it"},
      {CBBackg, "Use a background set: enables the group below, and \"Save\" checks it"},
      {GBConv, "The scatter or reference set, addressed with the sample's pixels"},
      {Label1, "The SDT file of the scatter or reference set"},
      {EdRefName, "The SDT file of the scatter or reference set, as loaded"},
      {RBScat, "The set is a scatter (instrument response) measurement"},
      {RBRef, "The set is a reference of known lifetime, typed below"},
      {Button2, "Load the scatter or reference set from an SDT file"},
      {Label3, lifetime},
      {Edit2, lifetime},
      {LRefUnit, lifetime},
      {GroupBox4, "The background set, addressed with the sample's pixels"},
      {Label4, "The SDT file of the background set"},
      {Edit3, "The SDT file of the background set, as loaded"},
      {Button3, "Load the background set from an SDT file"},
      {DGImage, "The image: click a pixel to select it and see its decay, Shift+click to see it only; "
                "right click for the view, zoom (Ctrl++, Ctrl+-, Ctrl+0), contrast and tools"},
      {Label8, "The pixel last clicked"},
      {Label6, "Column of the pixel last clicked, from 0 at the left"},
      {LX, "Column of the pixel last clicked, from 0 at the left"},
      {Label7, "Row of the pixel last clicked, from 0 at the top"},
      {LY, "Row of the pixel last clicked, from 0 at the top"},
      {Chart1,
       "Decay of the pixel last clicked: counts over time in ns; double click for a logarithmic axis"},
      {Label9, "How many pixels are selected"},
      {LNum, "How many pixels are selected"},
      {Label10, "The sample's largest intensity, in the display mode chosen (photons or peak counts)"},
      {LMaxInt, "The sample's largest intensity, in the display mode chosen (photons or peak counts)"},
      {BitBtn3, "Write the counts of every selected pixel, one line per pixel (replaces the file)"},
      {BitBtn4, "Add the summed reference decay of the selected pixels to a file (M file: MATLAB vector)"},
      {BitBtn5, "Add the summed background decay of the selected pixels to a file (M file: MATLAB vector)"},
      {BitBtn8, "Sum the decays of the selected pixels and show them in the trace window"},
      {BitBtn7, "Clear the selection"},
      {BitBtn6, "Select every pixel brighter than the portion below of the brightest one"},
      {Label11, "Portion of the brightest pixel's intensity, from 0 to 1, that \"Select\" takes"},
      {EdPortion, "Portion of the brightest pixel's intensity, from 0 to 1, that \"Select\" takes"},
      {BitBtn1, "Save the data set: image size, time axis in ns, the selected decays and the intensity "
                "map (Enter)"},
      {BitBtn2, "Close the workbench (Alt+C)"},
  };
  for (const auto &[control, tip] : tips) {
    control->setToolTip(tip);
    // The text is stored a second time as a property, so that the original wording can still be
    // read after the visible tip has been replaced.
    control->setProperty(flim::BaseToolTip, tip);
  }
}

// Holds two separate choices, the set on display and the way intensity is measured, starting with
// the sample and the number of photons. Reference and background start disabled. BuildMenuBar puts
// the same actions into the View menu, so no second set of check marks has to be kept in step.
void TFLIMForm::BuildPopupMenu() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  mSample = MenuItem(PopupMenu1, "mSample", "Sample", true, true);
  mRef = MenuItem(PopupMenu1, "mRef", "Scater", false, false);
  mBackg = MenuItem(PopupMenu1, "mBackg", "Bacground", false, false);
  N1 = PopupMenu1->addSeparator();
  N1->setObjectName("N1");
  mMaxCnt = MenuItem(PopupMenu1, "mMaxCnt", "Max counts", false, true);
  mIntegr = MenuItem(PopupMenu1, "mIntegr", "Number of photons", true, true);
  DGImage->SetPopupMenu(PopupMenu1);
}

namespace {

// Unlike MenuItem, this makes an action that the window owns, that is not checkable and that sits
// in no menu yet; the caller decides where it appears. An empty key list leaves it without a
// shortcut.
QAction *WindowItem(QWidget *window, const char *name, const QString &text,
                    const QList<QKeySequence> &keys = {}) {
  auto *item = new QAction(text, window);
  item->setObjectName(name);
  item->setShortcuts(keys);
  // The keys work anywhere in the window, not only while the menu is open.
  window->addAction(item);
  return item;
}

// Each gap needs its own separator object: adding an action to a menu that already has it moves it
// instead of showing it twice.
QAction *Separator(QObject *owner) {
  auto *separator = new QAction(owner);
  separator->setSeparator(true);
  return separator;
}

} // namespace

// PopupMenu1 holds the items of the layout; the window's own items join it below them each time it
// opens and leave once it has closed and run the chosen item.
void TFLIMForm::BuildWindowItems() {
  // Plus and equals share a key on many keyboards, with plus on the shifted level. Accepting
  // Ctrl+= as well lets the user zoom in without holding Shift.
  mZoomIn = WindowItem(this, "mZoomIn", "Zoom in",
                       {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  mZoomOut = WindowItem(this, "mZoomOut", "Zoom out", {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
  mZoomNormal = WindowItem(this, "mZoomNormal", "Normal size", {QKeySequence(Qt::CTRL | Qt::Key_0)});
  mZoomFit = WindowItem(this, "mZoomFit", "Fit");
  BuildContrastMenu();
  mFileInfo = WindowItem(this, "mFileInfo", "File information...");
  mSaveImage = WindowItem(this, "mSaveImage", "Save image...");
  FileInfoDialog = new flim::TextDialog(this);
  // Only the empty submenu is made here; FillBlockMenu fills it each time the popup menu is about
  // to open.
  mBlock = new QMenu("Block", this);
  mBlock->setObjectName("mBlock");
  BuildToolItems();
  BuildLifetimeItems();
  // The list fixes the order in the popup menu and stores plain pointers. The submenus and the
  // tool and lifetime items must therefore have been built above: a member read too early would
  // put an invalid pointer in the list. A submenu takes part through its menuAction.
  windowItems_ = {Separator(this),
                  mZoomIn,
                  mZoomOut,
                  mZoomNormal,
                  mZoomFit,
                  Separator(this),
                  mContrast->menuAction(),
                  mBlock->menuAction(),
                  Separator(this),
                  mFileInfo,
                  mSaveImage,
                  Separator(this),
                  mTool->menuAction(),
                  mUndoSelection,
                  mRedoSelection,
                  mOutline,
                  mSaveRegions,
                  mLoadRegions,
                  Separator(this),
                  mPictureIntensity,
                  mPicturePhase,
                  mPictureModulation,
                  mPictureMeanArrival,
                  mPhasor};
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
    mFileInfo->setEnabled(!ViewedFile().isEmpty());
    flim::RunHandler([this] { FillBlockMenu(); });
    // If the menu opens again before the delayed removal below has run, the items are still in it.
    // Adding them again just moves them to the end in the same order, so no duplicates appear.
    PopupMenu1->addActions(windowItems_);
  });
  // The menu announces that it is hiding before the chosen action has been triggered. Queuing the
  // removal lets that action run from a complete menu; the items are taken out once control is
  // back in the event loop.
  connect(PopupMenu1, &QMenu::aboutToHide, this, [this] {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // The menu may have been opened again between the queuing and this call. Its items are
          // then in use, and the next hide queues a new removal.
          if (PopupMenu1->isVisible())
            return;
          for (QAction *item : windowItems_)
            PopupMenu1->removeAction(item);
        },
        Qt::QueuedConnection);
  });
}

namespace {

// A menu bar item that presses a button of the layout, so that both run one handler; it is offered
// while the button is.
QAction *ButtonItem(QMenu *menu, const char *name, const QString &text, QPushButton *button,
                    const QKeySequence &key = {}) {
  QAction *item = menu->addAction(text);
  item->setObjectName(name);
  item->setShortcut(key);
  // click() does nothing on a disabled button, so an item whose enabled state is out of date
  // cannot start the handler. With the button as context, the connection ends when the button is
  // destroyed.
  QObject::connect(item, &QAction::triggered, button, [button] { button->click(); });
  QObject::connect(menu, &QMenu::aboutToShow, item,
                   [item, button] { item->setEnabled(button->isEnabled()); });
  return item;
}

// This is fixed text, not derived from the actions. A key changed in one of the Build methods has
// to be changed here by hand, or the help shows the old one.
const char *const ShortcutsText = "Ctrl+O      Open a sample\n"
                                  "Ctrl+S      Save the data set\n"
                                  "Enter       Save the data set (the default button)\n"
                                  "Alt+C       Close the workbench\n"
                                  "Ctrl+Q      Quit\n"
                                  "Ctrl++      Zoom in (also Ctrl+=)\n"
                                  "Ctrl+-      Zoom out\n"
                                  "Ctrl+0      Normal size\n"
                                  "Ctrl+Z      Undo selection\n"
                                  "Ctrl+Y      Redo selection (also Ctrl+Shift+Z)\n"
                                  "[ and ]     Brush size\n"
                                  "Enter       Close a polygon;  Escape  drop a shape\n"
                                  "Shift+click Show a pixel's decay without selecting it\n"
                                  "F1          This list\n";

} // namespace

// Above the layout, which keeps its places within the client area below it.
void TFLIMForm::BuildMenuBar() {
  // menuBar() creates the bar on its first call. Much of what follows reuses existing objects:
  // mSaveImage, mZoomFit and the popup items appear here as the same actions, not as copies.
  menuBar()->setObjectName("MainMenu");
  mFileMenu = menuBar()->addMenu("&File");
  mFileMenu->setObjectName("mFileMenu");
  mOpenSample = ButtonItem(mFileMenu, "mOpenSample", "Open sample...", Button1, QKeySequence::Open);
  mOpenRecent = mFileMenu->addMenu("Open &recent");
  mOpenRecent->setObjectName("mOpenRecent");
  // The parent only settles who deletes the submenu; it does not insert it into mOpenRecent. Both
  // submenus still have to be added to show up there.
  mRecentReference = new QMenu("Scatter/reference", mOpenRecent);
  mRecentReference->setObjectName("mRecentReference");
  mRecentBackground = new QMenu("Background", mOpenRecent);
  mRecentBackground->setObjectName("mRecentBackground");
  // A QMenu does not show the tool tips of its actions unless this is switched on.
  for (QMenu *menu : {mOpenRecent, mRecentReference, mRecentBackground})
    menu->setToolTipsVisible(true);
  mOpenRecent->menuAction()->setToolTip(
      "Load one of the ten files loaded last: samples here, the other sets in their submenus");
  mRecentReference->menuAction()->setToolTip(
      "The scatter or reference sets loaded last, offered while their group's Load is");
  mRecentBackground->menuAction()->setToolTip(
      "The background sets loaded last, offered while their group's Load is");
  // The list is rebuilt at each opening, so files loaded since the last time appear without the
  // load code having to touch the menu.
  connect(mOpenRecent, &QMenu::aboutToShow, this, [this] { flim::RunHandler([this] { FillRecentMenu(); }); });
  mSaveDataSet = ButtonItem(mFileMenu, "mSaveDataSet", "Save data set...", BitBtn1, QKeySequence::Save);
  mFileMenu->addSeparator();
  mExportPixels = ButtonItem(mFileMenu, "mExportPixels", "Export selected pixels...", BitBtn3);
  mExportRef = ButtonItem(mFileMenu, "mExportRef", "Export reference sums...", BitBtn4);
  mExportBG = ButtonItem(mFileMenu, "mExportBG", "Export background sums...", BitBtn5);
  mFileMenu->addAction(mSaveImage);
  mFileMenu->addSeparator();
  // Quit presses the Close button, whose handler calls close(), so both ways out pass through the
  // window's normal closing.
  mQuit = ButtonItem(mFileMenu, "mQuit", "Quit", BitBtn2, QKeySequence(Qt::CTRL | Qt::Key_Q));
  mViewMenu = menuBar()->addMenu("&View");
  mViewMenu->setObjectName("mViewMenu");
  mViewMenu->addActions(
      {mSample, mRef, mBackg, Separator(this), mMaxCnt, mIntegr, Separator(this), mZoomFit});
  mHelpMenu = menuBar()->addMenu("&Help");
  mHelpMenu->setObjectName("mHelpMenu");
  // One dialog serves both help items; each handler passes its own title and text when it shows
  // it.
  HelpDialog = new flim::TextDialog(this);
  mShortcuts = WindowItem(this, "mShortcuts", "Keyboard shortcuts", {QKeySequence(Qt::Key_F1)});
  mAbout = WindowItem(this, "mAbout", "About FLIM Workbench");
  mHelpMenu->addActions({mShortcuts, mAbout});
  connect(mShortcuts, &QAction::triggered, this,
          [this] { HelpDialog->Show("Keyboard shortcuts", ShortcutsText); });
  connect(mAbout, &QAction::triggered, this, [this] {
    // QStringLiteral works on literals at compile time, so FLIM_VERSION has to be a macro that
    // expands to a quoted string, not a variable.
    HelpDialog->Show("About FLIM Workbench",
                     "FLIM Workbench " + QStringLiteral(FLIM_VERSION) +
                         "\nA workbench for fluorescence lifetime images in SDT files.\n"
                         "Licence: GPL-3.0-or-later");
  });
}

// The drawing tools of the grid, undo and redo of selection steps, and regions in files.
void TFLIMForm::BuildToolItems() {
  mTool = new QMenu("Tool", this);
  mTool->setObjectName("mTool");
  // An action group is exclusive by default, so checking one tool unchecks the previous one and
  // exactly one is active, Pick at the start.
  auto *group = new QActionGroup(mTool);
  const std::pair<const char *, const char *> tools[] = {
      {"mToolPick", "Pick"},       {"mToolRectangle", "Rectangle"}, {"mToolEllipse", "Ellipse"},
      {"mToolPolygon", "Polygon"}, {"mToolLasso", "Lasso"},         {"mToolBrush", "Brush"}};
  // The string_view makes this a comparison of characters; comparing two const char pointers with
  // == would compare addresses.
  for (const auto &[name, text] : tools)
    group->addAction(MenuItem(mTool, name, text, std::string_view(name) == "mToolPick", true));
  mUndoSelection = WindowItem(this, "mUndoSelection", "Undo selection", {QKeySequence(Qt::CTRL | Qt::Key_Z)});
  // Both common redo keys are accepted. The first in the list, Ctrl+Shift+Z, is the primary one,
  // which the menu displays.
  mRedoSelection =
      WindowItem(this, "mRedoSelection", "Redo selection",
                 {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  mOutline = WindowItem(this, "mOutline", "Outline selection");
  // The outline is an independent switch, so it stays out of the tool group and can be on with any
  // tool.
  mOutline->setCheckable(true);
  mSaveRegions = WindowItem(this, "mSaveRegions", "Save selection as regions...");
  mLoadRegions = WindowItem(this, "mLoadRegions", "Load regions...");
  RegionsDialog = std::make_unique<flim::FileDialog>(dialogs_, flim::FileDialog::Kind::Save,
                                                     "GeoJSON file|*.geojson|All File|*.*");
}

void TFLIMForm::BuildContrastMenu() {
  mContrast = new QMenu("Contrast", this);
  mContrast->setObjectName("mContrast");
  // The group supplies the exclusiveness only; the menu supplies the place and the owner. A
  // further mode needs an entry here and one in the contrasts table of ConnectHandlers, which
  // pairs the item with its value.
  auto *group = new QActionGroup(mContrast);
  mFullRange = MenuItem(mContrast, "mFullRange", "Full range", true, true);
  mSaturated = MenuItem(mContrast, "mSaturated", "Brightest 0.5 % saturated", false, true);
  mSquareRoot = MenuItem(mContrast, "mSquareRoot", "Square root", false, true);
  for (QAction *item : {mFullRange, mSaturated, mSquareRoot})
    group->addAction(item);
}

// A larger window gives the grid its extra width and height and the preview its extra height; the
// buttons keep to the right edge and the counts below the grid to the bottom.
void TFLIMForm::AnchorControls() {
  using flim::Anchor;
  // The current size is the reference for later growth, so this has to run while the window still
  // has the size its coordinates were written for. At 930 by 588, for example, 100 pixels more
  // each way, the grid grows from 388 to 488 in both directions, the preview from 130 to 230 in
  // height, and a button at 738 moves to 838. Controls not added here keep their place at the top
  // left.
  auto *anchors = new flim::Anchors(this, size());
  anchors->Add(DGImage, Anchor::StretchWidth | Anchor::StretchHeight);
  anchors->Add(Chart1, Anchor::StretchHeight);
  anchors->Add(IntensityBar, Anchor::Bottom | Anchor::StretchWidth);
  // The labels share one rule but the buttons' list below mixes several widget types, so the
  // element type is written out for the compiler to convert the pointers.
  for (QWidget *w : std::initializer_list<QWidget *>{Label9, LNum, Label10, LMaxInt})
    anchors->Add(w, Anchor::Bottom);
  for (QWidget *w : std::initializer_list<QWidget *>{BitBtn3, BitBtn4, BitBtn5, BitBtn8, BitBtn7, BitBtn6,
                                                     Label11, EdPortion, BitBtn1, BitBtn2})
    anchors->Add(w, Anchor::Right);
}

// Buttons and actions are connected through clicked and triggered, which report a user's action or
// click() but not a setChecked or setEnabled made by code. Handlers can therefore correct check
// marks without calling each other in a circle.
void TFLIMForm::ConnectHandlers() {
  using flim::Connect;
  Connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  Connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  Connect(CBConv, &QCheckBox::clicked, this, [this] { CBConvClick(); });
  Connect(CBBackg, &QCheckBox::clicked, this, [this] { CBBackgClick(); });
  Connect(RBScat, &QRadioButton::clicked, this, [this] { RBScatClick(); });
  Connect(RBRef, &QRadioButton::clicked, this, [this] { RBRefClick(); });
  Connect(mSample, &QAction::triggered, this, [this] { mSampleClick(); });
  Connect(mRef, &QAction::triggered, this, [this] { mRefClick(); });
  Connect(mBackg, &QAction::triggered, this, [this] { mBackgClick(); });
  Connect(mMaxCnt, &QAction::triggered, this, [this] { mMaxCntClick(); });
  Connect(mIntegr, &QAction::triggered, this, [this] { mIntegrClick(); });
  Connect(Chart1, &flim::Chart::doubleClicked, this, [this] { Chart1DblClick(); });
  Connect(mZoomIn, &QAction::triggered, this, [this] { mZoomInClick(); });
  Connect(mZoomOut, &QAction::triggered, this, [this] { mZoomOutClick(); });
  Connect(mZoomNormal, &QAction::triggered, this, [this] { mZoomNormalClick(); });
  Connect(mZoomFit, &QAction::triggered, this, [this] { mZoomFitClick(); });
  Connect(mFileInfo, &QAction::triggered, this, [this] { mFileInfoClick(); });
  Connect(mSaveImage, &QAction::triggered, this, [this] { mSaveImageClick(); });
  ConnectToolHandlers();
  // This adds further handlers to CBConv, RBScat and RBRef. Qt runs the handlers of a signal in
  // the order they were connected, so the call stays below theirs to let the form update itself
  // before lifetimes are requested.
  ConnectLifetimeHandlers();
  const std::pair<QAction *, flim::Contrast> contrasts[] = {{mFullRange, flim::Contrast::FullRange},
                                                            {mSaturated, flim::Contrast::Saturated},
                                                            {mSquareRoot, flim::Contrast::SquareRoot}};
  for (const auto &[item, contrast] : contrasts)
    Connect(item, &QAction::triggered, this, [this, contrast] { mContrastClick(contrast); });
  Connect(DGImage, &flim::DrawGrid::cellsRefreshing, this, [this] { PrepareContrast(); });
  Connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  Connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  Connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  Connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
  Connect(BitBtn8, &QPushButton::clicked, this, [this] { BitBtn8Click(); });
  Connect(BitBtn7, &QPushButton::clicked, this, [this] { BitBtn7Click(); });
  Connect(BitBtn6, &QPushButton::clicked, this, [this] { BitBtn6Click(); });
  Connect(BitBtn2, &QPushButton::clicked, this, [this] { close(); });
  // Painting asks for rows of cells; a plain try block keeps it free of a wrapper per row.
  DGImage->SetDrawCells([this](int column, int row, int count, flim::ColourValue *colours) {
    try {
      DGImageDrawCell(column, row, count, colours);
    } catch (const std::exception &error) {
      flim::ReportException(error);
    }
  });
  // The verdict goes back to the grid through canSelect. The inner lambda captures by reference,
  // so the handler writes straight into the grid's variable.
  DGImage->SetSelectCell([this](int column, int row, bool &canSelect) {
    flim::RunHandler([&] { DGImageSelectCell(column, row, canSelect); });
  });
  Connect(DGImage, &flim::DrawGrid::cellHovered, this,
          [this](int column, int row) { DGImageHoverCell(column, row); });
  Connect(DGImage, &flim::DrawGrid::cellPeeked, this,
          [this](int column, int row) { DGImagePeekCell(column, row); });
}
