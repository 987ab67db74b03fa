#pragma once

#include "data/FlimImage.h"
#include "view/Colour.h"
#include "workbench/WorkbenchState.h"

#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QRadioButton;
class TFtrace;
class TPhasorForm;

namespace flim {
enum class RecentKind;
class Chart;
class ColourBarStrip;
class DrawGrid;
class FileDialog;
class IDialogs;
class LifetimeJobs;
class TextDialog;
} // namespace flim

// The main window. It is the workbench state that both windows work on (the state and its rules live
// in the workbench layer; the window only translates between its controls and those calls and follows
// the state's changes). Its handlers are split by concern into the FLIMForm_*.cpp files: loads and
// options here, painting and selection in _view, the exports in _export, the summed trace in _trace,
// and the window's own additions (blocks, contrast, drop, picture, status, zoom) each in its own.
class TFLIMForm : public QMainWindow, public flim::WorkbenchState {
  Q_OBJECT
public:
  explicit TFLIMForm(flim::IDialogs &dialogs, QWidget *parent = nullptr);
  ~TFLIMForm() override;

  // The trace window, made at start-up right after this one; shown by "ExportSumPix".
  TFtrace *Ftrace = nullptr;

  // Load commands
  void Button1Click();
  void Button2Click();
  void Button3Click();
  // File > "Open recent": the lists as kept now, each offered while its Load button is.
  void FillRecentMenu();
  // A recent file loads as its Load would after the dialog; one that is gone leaves the list.
  void OpenRecent(flim::RecentKind kind, const QString &fileName);
  // Options, view menu and preview axis
  void CBConvClick();
  void CBBackgClick();
  void RBScatClick();
  void RBRefClick();
  void mSampleClick();
  void mRefClick();
  void mBackgClick();
  void Chart1DblClick();
  // Painting, display modes and selection (FLIMForm_view.cpp)
  // Colours count cells of a row from column on, as the grid asks for them.
  void DGImageDrawCell(int column, int row, int count, flim::ColourValue *colours);
  void DGImageSelectCell(int column, int row, bool &canSelect);
  // A Shift-click: the cell's decay in the preview, and nothing else changes.
  void DGImagePeekCell(int column, int row);
  // The mouse over a cell (column -1: over none): its place and intensity in the status line.
  void DGImageHoverCell(int column, int row);
  void mMaxCntClick();
  void mIntegrClick();
  void BitBtn6Click();
  void BitBtn7Click();
  // Contrast of the grid, display only (FLIMForm_contrast.cpp)
  void mContrastClick(flim::Contrast contrast);
  // "Save image...": the grid's picture as PNG or the intensity map as TIFF (FLIMForm_picture.cpp)
  void mSaveImageClick();
  // The texts at the top and bottom of the intensity picture's colour bar, none while it shows none.
  std::optional<std::pair<QString, QString>> IntensityScaleTexts() const;
  // The Block submenu: another data block of the viewed set's file (FLIMForm_blocks.cpp)
  void mBlockClick(int block);
  // Drawing tools, undo and regions (FLIMForm_tools.cpp)
  enum class Tool { Pick, Rectangle, Ellipse, Polygon, Lasso, Brush };
  void mToolClick(Tool tool);
  void mUndoSelectionClick();
  void mRedoSelectionClick();
  void mOutlineClick();
  void mSaveRegionsClick();
  void mLoadRegionsClick();
  Tool tool() const { return tool_; }
  int brushRadius() const { return brushRadius_; }
  // Lifetimes (FLIMForm_lifetimes.cpp): the phasor window, the Picture group and their analysis.
  void mPhasorClick();
  void mPictureClick(flim::Picture picture);
  // The scatter or reference set the main window's options name, with a note where its lifetime
  // field does not convert (then no calibration).
  struct LifetimeCalibrationChoice {
    std::optional<flim::CalibrationSet> set;
    std::string note;
  };
  LifetimeCalibrationChoice LifetimeCalibration() const;
  // Computes the lifetimes anew off the user-interface thread when anything shows them.
  void RequestLifetimes();
  bool LifetimesWanted() const;
  // LNum and the grid after the selection changed.
  void ShowSelectionChange();
  // What is loaded (FLIMForm_status.cpp)
  void mFileInfoClick();
  // Zoom of the grid (FLIMForm_zoom.cpp)
  void mZoomInClick();
  void mZoomOutClick();
  void mZoomNormalClick();
  void mZoomFitClick();
  // The sample Load, before the grid takes the new sample's size: a sample of another size opens at
  // "Fit" unless it is whole in view at the present zoom.
  void FitNewSize();
  // The grid's zoom in StatusZoom, from the first zoom or sample on.
  void FollowZoom();
  QLabel *StatusZoom = nullptr;
  // Exports (FLIMForm_export.cpp)
  void BitBtn1Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  // Summed trace (FLIMForm_trace.cpp)
  void BitBtn8Click();

