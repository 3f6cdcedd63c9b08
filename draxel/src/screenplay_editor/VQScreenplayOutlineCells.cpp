/*
 * Draws, measures and edits the rows of the screenplay outline. The delegate takes what it paints
 * from the model's roles: the style draws the background, then the pill, prefix, name and synopsis
 * are laid over it. For editing, it opens a widget with two line fields, fills them from the
 * model, and writes both back in a single setData call. Return in either field emits finished,
 * which commits the editor and then closes it.
 */
#include "screenplay_editor/VQScreenplayOutlineCells.h"

#include "screenplay_editor/VQScreenplayOutlineModel.h"
#include "theme/VQColorAdditions.h"
#include "theme/VQTextPill.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {
using Model = VQScreenplayOutlineModel;

int lineHeight(const QFont &font) { return QFontMetrics(font).height(); }

QFont smaller(QFont font) {
  // pointSizeF() is -1 for a font whose size was set in pixels, so a fixed 10 points stands in
  // there.
  font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.85 : 10);
  return font;
}
} // namespace

VQScreenplayOutlineRowEditor::VQScreenplayOutlineRowEditor(QWidget *parent) : QWidget(parent) {
  // Without its own background the row painted underneath would show through the editor.
  setAutoFillBackground(true);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("outlineNameField"));
  synopsis_ = new QLineEdit(this);
  synopsis_->setObjectName(QStringLiteral("outlineSynopsisField"));
  synopsis_->setPlaceholderText(tr("Synopsis"));
  synopsis_->setFont(smaller(font()));
  layout->addWidget(name_);
  layout->addWidget(synopsis_);
  // Focus given to the editor as a whole lands in the name field, so typing can start at once.
  setFocusProxy(name_);
  for (QLineEdit *field : {name_, synopsis_}) connect(field, &QLineEdit::returnPressed, this, &VQScreenplayOutlineRowEditor::finished);
}

void VQScreenplayOutlineCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const {
  QStyleOptionViewItem opt = option;
  // initStyleOption fills in the text as well, so it has to run before the text is cleared;
  // otherwise the style would draw it under the custom lines.
  initStyleOption(&opt, index);
  // The selection and the row's own background; the text is drawn below.
  opt.text.clear();
  const QWidget *widget = option.widget;
  QStyle *style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

  QRect rect = option.rect.adjusted(2, 2, -4, -2);
  const QColor text = option.palette.color(QPalette::Text);
  painter->save();
  // The title row is a single bold line centred in the full height. It returns early, so it needs
  // its own restore to balance the save above.
  if (index.data(Model::TitleRowRole).toBool()) {
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    painter->setPen(text);
    painter->drawText(rect, Qt::AlignVCenter | Qt::AlignLeft, index.data(Model::SubtitleRole).toString());
    painter->restore();
    return;
  }
  const QString pill = index.data(Model::PillIndexRole).toString();
  if (!pill.isEmpty()) {
    const QRect first(rect.x(), rect.y(), rect.width(), lineHeight(option.font) + 2);
    // Moving the left edge of the shared rectangle shifts everything drawn afterwards, so the name
    // line and the synopsis both start beyond the pill.
    rect.setLeft(rect.left() + VQTextPill::paintInCell(painter, first, pill, index.data(Model::PillLevelRole).toString()));
  }
  const int line = lineHeight(option.font);
  const QRect top(rect.x(), rect.y(), rect.width(), line + 2);
  QFont bold = option.font;
  bold.setBold(true);
  const QString prefix = index.data(Model::PrefixRole).toString();
  int x = top.x();
  if (!prefix.isEmpty()) {
    painter->setFont(bold);
    painter->setPen(text);
    painter->drawText(top, Qt::AlignVCenter | Qt::AlignLeft, prefix);
    // The width is measured with the bold font the prefix was drawn in; the 8 pixels are the gap
    // before the name.
    x += QFontMetrics(bold).horizontalAdvance(prefix) + 8;
  }
  painter->setFont(option.font);
  painter->setPen(text);
  // The name gets what the prefix leaves of the line and is elided to that width.
  const QRect subtitle(x, top.y(), top.right() - x, top.height());
  painter->drawText(subtitle, Qt::AlignVCenter | Qt::AlignLeft,
                    QFontMetrics(option.font).elidedText(index.data(Model::SubtitleRole).toString(), Qt::ElideRight,
                                                         subtitle.width()));
  const QString synopsis = index.data(Model::SynopsisRole).toString();
  if (!synopsis.isEmpty()) {
    const QFont small = smaller(option.font);
    painter->setFont(small);
    QColor dim = text;
    dim.setAlphaF(0.6);
    painter->setPen(dim);
    // Starts directly under the first line. Its height is taken from the smaller font, as in
    // sizeHint.
    const QRect second(rect.x(), top.bottom() + 1, rect.width(), lineHeight(small) + 2);
    painter->drawText(second, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(small).elidedText(synopsis, Qt::ElideRight, second.width()));
  }
  painter->restore();
}

