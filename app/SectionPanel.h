// A tool panel of collapsible sections, each with clickable items (caption and
// glyph) and an optional area for further controls.
#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace vev {

class TSectionPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TSectionPanel(QWidget* Parent = nullptr);

  // Adds a section; Visible false makes a blank strip of Height pixels (no caption).
  int AddSection(const QString& Caption, bool Visible = true, int Height = 0);
  int AddItem(int Section, const QString& Caption, const QIcon& Glyph = QIcon(),
              bool Enabled = true);
  // The area below a section's items, for further controls (fixed height).
  QWidget* SectionArea(int Section, int Height);

  void SetItemEnabled(int Section, int Item, bool Enabled);
  bool ItemEnabled(int Section, int Item) const;
  QToolButton* ItemButton(int Section, int Item) const;
  void SetExpanded(int Section, bool Expanded);
  bool Expanded(int Section) const;
  int SectionCount() const { return static_cast<int>(FSections.size()); }

 signals:
  void ItemClick(int Section, int Item);

 private:
  struct TSection {
    QToolButton* Header = nullptr;
    QWidget* Body = nullptr;
    QVBoxLayout* BodyLayout = nullptr;
    std::vector<QToolButton*> Items;
    QWidget* Area = nullptr;
  };
  QVBoxLayout* FLayout;
  std::vector<TSection> FSections;
};

}  // namespace vev
