#pragma once
// Small pieces the forms need that Qt Widgets lacks: a flow layout, a call-out pop-up, a group box that
// folds (its state kept per qualifier in the user's settings) and colour icons. Sizes are logical pixels.
#include "host/ui/UiExport.h"

#include <QFrame>
#include <QIcon>
#include <QLayout>
#include <QList>
#include <QWidget>

class QToolButton;
class TSettingsStore;

// Lays its items out left to right and wraps them into the next line when the width is used up.
class NWM_UI_EXPORT TFlowLayout : public QLayout {
public:
  explicit TFlowLayout(QWidget* AParent = nullptr, int ASpacing = 6);
  ~TFlowLayout() override;

  void addItem(QLayoutItem* AItem) override;
  // Places AWidget at AIndex among the items (at the end when past them).
  void InsertWidget(int AIndex, QWidget* AWidget);
  int count() const override { return int(FItems.size()); }
  QLayoutItem* itemAt(int AIndex) const override { return FItems.value(AIndex); }
  QLayoutItem* takeAt(int AIndex) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int AWidth) const override { return DoLayout(QRect(0, 0, AWidth, 0), true); }
  QSize minimumSize() const override;
  QSize sizeHint() const override { return minimumSize(); }
  void setGeometry(const QRect& ARect) override;

private:
  int DoLayout(const QRect& ARect, bool ATestOnly) const;
  QList<QLayoutItem*> FItems;
  int FSpacing;
};

// A window that points out something beside a widget: it closes on Esc or a click outside it, and stays
// open while a dialog opened from it (a window it is the parent of) is used.
class NWM_UI_EXPORT TCallOutPopup : public QFrame {
  Q_OBJECT
public:
  explicit TCallOutPopup(QWidget* AParent = nullptr);
  ~TCallOutPopup() override;
  // Shows it below AAnchor (or at the cursor without one).
  void ShowAt(QWidget* AAnchor);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private:
  bool IsOwnWindow(QWidget* AWidget) const;
};

// A group box whose content folds away under its title; with a qualifier and a settings store its state
// is kept for the user and read back.
class NWM_UI_EXPORT TFoldableGroupBox : public QWidget {
  Q_OBJECT
  // The title as a property, so it can name its text by key (SetTextKey(box, key, "title")).
  Q_PROPERTY(QString title READ Title WRITE SetTitle)
public:
  explicit TFoldableGroupBox(const QString& ATitle, QWidget* AParent = nullptr);
  QWidget* Content() const { return FContent; }
  bool Folded() const { return FFolded; }
  void SetFolded(bool AFolded);
  void SetTitle(const QString& ATitle);
  QString Title() const;
  // Reads the state stored under the qualifier, and stores it with every change from then on.
  void SetStateStore(TSettingsStore* AStore, const QString& AQualifier);

Q_SIGNALS:
  void FoldedChanged(bool AFolded);

private:
  QToolButton* FHeader;
  QWidget* FContent;
  bool FFolded = false;
  TSettingsStore* FStore = nullptr;
  QString FQualifier;
};

// A square icon of the colour with a thin darker border (for colour choices and legends).
NWM_UI_EXPORT QIcon ColourIcon(const QColor& AColour, int ASize = 16);
