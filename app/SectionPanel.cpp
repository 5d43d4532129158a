/*
 * Builds a vertical panel of collapsible sections on one layout: each section is a checkable
 * header button over a body widget holding its item buttons and an optional area for other
 * controls. Sections and items are addressed by the indices AddSection and AddItem return, counted
 * from 0 in the order added; an unknown index throws std::out_of_range from vector::at. Item
 * clicks leave as ItemClick(Section, Item), and header toggles go through SetExpanded.
 */
#include "app/SectionPanel.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace vev {

namespace {
constexpr int kHeaderHeight = 22;
constexpr int kItemHeight = 20;
}  // namespace

TSectionPanel::TSectionPanel(QWidget* Parent) : QWidget(Parent), FLayout(new QVBoxLayout(this)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  FLayout->setSpacing(0);
  // The stretch stays last; every section is inserted just before it, so sections pack at the top
  // in the order added.
  FLayout->addStretch(1);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Base);
}

int TSectionPanel::AddSection(const QString& Caption, bool Visible, int Height) {
  TSection S;
  S.Header = new QToolButton(this);
  S.Header->setText(Caption);
  S.Header->setCheckable(true);
  S.Header->setChecked(true);
  S.Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  S.Header->setArrowType(Qt::DownArrow);
  S.Header->setAutoRaise(true);
  S.Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A hidden section keeps only its header, disabled, captionless and borderless, as a blank strip
  // of Height pixels such as 5.
  S.Header->setFixedHeight(Visible ? kHeaderHeight : Height);
  QFont Bold = S.Header->font();
  Bold.setBold(true);
  S.Header->setFont(Bold);
  if (!Visible) {
    S.Header->setText(QString());
    S.Header->setArrowType(Qt::NoArrow);
    S.Header->setEnabled(false);
    S.Header->setStyleSheet("border: none;");
  }
  S.Body = new QWidget(this);
  S.BodyLayout = new QVBoxLayout(S.Body);
  S.BodyLayout->setContentsMargins(0, 0, 0, 0);
  S.BodyLayout->setSpacing(0);
  // The index is the section's position in FSections; nothing here removes sections, so the
  // captured index stays valid.
  const int Index = static_cast<int>(FSections.size());
  connect(S.Header, &QToolButton::toggled, this,
          [this, Index](bool On) { SetExpanded(Index, On); });
  FLayout->insertWidget(FLayout->count() - 1, S.Header);
  FLayout->insertWidget(FLayout->count() - 1, S.Body);
  FSections.push_back(S);
  return Index;
}

int TSectionPanel::AddItem(int Section, const QString& Caption, const QIcon& Glyph, bool Enabled) {
  TSection& S = FSections.at(static_cast<size_t>(Section));
  auto* Button = new QToolButton(S.Body);
  Button->setText(Caption);
  Button->setIcon(Glyph);
  Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Button->setAutoRaise(true);
  Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Button->setFixedHeight(kItemHeight);
  Button->setEnabled(Enabled);
  Button->setStyleSheet("text-align: left; padding-left: 12px;");
  // Item indices are counted per section, from 0 in each.
  const int Item = static_cast<int>(S.Items.size());
  connect(Button, &QToolButton::clicked, this,
          [this, Section, Item] { emit ItemClick(Section, Item); });
  S.BodyLayout->addWidget(Button);
  S.Items.push_back(Button);
  return Item;
}

QWidget* TSectionPanel::SectionArea(int Section, int Height) {
  TSection& S = FSections.at(static_cast<size_t>(Section));
  // The area is created on the first call; later calls only change its height.
  if (!S.Area) {
    S.Area = new QWidget(S.Body);
    S.BodyLayout->addWidget(S.Area);
  }
  S.Area->setFixedHeight(Height);
  return S.Area;
}

void TSectionPanel::SetItemEnabled(int Section, int Item, bool Enabled) {
  ItemButton(Section, Item)->setEnabled(Enabled);
}

bool TSectionPanel::ItemEnabled(int Section, int Item) const {
  return ItemButton(Section, Item)->isEnabled();
}

QToolButton* TSectionPanel::ItemButton(int Section, int Item) const {
  return FSections.at(static_cast<size_t>(Section)).Items.at(static_cast<size_t>(Item));
}

void TSectionPanel::SetExpanded(int Section, bool Expanded) {
  TSection& S = FSections.at(static_cast<size_t>(Section));
  S.Body->setVisible(Expanded);
  // A blank section keeps NoArrow.
  if (S.Header->arrowType() != Qt::NoArrow)
    S.Header->setArrowType(Expanded ? Qt::DownArrow : Qt::RightArrow);
  // From the header's own toggled signal the state already matches and nothing is re-emitted; a
  // call from code sets the header, whose toggled signal runs this once more and stops here.
  if (S.Header->isChecked() != Expanded) S.Header->setChecked(Expanded);
}

bool TSectionPanel::Expanded(int Section) const {
  // isHidden reports the body's own flag, so the answer holds even while the panel itself is not
  // shown.
  return FSections.at(static_cast<size_t>(Section)).Body->isHidden() == false;
}

}  // namespace vev