  // Controls, named as in the layout (each also carries its name as objectName).
  QLabel *Label5 = nullptr;
  QLineEdit *EdName = nullptr;
  QGroupBox *GroupBox1 = nullptr;
  QLabel *Label2 = nullptr;
  QLineEdit *Edit1 = nullptr;
  QPushButton *Button1 = nullptr;
  QCheckBox *CBConv = nullptr;
  QCheckBox *CBBackg = nullptr;
  QGroupBox *GBConv = nullptr;
  QLabel *Label1 = nullptr;
  QLineEdit *EdRefName = nullptr;
  QRadioButton *RBScat = nullptr;
  QRadioButton *RBRef = nullptr;
  QPushButton *Button2 = nullptr;
  QLabel *Label3 = nullptr;
  QLineEdit *Edit2 = nullptr;
  QLabel *LRefUnit = nullptr; // "ns" beside the lifetime field
  QGroupBox *GroupBox4 = nullptr;
  QLabel *Label4 = nullptr;
  QLineEdit *Edit3 = nullptr;
  QPushButton *Button3 = nullptr;
  flim::DrawGrid *DGImage = nullptr;
  QLabel *Label8 = nullptr;
  QLabel *Label6 = nullptr;
  QLabel *LX = nullptr;
  QLabel *Label7 = nullptr;
  QLabel *LY = nullptr;
  flim::Chart *Chart1 = nullptr;
  QLabel *Label9 = nullptr;
  QLabel *LNum = nullptr;
  QLabel *Label10 = nullptr;
  QLabel *LMaxInt = nullptr;
  flim::ColourBarStrip *IntensityBar = nullptr;
  QPushButton *BitBtn3 = nullptr;
  QPushButton *BitBtn4 = nullptr;
  QPushButton *BitBtn5 = nullptr;
  QPushButton *BitBtn8 = nullptr;
  QPushButton *BitBtn7 = nullptr;
  QPushButton *BitBtn6 = nullptr;
  QLabel *Label11 = nullptr;
  QLineEdit *EdPortion = nullptr;
  QPushButton *BitBtn1 = nullptr;
  QPushButton *BitBtn2 = nullptr;
  QMenu *PopupMenu1 = nullptr;
  // The status line below the layout: the cell under the mouse, and what is loaded.
  QLabel *StatusCell = nullptr;
  QLabel *StatusSample = nullptr;
  QAction *mSample = nullptr;
  QAction *mRef = nullptr;
  QAction *mBackg = nullptr;
  QAction *N1 = nullptr;
  QAction *mMaxCnt = nullptr;
  QAction *mIntegr = nullptr;
  // The window's own pop-up items, shown below those of PopupMenu1 while it is open.
  QAction *mZoomIn = nullptr;
  QAction *mZoomOut = nullptr;
  QAction *mZoomNormal = nullptr;
  QAction *mZoomFit = nullptr;
  QMenu *mContrast = nullptr;
  QAction *mFullRange = nullptr;
  QAction *mSaturated = nullptr;
  QAction *mSquareRoot = nullptr;
  QMenu *mBlock = nullptr;
  QAction *mFileInfo = nullptr;
  QAction *mSaveImage = nullptr;
  QMenu *mTool = nullptr;
  QAction *mUndoSelection = nullptr;
  QAction *mRedoSelection = nullptr;
  QAction *mOutline = nullptr;
  QAction *mSaveRegions = nullptr;
  QAction *mLoadRegions = nullptr;
  QAction *mPhasor = nullptr;
  QAction *mPictureIntensity = nullptr;
  QAction *mPicturePhase = nullptr;
  QAction *mPictureModulation = nullptr;
  QAction *mPictureMeanArrival = nullptr;
  TPhasorForm *PhasorForm = nullptr;
  flim::LifetimeJobs *LifetimeJobs = nullptr;
  flim::TextDialog *FileInfoDialog = nullptr;
  // The menu bar above the layout: its items run the buttons' and the pop-up's own commands.
  QMenu *mFileMenu = nullptr;
  QMenu *mViewMenu = nullptr;
  QMenu *mHelpMenu = nullptr;
  QAction *mOpenSample = nullptr;
  QMenu *mOpenRecent = nullptr;
  QMenu *mRecentReference = nullptr;
  QMenu *mRecentBackground = nullptr;
  QAction *mSaveDataSet = nullptr;
  QAction *mExportPixels = nullptr;
  QAction *mExportRef = nullptr;
  QAction *mExportBG = nullptr;
  QAction *mQuit = nullptr;
  QAction *mShortcuts = nullptr;
  QAction *mAbout = nullptr;
  flim::TextDialog *HelpDialog = nullptr;
  std::unique_ptr<flim::FileDialog> OpenDialog1;
  std::unique_ptr<flim::FileDialog> SaveDialog1;
  std::unique_ptr<flim::FileDialog> SaveImageDialog;
  std::unique_ptr<flim::FileDialog> RegionsDialog;