QSize VQScreenplayOutlineCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Every row has room for its name and its synopsis, so the stripes stay even.
  size.setHeight(lineHeight(option.font) + lineHeight(smaller(option.font)) + 8);
  return size;
}

QWidget *VQScreenplayOutlineCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                       const QModelIndex &) const {
  auto *editor = new VQScreenplayOutlineRowEditor(parent);
  // The commit must come before the close, because closing ends the edit and the fields are read
  // during the commit. The casts are needed because this method is const while the signals are
  // not.
  connect(editor, &VQScreenplayOutlineRowEditor::finished, this, [this, editor] {
    emit const_cast<VQScreenplayOutlineCellDelegate *>(this)->commitData(editor);
    emit const_cast<VQScreenplayOutlineCellDelegate *>(this)->closeEditor(editor);
  });
  return editor;
}

void VQScreenplayOutlineCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
  auto *row = qobject_cast<VQScreenplayOutlineRowEditor *>(editor);
  // An editor of another type goes to the base class, here and in setModelData.
  if (!row) return QStyledItemDelegate::setEditorData(editor, index);
  row->nameField()->setText(index.data(Qt::EditRole).toString());
  row->nameField()->selectAll();
  row->synopsisField()->setText(index.data(Model::SynopsisRole).toString());
  // The title row has no synopsis of its own here.
  row->synopsisField()->setVisible(!index.data(Model::TitleRowRole).toBool());
}

void VQScreenplayOutlineCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                                   const QModelIndex &index) const {
  auto *row = qobject_cast<VQScreenplayOutlineRowEditor *>(editor);
  if (!row) return QStyledItemDelegate::setModelData(editor, model, index);
  // The synopsis is trimmed before it is compared, so added spaces around it alone do not count as
  // a change; the name is compared exactly as typed.
  const QString name = row->nameField()->text(), synopsis = row->synopsisField()->text().trimmed();
  const bool renamed = name != index.data(Qt::EditRole).toString();
  // For the title row setEditorData hid this field, so its synopsis is left out of the edit.
  const bool described = row->synopsisField()->isVisible() && synopsis != index.data(Model::SynopsisRole).toString();
  // Closing an untouched editor stores nothing. Otherwise both keys are sent, and the field that
  // did not change goes as a null string.
  if (!renamed && !described) return;
  // Both fields in one store: one undo step for the row.
  model->setData(index, QVariantMap{{QStringLiteral("name"), renamed ? name : QString()},
                                    {QStringLiteral("synopsis"), described ? synopsis : QString()}},
                 Model::RowRole);
}

void VQScreenplayOutlineCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                           const QModelIndex &) const {
  // Covers the whole row, since the two fields need the height of both lines; the base class would
  // use only the item's text area.
  editor->setGeometry(option.rect);
}