  flim::IDialogs &dialogs() const { return dialogs_; }

  // How long a Load runs before it shows its progress, a busy cursor and a way to cancel.
  std::chrono::milliseconds loadFeedbackDelay{500};

protected:
  // An SDT file dropped on the window loads as the sample (FLIMForm_drop.cpp).
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  // The edit fields would take a dropped file's name as text: the window takes the drop instead.
  bool eventFilter(QObject *watched, QEvent *event) override;
  // Enter presses the focused button, or the default button "Save" anywhere else.
  void keyPressEvent(QKeyEvent *event) override;
  // Closing the main window ends the program, also while the trace window is open.
  void closeEvent(QCloseEvent *event) override;

private:
  void BuildLayout();
  void BuildGroups(QWidget *client);
  void BuildImageAndPreview(QWidget *client);
  void BuildButtons(QWidget *client);
  void BuildStatusLine();
  void BuildMenuBar();
  // What each control does, its units and keys, shown when the mouse rests on it.
  void SetToolTips();
  void BuildPopupMenu();
  void BuildWindowItems();
  void BuildContrastMenu();
  void BuildToolItems();
  void ConnectToolHandlers();
  // A shape being drawn: its points in image coordinates, how it meets the selection.
  void ShapePressed(QPointF at, Qt::KeyboardModifiers modifiers);
  void ShapeMoved(QPointF at);
  void ShapeReleased(QPointF at);
  void FinishShape();
  // The key of a drawing tool (Enter closes a polygon, Escape drops a shape, [ and ] size the brush);
  // false when it is no tool's.
  bool ToolKey(int key);
  void PaintOverlay(QPainter &painter, const QRect &cells) const;
  // The colour bar of a lifetime picture, with its range in ns, at the viewport's right edge.
  void PaintLifetimeScale(QPainter &painter) const;
  // Below the grid, the colour bar of the intensity picture with its range in the display mode's counts.
  void BuildIntensityBar(QWidget *client);
  void BuildLifetimeItems();
  void ConnectLifetimeHandlers();
  // Colours of the lifetime picture and the cursors' tint over count cells from index first.
  void LifetimeColours(std::size_t first, int count, flim::ColourValue *colours) const;
  // The hover text's lifetimes of a pixel, empty without lifetimes.
  QString LifetimeHover(std::size_t pixel) const;
  void AnchorControls();
  void ConnectHandlers();
  using LoadOutcome = flim::LoadOutcome;
  // Reads block `block` of a file into the set of role, with the feedback of a long load: the file is
  // read on another thread while a modal progress dialog keeps both windows painting.
  LoadOutcome LoadFile(flim::SetRole role, const QString &fileName, int block, bool keepSelection = false);
  // The box of a refused Load, with the reader's reason as its detail.
  void ReportRefusal(const CFlimImage &set);
  // Check marks and enabled states follow the state (never the other way round).
  void FollowState(flim::StateChange change);
  // The sample Load before its dialog, and after it with the name the dialog holds.
  void PrepareSampleLoad();
  void LoadSampleFile();
  // The three Loads after their dialog, for a block of the file.
  void LoadSample(const QString &fileName, int block, bool keepSelection);
  LoadOutcome LoadReference(const QString &fileName, int block);
  LoadOutcome LoadBackground(const QString &fileName, int block);
  // The reference and background Loads once a file is chosen, by their dialog or the recent files: the
  // name in the group's field, back to the old one when the load is cancelled.
  void OpenReferenceFile(const QString &fileName);
  void OpenBackgroundFile(const QString &fileName);
  void AcceptFileDrops();
  // The sample's file, size, time scale, block and photons in the status line and the caption.
  void ShowLoadedSample();
  // A scatter, reference or background set that "Save" would refuse beside the sample: both sizes in
  // its file field's tooltip, and when tell, in the status line as it loads.
  void FlagSetSize(flim::SetRole role, bool tell);
  // Pixels first .. first + count - 1 of the set the grid shows, in the contrast chosen: the colours of
  // those that are not selected and have an intensity replace the map's.
  void ContrastColours(const CFlimImage &set, const std::vector<std::uint8_t> *mask, std::size_t first,
                       int count, flim::ColourValue *colours) const;
  // Before the grid asks for all its cells: the level at which "Brightest 0.5 % saturated" saturates.
  void PrepareContrast();
  // The lines of the Block submenu for the viewed set's file.
  void FillBlockMenu();
  // The set the grid shows.
  const CFlimImage &ViewedSet() const;
  // The file of the set the grid shows, empty while it has none, and the block the set holds.
  QString ViewedFile(int *block = nullptr) const;
  // The decay of a cell in the preview, titled with whose it is: file, block, column and row.
  void ShowPreview(int column, int row);
  // After a Load of the set the preview's curve came from, its title says the curve is older.
  void MarkPreviewEarlier(flim::SetRole loaded);

  flim::IDialogs &dialogs_;
  // The set whose curve the preview shows, none while it shows none.
  std::optional<flim::SetRole> previewRole_;
  // The last file name of each command that shares SaveDialog1.
  QString saveName_;
  QString pixelsName_;
  QString referenceName_;
  QString backgroundName_;
  QList<QAction *> windowItems_;
  std::int32_t saturationLevel_ = 0;
  flim::IntensityMode modeBeforeLoad_ = flim::IntensityMode::Sum;
  // What the lifetimes in the workbench were computed from, and a count of set loads, so that a picture
  // switch or a reopened phasor window does not compute them again.
  std::string lifetimeInputs_;
  int setLoads_ = 0;
  Tool tool_ = Tool::Pick;
  int brushRadius_ = 3;
  bool shaping_ = false;
  flim::Combine shapeCombine_ = flim::Combine::Replace;
  std::vector<QPointF> shapePoints_;
  QPointF shapeEnd_;
  // The blocks of the files listed in the Block submenu, by file name, until a set loads from it again.
  std::map<QString, std::vector<flim::SdtBlockInfo>> blockLists_;
};
